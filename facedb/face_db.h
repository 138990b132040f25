#pragma once
// CFaceDB: one face image database in memory. Its classes (persons) and their samples
// (images), as many as the directory tree holds and the memory takes, their names,
// training/test marks and flags, the training order and the image geometry. The pixels live
// in the RawImages set given at construction, slot (c, s) holding SampleSize unsigned bytes,
// row by row (pixel (x, y) at x + Width*y).

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "facedb/class_set.h"
#include "facedb/limits.h"
#include "facedb/picture_decoders.h"

struct SampleRecord {
    char Name[SampleNameSize];   // file name; a mirrored copy adds " mirrored"
    unsigned char Training;      // 1 = training image, 0 = test image
    unsigned char Mirrored;      // 1 = mirrored copy of the sample just before it
};

struct ClassRecord {
    std::vector<SampleRecord> Samples;   // at least SampleCount records
    int SampleCount = 0;
    char Name[ClassNameSize] = {};   // name of the class directory
    unsigned char Authorized = 0;    // the class has training images (" *")
    unsigned char Negative = 0;      // the class's images are negative examples (" #")
};

struct TrainingPair {
    int Class;
    int Sample;
};

// Database kinds: the items of the dialog's "db type" group, by index.
enum DbKind {
    KindOrlFaces = 0,
    KindFaces4Straight = 1,
    KindFaces4StraightTrunc = 2,
    KindFaces4 = 3,
    KindFaces4Trunc = 4,
    KindOwn = 5,
    KindWaveletSkelets = 6,
    KindBmp = 7,
    KindPgm = 8,   // "*.pgm" of any one size: that of the first picture read
};
constexpr int DbKindCount = 9;
extern const char* const DbKindNames[DbKindCount];    // "orl_faces" ... "BMP", "PGM"
// "" when a database of kind can be opened; otherwise why not: "faces_4" and "faces_4 trunc"
// have no file mask and no image size ("the kind \"faces_4\" has no file mask or image size;
// choose \"faces_4 straight\" or \"faces_4 straight trunc\" for faces_4 files").
std::string KindOpenProblem(int kind);
constexpr int DbScaleCount = 4;
// How long an outside image's file system has to answer before the file is given up on.
constexpr std::chrono::milliseconds OutsideImageWait{3000};
extern const char* const DbScaleNames[DbScaleCount];  // "1", "1/2", "1/4", "1/8"

// What a load left out: every picture of the kind's mask that did not become a sample, one
// text each ("s1/1.pgm is 168 x 192; kind \"orl_faces\" reads 92 x 112 (zarvik-cli import
// resizes pictures)"), and how many of each sort.
struct LoadRefusals {
    int OtherSize = 0;    // pictures whose size is not the database's (or too small for its scale)
    int TooLarge = 0;     // pictures over MaxPictureSide x MaxPictureSide
    int Unreadable = 0;   // files that are no readable picture of the kind's format
    std::vector<std::string> Texts;   // in the order of loading
    int Count() const { return OtherSize + TooLarge + Unreadable; }
};

class CFaceDB {
public:
    // Classes 0..ClassCount-1 hold the database; record ClassCount, always there, is free for
    // an image from outside the database (single-image recognition).
    std::vector<ClassRecord> Classes;
    int ClassCount = 0;
    int ImageCount = 0;
    std::vector<TrainingPair> TrainingOrder;   // ImageCount entries
    int ImageType = KindOrlFaces;
    int ScaleShift = 2;
    int DrawScale = 1;
    int Width = 0, Height = 0;
    int FullWidth = 0, FullHeight = 0;
    int SourceWidth = 0, SourceHeight = 0;
    int SampleSize = -1;
    int SourceSize = 0;
    CClassSet<unsigned char>* RawImages;
    // The pictures the last load left out.
    LoadRefusals NotLoaded;

    // Ticked "Mirror" box of the main window: the loader adds a mirrored copy of each image.
    bool MirrorImages = false;
    // The pictures a load takes, by class directory and file name (a protocol's lists, the
    // training images a validation keeps); empty: every picture the kind's mask selects. A
    // class left without pictures is no class.
    std::function<bool(const std::string& person, const std::string& file)> Selects;
    // Status line: receives D's name, " - ", F's name once per image read.
    std::function<void(const std::string&)> StatusHook;
    // Called with every bitmap file the loader has decoded (RGB, 3 bytes a pixel, rows top
    // first), so that the face view can show it; may be empty.
    std::function<void(const unsigned char* rgb, int width, int height)> BitmapHook;

    explicit CFaceDB(CClassSet<unsigned char>* rawImages);
    CFaceDB(const CFaceDB&) = delete;
    CFaceDB& operator=(const CFaceDB&) = delete;

    // Replaces the whole content by the database found under path, using ImageType and
    // ScaleShift (set by the caller). Kinds 3 and 4 (and unknown kinds) return at once,
    // leaving everything as it was. Every class directory and every file the kind's mask
    // selects is loaded, mirrored copies included, as far as the memory goes: the tree is
    // listed first, and when its pictures would need more memory than is available the load
    // is refused before anything changes. Returns "" when loaded; otherwise why not ("the
    // face database needs 12 GB for its 130000 pictures of 92 x 112; ...").
    // A PGM is read through its header (P5 or P2, maxval up to 65535, scaled to 8 bits; the
    // "faces_4" kinds take 8-bit values as stored, their brightening being the scaling); a
    // picture whose size is not the kind's (the fixed one, or for kinds 5 to 8 that of the
    // first picture read), one beyond MaxPictureSide, and a file that is not a readable
    // picture are left out, each with a text in NotLoaded.
    std::string LoadDatabase(const std::string& path);

