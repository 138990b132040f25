#pragma once
// CFaceDB: one face image database in memory. Up to 50 classes (persons) of up to 30
// samples (images), their names, training/test marks and flags, the training order and
// the image geometry. The pixels live in the RawImages set given at construction,
// slot (c, s) holding SampleSize unsigned bytes, row by row (pixel (x, y) at x + Width*y).

#include <functional>
#include <string>

#include "facedb/class_set.h"
#include "facedb/limits.h"

struct SampleRecord {
    char Name[SampleNameSize];   // file name; a mirrored copy adds " mirrored"
    unsigned char Training;      // 1 = training image, 0 = test image
    unsigned char Mirrored;      // 1 = mirrored copy of the sample just before it
};

struct ClassRecord {
    SampleRecord Samples[MaxSamples];
    int SampleCount;
    char Name[ClassNameSize];    // name of the class directory
    unsigned char Authorized;    // the class has training images (" *")
    unsigned char Negative;      // the class's images are negative examples (" #")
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
};
constexpr int DbKindCount = 8;
extern const char* const DbKindNames[DbKindCount];    // "orl_faces" ... "BMP"
// "" when a database of kind can be opened; otherwise why not: "faces_4" and "faces_4 trunc"
// have no file mask and no image size ("the kind \"faces_4\" has no file mask or image size;
// choose \"faces_4 straight\" or \"faces_4 straight trunc\" for faces_4 files").
std::string KindOpenProblem(int kind);
constexpr int DbScaleCount = 4;
extern const char* const DbScaleNames[DbScaleCount];  // "1", "1/2", "1/4", "1/8"

class CFaceDB {
public:
    ClassRecord Classes[MaxClasses];
    int ClassCount = 0;
    int ImageCount = 0;
    TrainingPair TrainingOrder[MaxImages];
    int ImageType = KindOrlFaces;
    int ScaleShift = 2;
    int DrawScale = 1;
    int Width = 0, Height = 0;
    int FullWidth = 0, FullHeight = 0;
    int SourceWidth = 0, SourceHeight = 0;
    int SampleSize = -1;
    int SourceSize = 0;
    CClassSet<unsigned char>* RawImages;
    // What the last load left out at the limits: class directories with matching files
    // after the 50th class, and matching files of loaded classes after their 30th sample.
    int ClassesBeyondLimit = 0;
    int ImagesBeyondLimit = 0;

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
    // leaving everything as it was. Stops at the class and sample limits, counting what it
    // leaves out there (ClassesBeyondLimit, ImagesBeyondLimit); skips images that do not fit
    // the work buffers, files that cannot be read, and bitmap-kind files that are not
    // Windows bitmaps.
    void LoadDatabase(const std::string& path);

    // Reads one image file into dest (SampleSize bytes) by the current kind and geometry, as
    // the loader reads a database file (for the PGM kinds: the file's last SourceSize bytes).
    // 0 when read and stored, -1 when the file cannot be read or does not fit.
    int ReadFaceImage(const std::string& path, unsigned char* dest);
    // Reads an image file from outside the database into dest (SampleSize bytes), brought to
    // the database's working size as its own images are, but only when it is a picture of the
    // database's kind and size: a regular file holding a binary 8-bit PGM of the source size
    // for the PGM kinds ("faces_4 straight trunc" also takes the 32 x 30 files it is cut from),
    // a Windows bitmap of the database's size for the bitmap kinds. Returns "" when read;
    // otherwise why not ("it is not a binary PGM picture", "it is a picture of 40 x 50, the
    // database's are 92 x 112", "it is not a regular file", ...), dest untouched. A FIFO never
    // makes it wait.
    std::string ReadOutsideImage(const std::string& path, unsigned char* dest);

    // TrainingOrder = all (class, sample) pairs in natural order.
    void ResetTrainingOrder();
    // Random permutation of the first ImageCount entries (one RandomIndex draw per entry).
    void ShuffleTrainingOrder();

    ClassRecord& Class(int c) { return Classes[c]; }
    const ClassRecord& Class(int c) const { return Classes[c]; }
    SampleRecord& Sample(int c, int s) { return Classes[c].Samples[s]; }
    const SampleRecord& Sample(int c, int s) const { return Classes[c].Samples[s]; }

private:
    // Whether the geometry describes images the work buffers hold.
    bool GeometryValid() const;
    // Sets the geometry of a bitmap database from its first loadable bitmap and allocates the
    // vectors; false when a picture of that size cannot be a database image.
    bool TakeGeometry(int width, int height);
    // Reads the source block of the file name inside the directory open as dirFd (AT_FDCWD:
    // a path) into the first work buffer: the decoded bitmap (of the database's size, or,
    // with takeGeometry, of the size it sets) or the raw file tail. False when it cannot.
    bool ReadBitmapSource(int dirFd, const char* name, bool takeGeometry);
    bool ReadRawSource(int dirFd, const char* name);
    // The decoded bitmap's red components (or wavelet bits) as the source block.
    void StoreBitmapSource(const unsigned char* rgb);
    // The source block in the first work buffer brought to the working size into dest
    // (brightening, centred window, reduction); 0, or -1 when the geometry does not allow it.
    int FinishImage(unsigned char* dest);
    // ReadFaceImage of the file name inside the directory open as dirFd (AT_FDCWD: a path).
    int ReadFaceImageAt(int dirFd, const char* name, unsigned char* dest);
};

// Status text after a load: the class count followed by " faces", and when the limits left
// persons or images out, how many: "50 faces (10 persons and 12 images beyond the limits
// were not loaded)".
std::string LoadStatusText(const CFaceDB& db);

// The program-wide database the networks read (the main window's FaceDB).
extern CFaceDB* TheFaceDB;

template <typename T>
int AllocateForDatabaseImpl(CClassSet<T>& set, const CFaceDB& db, int length) {
    set.DropSlots();
    set.VectorLength = length < 0 ? db.SampleSize : length;
    if (set.VectorLength < 0) set.VectorLength = 0;
    const std::size_t n = static_cast<std::size_t>(set.VectorLength);
    std::size_t vectors = 0;
    for (int c = 0; c < db.ClassCount && c < MaxClasses; ++c)
        if (db.Classes[c].SampleCount > 0)
            vectors += static_cast<std::size_t>(db.Classes[c].SampleCount < MaxSamples ? db.Classes[c].SampleCount : MaxSamples);
    T* p = set.ClaimBlock(vectors * n);
    for (int c = 0; c < db.ClassCount && c < MaxClasses; ++c)
        for (int s = 0; s < db.Classes[c].SampleCount && s < MaxSamples; ++s, p += n) set.Vectors[c][s] = p;
    set.Empty = 0;
    return db.ClassCount;
}

template <typename T>
int CClassSet<T>::AllocateForDatabase(const CFaceDB& db, int length) {
    return AllocateForDatabaseImpl(*this, db, length);
}
