#pragma once
// Small fixtures shared by every test program.
//
//   TempDir          a fresh, uniquely named directory under the system temp directory,
//                    removed with everything in it when the object goes away.
//   WriteBytes       writes a file from raw bytes (garbage, truncated files).
//   WritePgm         writes a binary PGM ("P5\n<w> <h>\n<maxval>\n" then w*h bytes).
//   WriteBmp         writes a 24-bit BMP from RGB bytes (3 a pixel, rows top first).
//   GrayToRgb        repeats each gray byte into R, G and B.
//   RandomImage      a x b grey values drawn uniformly from 0..255, fixed by the seed.
//   OrlDir           the real ORL database named by ZARVIK_ORL_DIR ("" when not built in).
//   ZARVIK_REQUIRE_ORL()  skips the current test when that database is absent.
//   RunCli           runs the built zarvik-cli (ZARVIK_CLI_PATH) with arguments and returns
//                    its exit code, stdout and stderr.
//
// Requires: tests link against zarvik_facedb (stb is reached through it).
// Ensures: nothing is written outside the temp directory.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <stb_image_write.h>

namespace zarvik_test {

namespace fs = std::filesystem;

class TempDir {
public:
    explicit TempDir(const std::string& tag = "zarvik") {
        static std::atomic<unsigned> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        const fs::path base = fs::temp_directory_path();
        for (int attempt = 0;; ++attempt) {
            fs::path candidate = base / (tag + "-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(stamp) + "-" + std::to_string(counter++));
            std::error_code ec;
            if (fs::create_directory(candidate, ec)) {
                path_ = candidate;
                break;
            }
            if (attempt > 100) throw std::runtime_error("cannot create a temp directory");
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }
    std::string Str() const { return path_.string(); }
    // A sub-path (not created).
    fs::path operator/(const std::string& name) const { return path_ / name; }
    // Creates (with parents) and returns a sub-directory.
    fs::path MakeDir(const std::string& name) const {
        fs::path p = path_ / name;
        fs::create_directories(p);
        return p;
    }

private:
    fs::path path_;
};

inline std::vector<unsigned char> RandomImage(int a, int b, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> grey(0, 255);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(a) * b);
    for (unsigned char& p : pixels) p = static_cast<unsigned char>(grey(gen));
    return pixels;
}

inline void WriteBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Binary PGM. pixels.size() may be less than width*height to write a truncated file.
inline void WritePgm(const fs::path& path, int width, int height, const std::vector<unsigned char>& pixels,
                     int maxval = 255) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << width << " " << height << "\n" << maxval << "\n";
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
}

// A PGM filled with one value.
// Reads a binary 8-bit PGM ("P5", maxval < 256): false when it is not one. The image loaders
// decode only what the database kinds need, so tests read ORL's PGM files here.
inline bool ReadPgm(const fs::path& path, int& width, int& height, std::vector<unsigned char>& pixels) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> width >> height >> maxval) || magic != "P5" || width <= 0 || height <= 0 || maxval <= 0 ||
        maxval > 255)
        return false;
    in.get();   // the one white-space byte before the raster
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    return static_cast<bool>(in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size())));
}

inline void WriteFlatPgm(const fs::path& path, int width, int height, unsigned char value) {
    WritePgm(path, width, height, std::vector<unsigned char>(static_cast<std::size_t>(width) * height, value));
}

inline std::vector<unsigned char> GrayToRgb(const std::vector<unsigned char>& gray) {
    std::vector<unsigned char> rgb;
    rgb.reserve(gray.size() * 3);
    for (unsigned char g : gray) rgb.insert(rgb.end(), {g, g, g});
    return rgb;
}

// 24-bit BMP; rgb holds width*height*3 bytes.
inline bool WriteBmp(const fs::path& path, int width, int height, const std::vector<unsigned char>& rgb) {
    return stbi_write_bmp(path.string().c_str(), width, height, 3, rgb.data()) != 0;
}

inline std::string OrlDir() {
#ifdef ZARVIK_ORL_DIR
    return ZARVIK_ORL_DIR;
#else
    return "";
#endif
}

inline bool OrlPresent() {
    std::error_code ec;
    const std::string dir = OrlDir();
    return !dir.empty() && fs::is_directory(fs::path(dir) / "s1", ec);
}

#define ZARVIK_REQUIRE_ORL()                                                                  \
    do {                                                                                      \
        if (!::zarvik_test::OrlPresent()) GTEST_SKIP() << "ORL database not found at " << ::zarvik_test::OrlDir(); \
    } while (0)

struct CliResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// prefix followed by n ("p" and 7 give "p7"). Appended rather than written "p" + std::to_string(n),
// which GCC 12 at -O3 wrongly warns about (-Wrestrict).
inline std::string Numbered(const char* prefix, int n) {
    std::string name = prefix;
    name += std::to_string(n);
    return name;
}

inline std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char ch : s) {
        if (ch == '\'')
            q += "'\\''";
        else
            q += ch;
    }
    return q + "'";
}

inline std::string ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs zarvik-cli with args; stdout through a pipe, stderr through a temp file.
inline CliResult RunCli(const std::vector<std::string>& args) {
    CliResult result;
#ifdef ZARVIK_CLI_PATH
    TempDir scratch("zarvik-cli-run");
    const fs::path errPath = scratch / "stderr.txt";
    std::string cmd = ShellQuote(ZARVIK_CLI_PATH);
    for (const std::string& a : args) {
        cmd += ' ';
        cmd += ShellQuote(a);
    }
    cmd += " 2>" + ShellQuote(errPath.string());
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.Out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Err = ReadWholeFile(errPath);
#else
    (void)args;
#endif
    return result;
}
inline CliResult RunCli(std::initializer_list<std::string> args) { return RunCli(std::vector<std::string>(args)); }

}  // namespace zarvik_test
