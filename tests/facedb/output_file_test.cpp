// Output files: written whole through a temporary beside the target (unnamed until the
// rename), renamed over a regular file or a new name only, symbolic links written through.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "facedb/output_file.h"
#include "test_support.h"

namespace {

using zarvik_test::ReadWholeFile;
using zarvik_test::TempDir;
using zarvik_test::WriteText;
namespace fs = std::filesystem;

// Names in dir, sorted (the temporaries are hidden names, so they are listed too).
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct TargetCase {
    const char* What;
    // Makes the scene in dir and returns the path to write.
    std::function<std::string(const fs::path& dir)> Make;
    const char* Refusal;   // part of the refusal text, or "" when the write succeeds
    // Checks what is at each name afterwards.
    std::function<void(const fs::path& dir)> After;
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.What; }

bool IsFifo(const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); }
bool IsLink(const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)); }

const TargetCase TargetCases[] = {
    {"new_file", [](const fs::path& d) { return (d / "out.csv").string(); }, "",
     [](const fs::path& d) { EXPECT_EQ(ReadWholeFile(d / "out.csv"), "new\n"); }},
    {"existing_file",
     [](const fs::path& d) {
         WriteText(d / "out.csv", "old old old\n");
         return (d / "out.csv").string();
     },
     "", [](const fs::path& d) { EXPECT_EQ(ReadWholeFile(d / "out.csv"), "new\n"); }},
    {"users_own_part_file",
     [](const fs::path& d) {
         // A file of the user's that a fixed temporary name would have overwritten.
         WriteText(d / "out.csv.part", "mine\n");
         return (d / "out.csv").string();
     },
     "",
     [](const fs::path& d) {
         EXPECT_EQ(ReadWholeFile(d / "out.csv"), "new\n");
         EXPECT_EQ(ReadWholeFile(d / "out.csv.part"), "mine\n");
     }},
    {"symlink_to_file",
     [](const fs::path& d) {
         WriteText(d / "real.csv", "old\n");
         fs::create_symlink("real.csv", d / "out.csv");
         return (d / "out.csv").string();
     },
     "",
     [](const fs::path& d) {
         EXPECT_TRUE(IsLink(d / "out.csv"));
         EXPECT_EQ(ReadWholeFile(d / "real.csv"), "new\n");
     }},
    {"chain_of_links_into_another_directory",
     [](const fs::path& d) {
         fs::create_directory(d / "sub");
         WriteText(d / "sub" / "real.csv", "old\n");
         fs::create_symlink("real.csv", d / "sub" / "inner");
         fs::create_symlink("sub/inner", d / "out.csv");
         return (d / "out.csv").string();
     },
     "",
     [](const fs::path& d) {
         EXPECT_TRUE(IsLink(d / "out.csv"));
         EXPECT_TRUE(IsLink(d / "sub" / "inner"));
         EXPECT_EQ(ReadWholeFile(d / "sub" / "real.csv"), "new\n");
         EXPECT_EQ(Names(d / "sub"), (std::vector<std::string>{"inner", "real.csv"}));
     }},
    {"dangling_symlink",
     [](const fs::path& d) {
         fs::create_symlink("created.csv", d / "out.csv");
         return (d / "out.csv").string();
     },
     "",
     [](const fs::path& d) {
         EXPECT_TRUE(IsLink(d / "out.csv"));
         EXPECT_EQ(ReadWholeFile(d / "created.csv"), "new\n");
     }},
    {"fifo",
     [](const fs::path& d) {
         EXPECT_EQ(::mkfifo((d / "out.csv").c_str(), 0600), 0);
         return (d / "out.csv").string();
     },
     "it is a FIFO, not a regular file", [](const fs::path& d) { EXPECT_TRUE(IsFifo(d / "out.csv")); }},
    {"symlink_to_fifo",
     [](const fs::path& d) {
         EXPECT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
         fs::create_symlink("pipe", d / "out.csv");
         return (d / "out.csv").string();
     },
     "it is a FIFO",
     [](const fs::path& d) {
         EXPECT_TRUE(IsLink(d / "out.csv"));
         EXPECT_TRUE(IsFifo(d / "pipe"));
     }},
    {"directory",
     [](const fs::path& d) {
         fs::create_directory(d / "out.csv");
         return (d / "out.csv").string();
     },
     "it is a directory", [](const fs::path& d) { EXPECT_TRUE(fs::is_directory(d / "out.csv")); }},
    {"name_ending_in_slash", [](const fs::path& d) { return (d / "out.csv").string() + "/"; }, "directory's name",
     [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "out.csv")); }},
    {"missing_directory", [](const fs::path& d) { return (d / "none" / "out.csv").string(); }, "none",
     [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "none")); }},
    {"symlink_loop",
     [](const fs::path& d) {
         fs::create_symlink("b", d / "out.csv");
         fs::create_symlink("out.csv", d / "b");
         return (d / "out.csv").string();
     },
     "symbolic links", [](const fs::path& d) { EXPECT_TRUE(IsLink(d / "out.csv")); }},
};

class OutputTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(OutputTargets, KeepWhatTheyAreAndLeaveNoTemporary) {
    const TargetCase& tc = GetParam();
    TempDir dir("zarvik-output");
    const std::string path = tc.Make(dir.Path());
    const std::vector<std::string> before = Names(dir.Path());
    const std::string problem = OutputPathProblem(path);
    std::string error;
    const bool written = WriteTextFileAtomically(path, "new\n", &error);
    if (tc.Refusal[0] == '\0') {
        EXPECT_EQ(problem, "");
        EXPECT_TRUE(written) << error;
    } else {
        // Checked before a run and when writing alike, with the same reason.
        EXPECT_NE(problem.find(tc.Refusal), std::string::npos) << problem;
        EXPECT_FALSE(written);
        EXPECT_NE(error.find("cannot write \"" + path + "\": "), std::string::npos) << error;
        EXPECT_NE(error.find(tc.Refusal), std::string::npos) << error;
    }
    tc.After(dir.Path());
    // No temporary is left beside the target, whatever happened.
    std::vector<std::string> after = Names(dir.Path());
    for (const std::string& name : after)
        EXPECT_TRUE(std::find(before.begin(), before.end(), name) != before.end() || name == "out.csv" ||
                    name == "created.csv")
            << name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutputTargets, ::testing::ValuesIn(TargetCases),
                         [](const auto& info) { return std::string(info.param.What); });

TEST(OutputFile, KeepsThePermissionsOfTheFileItReplaces) {
    TempDir dir("zarvik-output-mode");
    const fs::path path = dir / "net.zvn";
    WriteText(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(WriteTextFileAtomically(path.string(), "new", &error)) << error;
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // A new file gets what the umask allows, not the temporary's private 0600.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(WriteTextFileAtomically((dir / "new.csv").string(), "x", &error)) << error;
    ::umask(mask);
    ASSERT_EQ(::stat((dir / "new.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Two writers of one target at once (two sweep workers, say) never share a temporary: each
// file arrives whole, the last committed wins.
TEST(OutputFile, WritersOfOneTargetHaveTheirOwnTemporaries) {
    TempDir dir("zarvik-output-two");
    const std::string path = (dir / "results.csv").string();
    OutputFile a, b;
    std::string error;
    ASSERT_TRUE(a.Open(path, &error)) << error;
    ASSERT_TRUE(b.Open(path, &error)) << error;
    a.Write(std::string(5000, 'a'));
    b.Write(std::string(3000, 'b'));
    a.Write(std::string("A\n"));
    ASSERT_TRUE(a.Commit(&error)) << error;
    EXPECT_EQ(ReadWholeFile(path), std::string(5000, 'a') + "A\n");
    ASSERT_TRUE(b.Commit(&error)) << error;
    EXPECT_EQ(ReadWholeFile(path), std::string(3000, 'b'));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"results.csv"}));
}

// Runs body in a child process and returns its wait status.
int InChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// A disk that fills up (here: the file-size limit of a child process) fails the write; the
// old file stays as it was and no temporary is left.
TEST(OutputFile, AFailedWriteLeavesTheOldFile) {
    TempDir dir("zarvik-output-full");
    const std::string path = (dir / "results.csv").string();
    WriteText(path, "the old results\n");
    const int status = InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        std::string error;
        if (WriteTextFileAtomically(path, std::string(100000, 'x'), &error)) return 11;
        return error.find("File too large") != std::string::npos ? 0 : 12;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadWholeFile(path), "the old results\n");
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"results.csv"}));
}

// A process killed in the middle of writing leaves the old file whole, and nothing of the new
// one: the temporary had no name yet.
TEST(OutputFile, AKilledWriteLeavesTheOldFileAndNothingElse) {
    TempDir dir("zarvik-output-killed");
    const std::string path = (dir / "results.csv").string();
    WriteText(path, "the old results\n");
    const int status = InChild([&] {
        OutputFile file;
        std::string error;
        if (!file.Open(path, &error)) return 10;
        file.Write(std::string(50000, 'x'));
        ::raise(SIGKILL);
        return 11;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadWholeFile(path), "the old results\n");
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"results.csv"}));
}

