#include "facedb/face_db.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "facedb/random.h"
#include "stb_image.h"

namespace fs = std::filesystem;

CFaceDB* TheFaceDB = nullptr;

const char* const DbKindNames[DbKindCount] = {
    "orl_faces", "faces_4 straight", "faces_4 straight trunc", "faces_4",
    "faces_4 trunc", "own", "wavelet skelets", "BMP",
};
const char* const DbScaleNames[DbScaleCount] = {"1", "1/2", "1/4", "1/8"};

namespace {

// File masks by kind; null where the kind loads nothing.
const char* KindMask(int kind) {
    switch (kind) {
        case KindOrlFaces: return "*.pgm";
        case KindFaces4Straight:
        case KindFaces4StraightTrunc: return "*straight*4.pgm";
        case KindOwn: return "*HB0_0*.bmp";
        case KindWaveletSkelets:
        case KindBmp: return "*.bmp";
        default: return nullptr;
    }
}

bool IsBitmapKind(int kind) { return kind == KindOwn || kind == KindWaveletSkelets || kind == KindBmp; }

struct Entry {
    std::string Name;
    bool IsDirectory;
    bool IsRegular;   // a plain file (a pipe or a device would block or never end)
};

// Entries of a directory in byte order of their names, as the original file system listed
// them (1.pgm, 10.pgm, 2.pgm, ...). Unreadable directories list nothing.
std::vector<Entry> ListDirectory(const fs::path& dir) {
    std::vector<Entry> entries;
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        const bool isDir = it->is_directory(typeEc) && !typeEc;
        std::error_code regularEc;
        const bool isRegular = it->is_regular_file(regularEc) && !regularEc;
        entries.push_back({it->path().filename().string(), isDir, isRegular});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.Name < b.Name; });
    return entries;
}

// A plain file whose name the kind's mask selects.
bool IsImageFile(const Entry& entry, const char* mask) {
    return !entry.IsDirectory && entry.IsRegular && fnmatch(mask, entry.Name.c_str(), FNM_CASEFOLD) == 0;
}

// Image files among entries[from..].
int CountMatchingFiles(const std::vector<Entry>& entries, const char* mask, std::size_t from) {
    int n = 0;
    for (std::size_t i = from; i < entries.size(); ++i) n += IsImageFile(entries[i], mask) ? 1 : 0;
    return n;
}
int CountMatchingFiles(const fs::path& dir, const char* mask, std::size_t from) {
    return CountMatchingFiles(ListDirectory(dir), mask, from);
}

// Copies text into a fixed field, cut to fit, always zero-terminated.
template <std::size_t N>
void CopyName(char (&field)[N], const std::string& text) {
    std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

// A bitmap file open for reading, closed when it goes out of scope.
struct BitmapFile {
    std::FILE* File = nullptr;
    ~BitmapFile() {
        if (File != nullptr) std::fclose(File);
    }
};

// Opens path as a Windows bitmap: true, positioned at its start, only when the file begins
// with the "BM" signature. Anything else under a .bmp name never reaches a decoder.
bool OpenBitmap(const std::string& path, BitmapFile& bitmap) {
    bitmap.File = std::fopen(path.c_str(), "rb");
    if (bitmap.File == nullptr) return false;
    char signature[2] = {0, 0};
    if (std::fread(signature, 1, 2, bitmap.File) != 2 || signature[0] != 'B' || signature[1] != 'M') return false;
    return std::fseek(bitmap.File, 0, SEEK_SET) == 0;
}

// Work buffers of the loader: the source block and the centred window.
unsigned char WorkBuffer1[MaxImagePixels];
unsigned char WorkBuffer2[MaxImagePixels];

}  // namespace

CFaceDB::CFaceDB(CClassSet<unsigned char>* rawImages) : RawImages(rawImages) {
    std::memset(Classes, 0, sizeof(Classes));
    std::memset(TrainingOrder, 0, sizeof(TrainingOrder));
}

