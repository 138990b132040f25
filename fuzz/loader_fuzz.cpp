// Fuzz target for the face database loaders: one or two crafted files in one class
// directory, loaded through LoadDatabase with every kind, scale and mirroring, then split.
//
// Input layout:
//   byte 0   bits 0-2 kind (0, 1, 2, 5, 6, 7, 8, 5), bits 3-4 scale, bit 5 mirrored copies,
//            bit 6 two files instead of one
//   byte 1   bits 0-2 split option
//   byte 2   where the rest is cut into the two files (in 256ths of its length)
//   rest     the file content(s)
//
// Whatever the bytes, loading must end, hold at most one class, keep every count and
// name within its limits, count every file it leaves out, and give a geometry of the
// pictures' limits; a violation
// aborts, so the fuzzer reports it like a crash.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "facedb/face_db.h"
#include "facedb/face_tree.h"
#include "facedb/random.h"
#include "facedb/split.h"
#include "fuzz/invariant.h"

namespace {

namespace fs = std::filesystem;

const int Kinds[8] = {KindOrlFaces, KindFaces4Straight, KindFaces4StraightTrunc, KindOwn,
                      KindWaveletSkelets, KindBmp, KindPgm, KindOwn};

// File names that each kind's mask selects, in the order the loader lists them.
const char* FileName(int kind, int index) {
    switch (kind) {
        case KindOrlFaces:
        case KindPgm: return index == 0 ? "1.pgm" : "2.pgm";
        case KindFaces4Straight:
        case KindFaces4StraightTrunc: return index == 0 ? "a_straight_4.pgm" : "b_straight_4.pgm";
        case KindOwn: return index == 0 ? "1_HB0_0.bmp" : "2_HB0_0.bmp";
        default: return index == 0 ? "1.bmp" : "2.bmp";
    }
}

bool Terminated(const char* text, std::size_t size) { return std::memchr(text, 0, size) != nullptr; }

// One database directory per process, its class directory emptied before every input.
struct Workspace {
    fs::path Root;
    fs::path ClassDir;
    std::unique_ptr<CClassSet<unsigned char>> Raw = std::make_unique<CClassSet<unsigned char>>();
    std::unique_ptr<CFaceDB> Db = std::make_unique<CFaceDB>(Raw.get());
    FaceTree Tree;

    Workspace() {
        Root = fs::temp_directory_path() / ("zarvik-fuzz-" + std::to_string(::getpid()));
        ClassDir = Root / "person";
        fs::create_directories(ClassDir);
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(Root, ec);
    }
};

void WriteFile(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static Workspace work;
    const int kind = Kinds[data[0] & 7];
    const int scale = (data[0] >> 3) & 3;
    const bool mirror = (data[0] >> 5) & 1;
    const bool twoFiles = (data[0] >> 6) & 1;
    const int split = data[1] & 7;
    const std::uint8_t* body = data + 3;
    const std::size_t bodySize = size - 3;
    const std::size_t cut = twoFiles ? bodySize * data[2] / 256 : bodySize;

    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(work.ClassDir, ec)) fs::remove(entry.path(), ec);
    WriteFile(work.ClassDir / FileName(kind, 0), body, cut);
    if (twoFiles) WriteFile(work.ClassDir / FileName(kind, 1), body + cut, bodySize - cut);

    CFaceDB& db = *work.Db;
    SeedRandom(1);
    db.ImageType = kind;
    db.ScaleShift = scale;
    db.MirrorImages = mirror;
    db.LoadDatabase(work.Root.string());

    Invariant(db.ClassCount == 0 || db.ClassCount == 1, "one class directory gives at most one class");
    const int files = twoFiles ? 2 : 1;
    int images = 0;
    for (int c = 0; c < db.ClassCount; ++c) {
        const ClassRecord& cls = db.Classes[c];
        Invariant(cls.SampleCount >= 1 && cls.SampleCount <= files * (mirror ? 2 : 1), "sample count");
        Invariant(Terminated(cls.Name, sizeof cls.Name), "class name terminated");
        for (int s = 0; s < cls.SampleCount; ++s)
            Invariant(Terminated(cls.Samples[s].Name, sizeof cls.Samples[s].Name), "sample name terminated");
        images += cls.SampleCount;
    }
    Invariant(db.ImageCount == images, "image count is the sum of the sample counts");
    Invariant(db.ImageCount + db.NotLoaded.Count() * (mirror ? 2 : 1) == files * (mirror ? 2 : 1),
              "every file is loaded or counted as left out");
    Invariant(static_cast<int>(db.NotLoaded.Texts.size()) == db.NotLoaded.Count(), "one text a file left out");
    if (db.ClassCount > 0) {
        Invariant(db.Width >= 1 && db.Height >= 1 && db.SampleSize == db.Width * db.Height, "working size");
        Invariant(db.FullWidth <= MaxPictureSide && db.FullHeight <= MaxPictureSide, "picture within the limits");
        Invariant(db.SourceWidth <= MaxPictureSide && db.SourceHeight <= MaxPictureSide, "source within the limits");
        Invariant(db.RawImages->SampleSlots(0) == db.Classes[0].SampleCount, "the pixels have the class's shape");
    }
    SplitTrainingTest(db, work.Tree, split, mirror);
    return 0;
}