// An array and the list of its rows are replaced together; refused together.
TEST(OutputFile, PairIsReplacedWhole) {
    TempDir dir("zarvik-output-pair");
    const std::string array = (dir / "x.npy").string(), rows = (dir / "x.npy.rows.csv").string();
    WriteText(array, "old array");
    WriteText(rows, "old rows");
    OutputFile first, second;
    std::string error;
    ASSERT_TRUE(first.Open(array, &error)) << error;
    ASSERT_TRUE(second.Open(rows, &error)) << error;
    first.Write(std::string("new array"));
    second.Write(std::string("new rows"));
    ASSERT_TRUE(OutputFile::CommitPair(first, second, &error)) << error;
    EXPECT_EQ(ReadWholeFile(array), "new array");
    EXPECT_EQ(ReadWholeFile(rows), "new rows");
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"x.npy", "x.npy.rows.csv"}));

    // A write of the second that fails leaves both old files.
    OutputFile again, failing;
    ASSERT_TRUE(again.Open(array, &error)) << error;
    ASSERT_TRUE(failing.Open(rows, &error)) << error;
    again.Write(std::string("newer array"));
    const int status = InChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        failing.Write(std::string(5000, 'r'));
        std::string why;
        return OutputFile::CommitPair(again, failing, &why) ? 11 : 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadWholeFile(array), "new array");
    EXPECT_EQ(ReadWholeFile(rows), "new rows");

    // Something that is no file took the second's name meanwhile: refused, and the first's old
    // file is still there (it is never removed ahead of the renames).
    OutputFile third, fourth;
    ASSERT_TRUE(third.Open(array, &error)) << error;
    ASSERT_TRUE(fourth.Open(rows, &error)) << error;
    third.Write(std::string("newest array"));
    fourth.Write(std::string("newest rows"));
    fs::remove(rows);
    ASSERT_EQ(::mkfifo(rows.c_str(), 0600), 0);
    EXPECT_FALSE(OutputFile::CommitPair(third, fourth, &error));
    EXPECT_NE(error.find("it is a FIFO"), std::string::npos) << error;
    EXPECT_EQ(ReadWholeFile(array), "new array");
    EXPECT_TRUE(IsFifo(rows));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"x.npy", "x.npy.rows.csv"}));
}

TEST(OutputFile, SameFileThroughALink) {
    TempDir dir("zarvik-output-same");
    WriteText(dir / "a.csv", "a");
    fs::create_symlink("a.csv", dir / "link.csv");
    EXPECT_TRUE(SameOutputFile((dir / "a.csv").string(), (dir / "link.csv").string()));
    EXPECT_TRUE(SameOutputFile((dir / "new.csv").string(), (dir / "." / "new.csv").string()));
    EXPECT_FALSE(SameOutputFile((dir / "a.csv").string(), (dir / "b.csv").string()));
}

// In a directory like /tmp anyone may plant a link to a file of root's: such a link is followed
// only when it is the writer's own or the directory owner's, as the kernel follows links there.
TEST(OutputFile, ALinkPlantedInASharedDirectoryIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    TempDir dir("zarvik-output-sticky");
    const fs::path shared = dir / "tmp";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    WriteText(dir / "precious", "precious\n");
    const fs::path planted = shared / "out.csv";
    fs::create_symlink(dir / "precious", planted);
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
    std::string error;
    EXPECT_FALSE(WriteTextFileAtomically(planted.string(), "new\n", &error));
    EXPECT_NE(error.find("sticky, world-writable directory"), std::string::npos) << error;
    EXPECT_NE(OutputPathProblem(planted.string()).find("not followed"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(dir / "precious"), "precious\n");
    EXPECT_TRUE(IsLink(planted));
    // The same link of the writer's own, or in a directory that is not shared, is followed.
    ASSERT_EQ(::lchown(planted.c_str(), 0, 0), 0);
    EXPECT_TRUE(WriteTextFileAtomically(planted.string(), "own\n", &error)) << error;
    EXPECT_EQ(ReadWholeFile(dir / "precious"), "own\n");
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    EXPECT_TRUE(WriteTextFileAtomically(planted.string(), "unshared\n", &error)) << error;
    EXPECT_EQ(ReadWholeFile(dir / "precious"), "unshared\n");
}

}  // namespace