bool CFaceDB::TakeBitmapGeometry(const std::string& path) {
    BitmapFile file;
    int w = 0, h = 0, n = 0;
    if (!OpenBitmap(path, file) || !stbi_info_from_file(file.File, &w, &h, &n)) return false;
    // A bitmap that does not fit the work buffers, or that reduces to nothing, cannot set it.
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > MaxImagePixels) return false;
    if ((w >> ScaleShift) < 1 || (h >> ScaleShift) < 1) return false;
    // A header alone does not make a bitmap: the geometry comes from a file that loads.
    unsigned char* rgb = stbi_load_from_file(file.File, &w, &h, &n, 3);
    if (rgb == nullptr) return false;
    stbi_image_free(rgb);
    FullWidth = SourceWidth = w;
    FullHeight = SourceHeight = h;
    Width = FullWidth >> ScaleShift;
    Height = FullHeight >> ScaleShift;
    SampleSize = Width * Height;
    SourceSize = SourceWidth * SourceHeight;
    RawImages->AllocateAll(SampleSize);
    return true;
}

void CFaceDB::LoadDatabase(const std::string& path) {
    const char* mask = KindMask(ImageType);
    if (mask == nullptr) return;
    if (ScaleShift < 0 || ScaleShift > 3) return;

    if (IsBitmapKind(ImageType)) {
        SampleSize = -1;
    } else {
        if (ImageType == KindOrlFaces) { FullWidth = 92; FullHeight = 112; }
        else if (ImageType == KindFaces4Straight) { FullWidth = 32; FullHeight = 30; }
        else { FullWidth = 16; FullHeight = 15; }
        SourceWidth = FullWidth;
        SourceHeight = FullHeight;
        Width = FullWidth >> ScaleShift;
        Height = FullHeight >> ScaleShift;
        SampleSize = Width * Height;
        SourceSize = SourceWidth * SourceHeight;
        RawImages->AllocateAll(SampleSize);
    }
    ClassCount = 0;
    ImageCount = 0;
    ClassesBeyondLimit = 0;
    ImagesBeyondLimit = 0;

    const fs::path root(path);
    for (const Entry& dirEntry : ListDirectory(root)) {
        if (!dirEntry.IsDirectory || dirEntry.Name.empty() || dirEntry.Name[0] == '.') continue;
        if (ClassCount >= MaxClasses) {
            // Listed, never read: a directory with a matching file would have been a person.
            if (CountMatchingFiles(root / dirEntry.Name, mask, 0) > 0) ++ClassesBeyondLimit;
            continue;
        }
        ClassRecord& cls = Classes[ClassCount];
        CopyName(cls.Name, dirEntry.Name);
        cls.SampleCount = 0;
        const fs::path classDir = root / dirEntry.Name;
        // With mirrored copies an image is read only while it and its copy both fit.
        const int slotsPerImage = MirrorImages ? 2 : 1;
        const std::vector<Entry> files = ListDirectory(classDir);
        for (std::size_t f = 0; f < files.size(); ++f) {
            const Entry& fileEntry = files[f];
            if (!IsImageFile(fileEntry, mask)) continue;
            if (cls.SampleCount + slotsPerImage > MaxSamples) {
                ImagesBeyondLimit += CountMatchingFiles(files, mask, f);
                break;
            }
            SampleRecord& rec = cls.Samples[cls.SampleCount];
            CopyName(rec.Name, fileEntry.Name);
            const std::string filePath = (classDir / fileEntry.Name).string();
            if (SampleSize == -1 && !TakeBitmapGeometry(filePath)) continue;
            unsigned char* dest = RawImages->Row(ClassCount)[cls.SampleCount];
            if (ReadFaceImage(filePath, dest) != 0) continue;
            rec.Mirrored = 0;
            cls.SampleCount++;
            Status(dirEntry.Name + " - " + fileEntry.Name);
            if (MirrorImages) {
                SampleRecord& mirror = cls.Samples[cls.SampleCount];
                CopyName(mirror.Name, std::string(rec.Name) + " mirrored");
                mirror.Mirrored = 1;
                unsigned char* copy = RawImages->Row(ClassCount)[cls.SampleCount];
                std::memcpy(copy, dest, static_cast<std::size_t>(SampleSize));
                for (int y = 0; y < Height; ++y) std::reverse(copy + y * Width, copy + (y + 1) * Width);
                cls.SampleCount++;
            }
        }
        cls.Negative = 0;
        ImageCount += cls.SampleCount;
        if (cls.SampleCount > 0) ClassCount++;
    }
    ResetTrainingOrder();
}

