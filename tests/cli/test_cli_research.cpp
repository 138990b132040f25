// zarvik-cli options a researcher scripts with: help texts, scale items, vectors written to
// files, the split as the tree shows it, negative classes and outside images.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "facedb/split.h"
#include "fake_host.h"
#include "synthetic_database.h"
#include "test_support.h"
#include "workbench/workbench.h"

namespace {

using zarvik_test::CliResult;
using zarvik_test::RunCli;
using zarvik_test::TempDir;
namespace fs = std::filesystem;

// A newline at the end of the text adds no empty last line, so the sizes compared in the tests are
// true row counts.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits at every comma and knows no quoting, so it suits only fields that hold no comma. An empty
// field at the end is lost: "a,b," gives two fields.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
}

// Binary mode keeps the bytes of an .npy file unchanged. A file that cannot be opened reads as an
// empty string, which the size checks of the callers then catch.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The JSON value after "key": up to the next comma or brace (no nested values).
std::string JsonField(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\":");
    // A missing key gives a text that matches no expected value, so the failed comparison shows
    // the cause.
    if (at == std::string::npos) return "(missing)";
    // Steps over the key, its two quotes and the colon. The search has no blank after the colon,
    // so the JSON must be written without one.
    const std::size_t begin = at + key.size() + 3;
    // A text value keeps its quotes, which is why one test below compares with "\"100\"".
    return json.substr(begin, json.find_first_of(",}", begin) - begin);
}

struct HelpCase {
    const char* Command;
    // Matched as one piece of the help text, so the order of the items and the commas between them
    // count too.
    const char* Items;   // the items of one of its list options, as the help lists them
};

class CliHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(CliHelp, DescribesTheOptionsAndListsTheItems) {
    // --help wins over every other argument, bad ones included.
    const CliResult r = RunCli({GetParam().Command, "--no-such-option", "--help"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    // rfind from position 0 finds the text only at the very start: the usage line must come first,
    // with no complaint about the bad option before it.
    EXPECT_EQ(r.Out.rfind(std::string("usage: zarvik-cli ") + GetParam().Command, 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find(GetParam().Items), std::string::npos) << r.Out;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliHelp,
    ::testing::Values(HelpCase{"info", "\"1\", \"1/2\", \"1/4\", \"1/8\""},
                      HelpCase{"inputs", "\"raw image vector\""}, HelpCase{"inputs", "\"csv\", \"npy\""},
                      HelpCase{"synth", "\"pgm\", \"bmp\", \"faces_4\""},
                      HelpCase{"experiment", "\"NPCA + Metric\", \"NPCA + MLP\", \"MLP\""},
                      HelpCase{"experiment", "\"Euclidian\""}),
    [](const ::testing::TestParamInfo<HelpCase>& info) {
        // Test names must differ, and several cases share a command; the case's index makes them
        // "inputs1" and "inputs2".
        return std::string(info.param.Command) + std::to_string(info.index);
    });

struct ScaleCase {
    const char* Text;
    // The width of the scaled image: 92 pixels at full size, 46 at "1/2", and 11 at "1/8", where
    // 11.5 is cut down.
    int Width;   // 0: refused
};

class CliScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(CliScale, TakesTheItemTextsOnly) {
    TempDir dir("zarvik-cli-scale");
    const std::string db = SyntheticDatabase(dir, 2, 2);
    const CliResult r = RunCli({"info", "--db", db, "--scale", GetParam().Text, "--json"});
    // A refusal must name the option and list the valid texts. There is no JSON to look at then,
    // so the case ends here.
    if (GetParam().Width == 0) {
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_NE(r.Err.find("option --scale"), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find("\"1/8\""), std::string::npos) << r.Err;
        return;
    }
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(JsonField(r.Out, "width"), std::to_string(GetParam().Width));
}

// "0", "2" and "3" would be valid positions in the list of four scales; they are refused because
// this option takes the texts and not the positions.
INSTANTIATE_TEST_SUITE_P(Items, CliScale,
                         ::testing::Values(ScaleCase{"1", 92}, ScaleCase{"1/2", 46}, ScaleCase{"1/8", 11},
                                           ScaleCase{"0", 0}, ScaleCase{"3", 0}, ScaleCase{"2", 0}),
                         [](const auto& info) { return "scale_" + zarvik_test::ParamName(info.param.Text); });

TEST(CliInputs, OutWritesOneCsvRowPerImage) {
    TempDir dir("zarvik-cli-out");
    const std::string db = SyntheticDatabase(dir, 3, 3);
    const std::string out = (dir / "raw.csv").string();
    const CliResult r = RunCli({"inputs", "--db", db, "--scale", "1/8", "--input", "raw image vector", "--seed", "4",
                                "--input-scale", "100", "--out", out});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    std::vector<std::string> rows = Lines(ReadAll(out));
    // The header and nine images, three persons with three each.
    ASSERT_EQ(rows.size(), 1u + 9);
    const std::vector<std::string> header = Fields(rows[0]);
    // Three leading columns and one for each pixel of the 11 x 14 image: 3 + 154 = 157, the last
    // value being v153.
    ASSERT_EQ(header.size(), 3u + 11 * 14);
    EXPECT_EQ(header[0] + "," + header[1] + "," + header[2] + "," + header[3], "class,sample,training,v0");
    EXPECT_EQ(header.back(), "v153");
    // With the header gone rows[i] is image i, so rows[8] is the ninth and last one, s3/3.pgm.
    rows.erase(rows.begin());
    const std::vector<std::string> first = Fields(rows[0]);
    ASSERT_EQ(first.size(), 3u + 11 * 14);
    EXPECT_EQ(first[0], "s1");
    EXPECT_EQ(first[1], "1.pgm");
    EXPECT_EQ(Fields(rows[8])[0], "s3");
    EXPECT_EQ(Fields(rows[8])[1], "3.pgm");

    // The values are the vectors the computation holds, at the given input scale.
    const CliResult json = RunCli({"inputs", "--db", db, "--scale", "1/8", "--input", "raw image vector",
                                   "--input-scale", "100", "--json"});
    ASSERT_EQ(json.ExitCode, 0) << json.Err;
    const std::size_t at = json.Out.find("\"first_values\":[");
    ASSERT_NE(at, std::string::npos);
    // 16 is the length of the text searched for, up to and including its bracket; the values run
    // from there to the closing bracket.
    const std::string values = json.Out.substr(at + 16, json.Out.find(']', at) - at - 16);
    const std::vector<std::string> expected = Fields(values);
    ASSERT_EQ(expected.size(), 8u);
    // Compared as text, so both outputs must also print a value with the same digits. The JSON
    // shows the first eight values only, and those of the CSV begin after three columns.
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(first[3 + k], expected[k]) << k;
    EXPECT_EQ(JsonField(json.Out, "input_scale"), "\"100\"");

    // The training marks are the split of info for the same seed.
    const CliResult info = RunCli({"info", "--db", db, "--scale", "1/8", "--seed", "4", "--json"});
    int marked = 0;
    for (const std::string& row : rows) {
        const std::string mark = Fields(row)[2];
        ASSERT_TRUE(mark == "0" || mark == "1") << row;
        marked += mark == "1";
    }
    EXPECT_EQ(std::to_string(marked), JsonField(info.Out, "training_images"));
}

TEST(CliInputs, NpyHoldsTheSameValuesWithTheRowsBeside) {
    TempDir dir("zarvik-cli-npy");
    const std::string db = SyntheticDatabase(dir, 2, 3);
    const std::string csv = (dir / "v.csv").string(), npy = (dir / "v.npy").string();
    ASSERT_EQ(RunCli({"inputs", "--db", db, "--scale", "1/8", "--input", "0", "--out", csv}).ExitCode, 0);
    const CliResult r = RunCli({"inputs", "--db", db, "--scale", "1/8", "--input", "0", "--out", npy, "--format", "npy"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::string bytes = ReadAll(npy);
    // Guards the reads of bytes 8 and 9 below.
    ASSERT_GE(bytes.size(), 10u);
    // The length is given because the text ends in a zero byte, which would otherwise be taken for
    // the end of the string and dropped.
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
    // The header length is stored low byte first. The casts matter: where char is signed, a byte
    // of 128 or more would count as negative.
    const std::size_t headerLength = static_cast<unsigned char>(bytes[8]) + 256u * static_cast<unsigned char>(bytes[9]);
    // The ten bytes before the header count towards the alignment: a header of 118 bytes, for
    // example, makes 128, and the values start on a multiple of 64.
    EXPECT_EQ((10 + headerLength) % 64, 0u);
    const std::string header = bytes.substr(10, headerLength);
    EXPECT_NE(header.find("'descr': '<f4'"), std::string::npos) << header;
    EXPECT_NE(header.find("'shape': (6, 154)"), std::string::npos) << header;
    // Nothing may follow the values: 6 rows of 154 floats, 3696 bytes at four bytes each.
    ASSERT_EQ(bytes.size(), 10 + headerLength + 6 * 154 * sizeof(float));

    // Both tables begin with their header row.
    std::vector<std::string> rows = Lines(ReadAll(csv));
    std::vector<std::string> sidecar = Lines(ReadAll(npy + ".rows.csv"));
    ASSERT_EQ(rows.size(), 1u + 6);
    ASSERT_EQ(sidecar.size(), 1u + 6);
    EXPECT_EQ(sidecar[0], "class,sample,training");
    EXPECT_EQ(rows[0].rfind("class,sample,training,v0,v1,", 0), 0u) << rows[0];
    // Both headers are removed together, so that the same index means the same image in the CSV,
    // the sidecar and the array.
    rows.erase(rows.begin());
    sidecar.erase(sidecar.begin());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string> f = Fields(rows[i]);
        EXPECT_EQ(sidecar[i], f[0] + "," + f[1] + "," + f[2]);
        // The first, a middle and the last column: a wrong row length or a transposed array would
        // show in at least one of them.
        for (std::size_t k : {std::size_t{0}, std::size_t{77}, std::size_t{153}}) {
            float value = 0.0f;
            // The values lie row after row, so row 1, column 77 is float 154 + 77 = 231, 924 bytes
            // into the data. memcpy is used because a float may not be read through a pointer into
            // a char buffer.
            std::memcpy(&value, bytes.data() + 10 + headerLength + (i * 154 + k) * sizeof(float), sizeof value);
            // Exact equality: the CSV must print enough digits for the same float to be read back.
            EXPECT_EQ(value, std::stof(f[3 + k])) << i << " " << k;
        }
    }
}

TEST(CliInputs, OutIsRefusedWithoutWritingForAComputationThatIsRefused) {
    TempDir dir("zarvik-cli-out-refused");
    const std::string db = SyntheticDatabase(dir, 2, 2);
    const std::string out = (dir / "blocks.csv").string();
    // Blocks larger than the 11 x 14 image: the computation refuses.
    const CliResult r =
        RunCli({"inputs", "--db", db, "--scale", "1/8", "--input", "cosine block part", "--block", "30", "--out", out});
    // Exit code 3 is for a computation that is refused, 2 for a command line that is wrong, as
    // with --format without --out below.
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_NE(r.Err.find("Input not computed"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(out));
    const CliResult noOut = RunCli({"inputs", "--db", db, "--input", "0", "--format", "npy"});
    EXPECT_EQ(noOut.ExitCode, 2);
    EXPECT_NE(noOut.Err.find("--out"), std::string::npos) << noOut.Err;
}

TEST(CliInfo, ListShowsTheSplitAsTheWindowsTree) {
    TempDir dir("zarvik-cli-list");
    const std::string db = SyntheticDatabase(dir, 3, 4);
    const CliResult r = RunCli({"info", "--db", db, "--scale", "1/8", "--seed", "7", "--split", "50/50", "--list"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;

    // The window, seeded with the same "srand", opening the same database.
    FakeHost host;
    auto wb = std::make_unique<Workbench>(host);
    // Seed and split are set before the database is opened, in the same terms as the command line
    // above; the tree compared is the one standing after the opening.
    wb->Ctl.SRand = "7";
    wb->SRandChange();
    wb->Ctl.TrainingPercent = 3;   // "50/50"
    // Ties the bare index 3 to its text, so that a reordered list fails here and not as a puzzling
    // difference between the trees.
    ASSERT_STREQ(TrainingPercentNames[3], "50/50");
    wb->OpenFaceDatabase(KindOrlFaces, 3, db);
    std::vector<std::string> window;
    // A std::function, since a lambda held in auto could not call itself by name. It lists a node
    // before its children, two blanks deeper per level, as the listing does.
    std::function<void(const FaceTreeNode&, int)> walk = [&](const FaceTreeNode& node, int depth) {
        window.push_back(std::string(static_cast<std::size_t>(2 * depth), ' ') + node.Text);
        for (const auto& child : node.Children) walk(*child, depth + 1);
    };
    for (const auto& node : wb->Tree.TopLevel()) walk(*node, 0);

    const std::vector<std::string> lines = Lines(r.Out);
    // Without this check the iterator computed below could point before the first line.
    ASSERT_GE(lines.size(), window.size());
    // The tree is the end of the output; whatever info prints before it is left out of the
    // comparison.
    const std::vector<std::string> listed(lines.end() - static_cast<std::ptrdiff_t>(window.size()), lines.end());
    EXPECT_EQ(listed, window);
    EXPECT_EQ(listed.front(), "all");
    // "50/50": some classes authorized, some training images marked.
    bool authorizedClass = false, trainingImage = false;
    for (const std::string& l : listed) {
        // A class line is indented by two blanks and an image line by four, so the prefix "  s"
        // cannot match an image. The mark is the " *" at the end.
        authorizedClass = authorizedClass || (l.rfind("  s", 0) == 0 && l.size() > 2 && l.substr(l.size() - 2) == " *");
        trainingImage = trainingImage || (l.rfind("    ", 0) == 0 && l.substr(l.size() - 2) == " *");
    }
    EXPECT_TRUE(authorizedClass && trainingImage) << r.Out;
}

TEST(CliExperiment, NegativeClassesAreTrainedOnAndNotTested) {
    TempDir dir("zarvik-cli-negative");
    const std::string db = SyntheticDatabase(dir, 4, 4);
    // The same run without negative classes gives the number to compare with: four persons with
    // two test images each are 8, and taking out s2 and s4 leaves 4.
    const CliResult plain = RunCli({"experiment", "--db", db, "--loops", "3", "--json"});
    const CliResult negative =
        RunCli({"experiment", "--db", db, "--loops", "3", "--negative", "s2,s4", "--use-negative", "--json"});
    ASSERT_EQ(plain.ExitCode, 0) << plain.Err;
    ASSERT_EQ(negative.ExitCode, 0) << negative.Err;
    // A negative class is all training: its two test images ("100/50" of 4) leave the test node.
    EXPECT_EQ(JsonField(plain.Out, "tested"), "8");
    EXPECT_EQ(JsonField(negative.Out, "tested"), "4");

    const CliResult unknown = RunCli({"experiment", "--db", db, "--loops", "1", "--negative", "s9"});
    EXPECT_EQ(unknown.ExitCode, 2);
    EXPECT_NE(unknown.Err.find("option --negative: no class \"s9\""), std::string::npos) << unknown.Err;
}

TEST(CliExperiment, UnknownRecognisesAnOutsideImage) {
    TempDir dir("zarvik-cli-unknown");
    const std::string db = SyntheticDatabase(dir, 4, 4);
    const std::string image = (fs::path(db) / "s3" / "2.pgm").string();
    const CliResult r = RunCli({"experiment", "--db", db, "--loops", "5", "--unknown", image});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::vector<std::string> lines = Lines(r.Out);
    // The lines below read the last two entries.
    ASSERT_GE(lines.size(), 2u);
    // The verdict comes last, after the totals of the test. Any person's name passes: five loops
    // of training need not recognise s3.
    EXPECT_EQ(lines.back().rfind("Unknown sample recognized as s", 0), 0u) << lines.back();
    EXPECT_EQ(lines[lines.size() - 2].rfind("(MLP) total err ", 0), 0u) << lines[lines.size() - 2];

    const CliResult json = RunCli({"experiment", "--db", db, "--loops", "5", "--unknown", image, "--json"});
    ASSERT_EQ(json.ExitCode, 0) << json.Err;
    EXPECT_NE(json.Out.find("\"unknown_verdict\":\"Unknown sample recognized as s"), std::string::npos) << json.Out;

    const CliResult missing =
        RunCli({"experiment", "--db", db, "--loops", "1", "--unknown", (dir / "none.pgm").string()});
    EXPECT_EQ(missing.ExitCode, 2);
    EXPECT_NE(missing.Err.find("option --unknown"), std::string::npos) << missing.Err;
}

TEST(CliExperiment, NoInputTextsBeforeTheDatabaseIsOpened) {
    TempDir dir("zarvik-cli-order");
    const std::string db = SyntheticDatabase(dir, 3, 2);
    const CliResult r = RunCli({"experiment", "--db", db, "--loops", "1", "--input", "cosine block part", "--block",
                                "4", "--ct-scale"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::vector<std::string> lines = Lines(r.Out);
    // This loop covers the lines printed before "3 faces" appears, and the check after it covers
    // the whole output.
    for (const std::string& l : lines) {
        if (l == "3 faces") break;
        EXPECT_EQ(l.find("Input not computed"), std::string::npos) << r.Out;
    }
    EXPECT_EQ(r.Out.find("Input not computed"), std::string::npos) << r.Out;
}

}  // namespace