    // Reads one image file into dest (SampleSize bytes) by the current kind and geometry, as
    // the loader reads a database file. 0 when read and stored, -1 when the file cannot be
    // read or is not a picture of the database's size.
    int ReadFaceImage(const std::string& path, unsigned char* dest);
    // Reads an image file from outside the database into dest (SampleSize bytes), brought to
    // the database's working size as its own images are, but only when it is a picture of the
    // database's kind and size: a regular file holding a PGM of the source size for the PGM
    // kinds ("faces_4 straight trunc" also takes the 32 x 30 files it is cut from), a Windows
    // bitmap of the database's size for the bitmap kinds. Returns "" when read; otherwise why
    // not ("it is not a PGM picture", "it is a picture of 40 x 50, the database's are 92 x
    // 112", "it is not a regular file", ...), dest untouched. A FIFO never makes it wait; a
    // file system that does not answer within OutsideImageWait gives "it did not answer
    // within 3 s".
    std::string ReadOutsideImage(const std::string& path, unsigned char* dest);

    // For a database made in code (tests, benchmarks): classes of sampleCounts[c] samples,
    // their records cleared (names empty, marks 0) with the free record after them, ImageCount
    // and the training order to match. The pixels are the caller's.
    void SetShape(const std::vector<int>& sampleCounts);

    // TrainingOrder = all (class, sample) pairs in natural order.
    void ResetTrainingOrder();
    // Random permutation of the first ImageCount entries (one RandomIndex draw per entry).
    void ShuffleTrainingOrder();

    ClassRecord& Class(int c) { return Classes[c]; }
    const ClassRecord& Class(int c) const { return Classes[c]; }
    SampleRecord& Sample(int c, int s) { return Classes[c].Samples[s]; }
    const SampleRecord& Sample(int c, int s) const { return Classes[c].Samples[s]; }

private:
    // The source block read from a file, and the centred window: sized with the geometry,
    // so that reading an image allocates nothing.
    std::vector<unsigned char> Work1, Work2;
    // The bytes of the PGM file read last, and a picture larger than its source block.
    std::vector<unsigned char> FileBytes, Decoded;

    // Whether the geometry describes images the work buffers hold.
    bool GeometryValid() const;
    // Sets the geometry for pictures of width x height at ScaleShift (the work buffers sized
    // for them); false when such a picture cannot be a database image.
    bool SetGeometry(int width, int height);
    // What a picture of width x height is to this database: "" when it is of the database's
    // size; otherwise the reason it is left out, and *sort the counter it goes to.
    std::string SizeProblem(int width, int height, int* sort) const;
    // Reads the source block of the file name inside the directory open as dirFd (AT_FDCWD:
    // a path) into the first work buffer. With takeGeometry (kinds 5 to 8 before their first
    // picture) the picture's size becomes the database's. "" when read; otherwise why not,
    // *sort telling which counter of NotLoaded it goes to.
    std::string ReadSource(int dirFd, const char* name, bool takeGeometry, int* sort);
    std::string ReadBitmapSource(int dirFd, const char* name, bool takeGeometry, int* sort);
    std::string ReadPgmSource(int dirFd, const char* name, bool takeGeometry, int* sort);
    // The raster of a PGM picture of the database's kind and size into the first work buffer:
    // "" or why it does not decode.
    std::string DecodePgmSource(const unsigned char* data, std::size_t size, const PgmHeader& header);
    // The decoded bitmap's red components (or wavelet bits) as the source block.
    void StoreBitmapSource(const unsigned char* rgb);
    // The source block in the first work buffer brought to the working size into dest
    // (brightening, centred window, reduction); 0, or -1 when the geometry does not allow it.
    int FinishImage(unsigned char* dest);
};

// Status text after a load: the class count followed by " faces", and what the load left out:
// "38 faces; 2442 pictures of another size not loaded", "3 faces; 1 picture of another size,
// 2 pictures larger than 1024 x 1024 and 1 unreadable file not loaded".
std::string LoadStatusText(const CFaceDB& db);
// What a load that found no image left out, for the refusal that follows: "; 2432 pictures of
// another size not loaded, the first: s1/1.pgm is 168 x 192; kind \"orl_faces\" reads 92 x 112
// (zarvik-cli import resizes pictures)"; "" when it left nothing out.
std::string NotLoadedNote(const CFaceDB& db);

// The database the networks read (the main window's FaceDB): one per thread, so that a
// workbench on another thread (a Python thread, a worker) has its own. constinit: every file
// knows it needs no initialisation on a thread's first use, so none is asked for.
extern constinit thread_local CFaceDB* TheFaceDB;

template <typename T>
std::uint64_t CClassSet<T>::BytesForDatabase(const CFaceDB& db, int length) {
    const std::uint64_t n = static_cast<std::uint64_t>(length < 0 ? (db.SampleSize > 0 ? db.SampleSize : 0) : length);
    std::uint64_t vectors = 0;
    for (int c = 0; c < db.ClassCount; ++c)
        vectors += static_cast<std::uint64_t>(db.Classes[c].SampleCount > 0 ? db.Classes[c].SampleCount : 0);
    return vectors * (n * sizeof(T) + sizeof(T*));
}

template <typename T>
int CClassSet<T>::AllocateForDatabase(const CFaceDB& db, int length) {
    std::vector<int> rows(static_cast<std::size_t>(db.ClassCount > 0 ? db.ClassCount : 0));
    std::size_t vectors = 0;
    for (std::size_t c = 0; c < rows.size(); ++c) {
        rows[c] = db.Classes[c].SampleCount > 0 ? db.Classes[c].SampleCount : 0;
        vectors += static_cast<std::size_t>(rows[c]);
    }
    ReserveInOrder(vectors, length < 0 ? db.SampleSize : length);
    ShapeInOrder(rows);
    return db.ClassCount;
}