std::string LoadStatusText(const CFaceDB& db) {
    std::string text = std::to_string(db.ClassCount) + " faces";
    auto count = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::string beyond;
    if (db.ClassesBeyondLimit > 0) beyond = count(db.ClassesBeyondLimit, "person", "persons");
    if (db.ImagesBeyondLimit > 0)
        beyond += (beyond.empty() ? "" : " and ") + count(db.ImagesBeyondLimit, "image", "images");
    if (!beyond.empty()) text += " (" + beyond + " beyond the limits were not loaded)";
    return text;
}

int CFaceDB::ReadFaceImage(const std::string& path, unsigned char* dest) {
    if (SampleSize <= 0 || SourceSize <= 0 || SourceSize > MaxImagePixels ||
        FullWidth * FullHeight > MaxImagePixels || ScaleShift < 0 || ScaleShift > 3)
        return -1;

    if (IsBitmapKind(ImageType)) {
        // Every bitmap of a database has the size of the first one; others are skipped,
        // before decoding, so that a huge or lying header never costs a large allocation.
        BitmapFile file;
        int w = 0, h = 0, n = 0;
        if (!OpenBitmap(path, file) || !stbi_info_from_file(file.File, &w, &h, &n) || w != SourceWidth ||
            h != SourceHeight)
            return -1;
        unsigned char* rgb = stbi_load_from_file(file.File, &w, &h, &n, 3);
        if (rgb == nullptr) return -1;
        if (w != SourceWidth || h != SourceHeight) {
            stbi_image_free(rgb);
            return -1;
        }
        if (BitmapHook) BitmapHook(rgb, w, h);
        for (int i = 0; i < SourceSize; ++i) {
            const unsigned char red = rgb[3 * i];
            WorkBuffer1[i] = ImageType == KindWaveletSkelets ? ((red & 1) ? 128 : 0) : red;
        }
        stbi_image_free(rgb);
    } else {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) return -1;
        // The raster is the file's tail; a file shorter than it is unreadable.
        const bool ok = std::fseek(f, -static_cast<long>(SourceSize), SEEK_END) == 0 &&
                        std::fread(WorkBuffer1, 1, static_cast<std::size_t>(SourceSize), f) ==
                            static_cast<std::size_t>(SourceSize);
        std::fclose(f);
        if (!ok) return -1;
    }

    if (ImageType >= KindFaces4Straight && ImageType <= KindFaces4Trunc)
        for (int i = 0; i < SourceSize; ++i) WorkBuffer1[i] = static_cast<unsigned char>((8 * WorkBuffer1[i]) / 5);

    if (ImageType == KindFaces4StraightTrunc) {
        const int left = (SourceWidth - FullWidth) >> 1;
        const int top = (SourceHeight - FullHeight) >> 1;
        for (int y = 0; y < FullHeight; ++y)
            std::memcpy(WorkBuffer2 + y * FullWidth, WorkBuffer1 + (y + top) * SourceWidth + left,
                        static_cast<std::size_t>(FullWidth));
        std::memcpy(WorkBuffer1, WorkBuffer2, static_cast<std::size_t>(FullWidth * FullHeight));
    }

    if (ScaleShift == 0) {
        std::memcpy(dest, WorkBuffer1, static_cast<std::size_t>(SampleSize));
        return 0;
    }
    // dest(i, j) = floor(mean of the 2^s x 2^s source block at (i*2^s, j*2^s)).
    const int step = 1 << ScaleShift;
    for (int j = 0; j < Height; ++j)
        for (int i = 0; i < Width; ++i) {
            unsigned sum = 0;
            for (int y = j * step; y < (j + 1) * step; ++y)
                for (int x = i * step; x < (i + 1) * step; ++x) sum += WorkBuffer1[x + y * FullWidth];
            dest[i + j * Width] = static_cast<unsigned char>(sum >> (2 * ScaleShift));
        }
    return 0;
}

void CFaceDB::ResetTrainingOrder() {
    int k = 0;
    for (int c = 0; c < ClassCount; ++c)
        for (int s = 0; s < Classes[c].SampleCount && k < MaxImages; ++s) TrainingOrder[k++] = {c, s};
}

void CFaceDB::ShuffleTrainingOrder() {
    for (int i = 0; i < ImageCount; ++i) {
        const int r = RandomIndex(ImageCount);
        std::swap(TrainingOrder[i], TrainingOrder[r]);
    }
}
