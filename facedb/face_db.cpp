#include "facedb/face_db.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "facedb/picture_decoders.h"
#include "facedb/random.h"
#include "stb_image.h"

CFaceDB* TheFaceDB = nullptr;

const char* const DbKindNames[DbKindCount] = {
    "orl_faces", "faces_4 straight", "faces_4 straight trunc", "faces_4",
    "faces_4 trunc", "own", "wavelet skelets", "BMP",
};
const char* const DbScaleNames[DbScaleCount] = {"1", "1/2", "1/4", "1/8"};

std::string KindOpenProblem(int kind) {
    if (kind != KindFaces4 && kind != KindFaces4Trunc) return "";
    return std::string("the kind \"") + DbKindNames[kind] + "\" has no file mask or image size; choose \"" +
           DbKindNames[KindFaces4Straight] + "\" or \"" + DbKindNames[KindFaces4StraightTrunc] + "\" for faces_4 files";
}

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

// A file descriptor, closed when it goes out of scope (-1: none).
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Fd() const { return fd_; }
    // Hands the descriptor on (to a stream that closes it).
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// The directory name inside dirFd (AT_FDCWD: the current directory) open for listing; -1 when
// it cannot be opened. A symbolic link to a directory is followed.
int OpenDirectory(int dirFd, const char* name) {
    return ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Reads up to n bytes at the file position, stopping early at the end of the file; -1 on an
// error.
long ReadUpTo(int fd, unsigned char* to, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::read(fd, to + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
}

// Reads n bytes at the file position; false when the file ends or fails before.
bool ReadFully(int fd, unsigned char* to, std::size_t n) { return ReadUpTo(fd, to, n) == static_cast<long>(n); }

struct Entry {
    std::string Name;
    bool IsDirectory;
    bool IsRegular;   // a plain file (a pipe or a device would block or never end)
};

// Raw directory records of the listing (the kernel's getdents64 format).
alignas(8) unsigned char ListingBuffer[32768];

// Entries of the open directory dirFd ("." and ".." left out) in byte order of their names, as
// the original file system listed them (1.pgm, 10.pgm, 2.pgm, ...), replacing entries' content.
// The listing says what each entry is; only a symbolic link (followed, as opening it would)
// or an entry of a file system that does not say costs a stat. A directory that cannot be
// opened or read lists nothing (or what was read before the error).
void ListDirectory(int dirFd, std::vector<Entry>& entries) {
    entries.clear();
    if (dirFd < 0) return;
    constexpr std::size_t lengthAt = offsetof(struct dirent64, d_reclen);
    constexpr std::size_t typeAt = offsetof(struct dirent64, d_type);
    constexpr std::size_t nameAt = offsetof(struct dirent64, d_name);
    for (;;) {
        const ssize_t got = ::getdents64(dirFd, ListingBuffer, sizeof ListingBuffer);
        if (got <= 0) break;
        for (std::size_t at = 0; at + nameAt < static_cast<std::size_t>(got);) {
            unsigned short length = 0;
            std::memcpy(&length, ListingBuffer + at + lengthAt, sizeof length);
            if (length == 0) break;
            const unsigned char type = ListingBuffer[at + typeAt];
            const char* name = reinterpret_cast<const char*>(ListingBuffer + at + nameAt);
            at += length;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            bool isDir = type == DT_DIR;
            bool isRegular = type == DT_REG;
            if (type == DT_LNK || type == DT_UNKNOWN) {
                struct stat st;
                const bool known = ::fstatat(dirFd, name, &st, 0) == 0;
                isDir = known && S_ISDIR(st.st_mode);
                isRegular = known && S_ISREG(st.st_mode);
            }
            entries.push_back({name, isDir, isRegular});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.Name < b.Name; });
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

// Copies text, then more, into a fixed field, cut to fit, always zero-terminated.
template <std::size_t N>
void CopyName(char (&field)[N], const char* text, std::size_t length, const char* more = "",
              std::size_t moreLength = 0) {
    const std::size_t n = std::min(length, N - 1);
    std::memcpy(field, text, n);
    const std::size_t m = std::min(moreLength, N - 1 - n);
    std::memcpy(field + n, more, m);
    field[n + m] = 0;
}

// Whole bitmap files up to this size are read in one go and decoded from memory; larger ones
// (never a picture the work buffers hold, unless it carries a long tail) from the stream.
alignas(8) unsigned char FileBuffer[65536];

// A bitmap file to decode: its bytes in FileBuffer, or an open stream.
class BitmapFile {
public:
    BitmapFile() = default;
    BitmapFile(const BitmapFile&) = delete;
    BitmapFile& operator=(const BitmapFile&) = delete;
    ~BitmapFile() {
        if (file_ != nullptr) std::fclose(file_);
    }

    // Opens name inside dirFd as a Windows bitmap: true only when the file begins with the "BM"
    // signature. Anything else under a .bmp name never reaches a decoder.
    bool Open(int dirFd, const char* name) {
        // Without waiting: a FIFO named like a bitmap is no bitmap, and never holds the loader.
        FileHandle fd(::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (fd.Fd() < 0) return false;
        struct stat st;
        const bool regular = ::fstat(fd.Fd(), &st) == 0 && S_ISREG(st.st_mode);
        if (regular && st.st_size <= static_cast<off_t>(sizeof FileBuffer)) {
            size_ = ReadUpTo(fd.Fd(), FileBuffer, static_cast<std::size_t>(st.st_size));
            inMemory_ = size_ >= 0;
            return inMemory_ && size_ >= 2 && FileBuffer[0] == 'B' && FileBuffer[1] == 'M';
        }
        file_ = ::fdopen(fd.Fd(), "rb");
        if (file_ == nullptr) return false;
        fd.Release();
        unsigned char header[64] = {};
        const std::size_t got = std::fread(header, 1, sizeof header, file_);
        if (got < 2 || header[0] != 'B' || header[1] != 'M') return false;
        if (!regular || !BmpPixelsInFile(header, got, static_cast<std::uintmax_t>(st.st_size))) return false;
        return std::fseek(file_, 0, SEEK_SET) == 0;
    }
    // The picture's size from its header.
    bool Info(int& w, int& h) {
        if (inMemory_) return BmpSize(FileBuffer, static_cast<std::size_t>(size_), w, h);
        int n = 0;
        if (stbi_info_from_file(file_, &w, &h, &n) == 0) return false;
        // A bitmap whose rows run top-down gives its height negative here (the decoder turns it).
        if (h < 0 && h != INT_MIN) h = -h;
        return true;
    }
    // The whole picture as RGB (free with FreePicture); null when it does not decode.
    unsigned char* LoadRgb(int& w, int& h) {
        int n = 0;
        return inMemory_ ? DecodeBmpRgb(FileBuffer, static_cast<std::size_t>(size_), w, h)
                         : stbi_load_from_file(file_, &w, &h, &n, 3);
    }

private:
    std::FILE* file_ = nullptr;
    bool inMemory_ = false;
    long size_ = 0;
};

// Work buffers of the loader: the source block and the centred window.
unsigned char WorkBuffer1[MaxImagePixels];
unsigned char WorkBuffer2[MaxImagePixels];

// 32 source bytes side by side, and the same bits read as 16-, 32- and 64-bit lanes. Integer
// sums are exact, so the lane count changes the speed only, never a result.
typedef std::uint16_t Lanes16 __attribute__((vector_size(32)));
typedef std::uint32_t Lanes32 __attribute__((vector_size(32)));
typedef std::uint64_t Lanes64 __attribute__((vector_size(32)));
typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef unsigned char Bytes8 __attribute__((vector_size(8)));
typedef unsigned char Bytes4 __attribute__((vector_size(4)));

// dest(i, j) = floor(mean of the 2^Shift x 2^Shift block of src at (i*2^Shift, j*2^Shift)) for
// i < width, j < height; src has srcWidth >= width*2^Shift columns. 32 source columns at a time:
// the two bytes of each 16-bit lane are added and the band's rows summed lane by lane, then
// neighbouring lanes are added (as 32-, then 64-bit lanes) until each holds one block. The last
// chunk of a band ends at its last block, overlapping the one before (which it computes again,
// to the same values); a band narrower than a chunk is summed one block at a time. Every lane
// sum fits: 8 rows of 2 bytes of 255 make 4080.
template <int Shift>
void BlockMeans(const unsigned char* src, int srcWidth, int width, int height, unsigned char* dest) {
    constexpr int step = 1 << Shift;
    constexpr int blocksPerChunk = static_cast<int>(sizeof(Lanes16)) / step;
    for (int j = 0; j < height; ++j, dest += width) {
        const unsigned char* band = src + static_cast<std::size_t>(j) * step * srcWidth;
        if (width < blocksPerChunk) {
            for (int i = 0; i < width; ++i) {
                unsigned sum = 0;
                for (int y = 0; y < step; ++y)
                    for (int x = 0; x < step; ++x) sum += band[static_cast<std::size_t>(y) * srcWidth + i * step + x];
                dest[i] = static_cast<unsigned char>(sum >> (2 * Shift));
            }
            continue;
        }
        for (int next = 0; next < width; next += blocksPerChunk) {
            const int i = std::min(next, width - blocksPerChunk);
            Lanes16 pairs = {};
            for (int y = 0; y < step; ++y) {
                Lanes16 v;
                std::memcpy(&v, band + static_cast<std::size_t>(y) * srcWidth + i * step, sizeof v);
                pairs += (v & 0xFF) + (v >> 8);
            }
            if constexpr (Shift == 1) {
                const Bytes16 out = __builtin_convertvector(pairs >> 2, Bytes16);
                std::memcpy(dest + i, &out, sizeof out);
            } else {
                Lanes32 quads;
                std::memcpy(&quads, &pairs, sizeof quads);
                quads = (quads & 0xFFFF) + (quads >> 16);
                if constexpr (Shift == 2) {
                    const Bytes8 out = __builtin_convertvector(quads >> 4, Bytes8);
                    std::memcpy(dest + i, &out, sizeof out);
                } else {
                    Lanes64 octets;
                    std::memcpy(&octets, &quads, sizeof octets);
                    octets = (octets & 0xFFFFFFFF) + (octets >> 32);
                    const Bytes4 out = __builtin_convertvector(octets >> 6, Bytes4);
                    std::memcpy(dest + i, &out, sizeof out);
                }
            }
        }
    }
}

}  // namespace

CFaceDB::CFaceDB(CClassSet<unsigned char>* rawImages) : RawImages(rawImages) {
    std::memset(Classes, 0, sizeof(Classes));
    std::memset(TrainingOrder, 0, sizeof(TrainingOrder));
}

bool CFaceDB::GeometryValid() const {
    return SampleSize > 0 && SourceSize > 0 && SourceSize <= MaxImagePixels && SourceWidth > 0 && SourceHeight > 0 &&
           SourceWidth * SourceHeight == SourceSize && FullWidth > 0 && FullHeight > 0 &&
           FullWidth * FullHeight <= MaxImagePixels && ScaleShift >= 0 && ScaleShift <= 3;
}

bool CFaceDB::TakeGeometry(int width, int height) {
    // A bitmap that does not fit the work buffers, or that reduces to nothing, cannot set it.
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > MaxImagePixels) return false;
    if ((width >> ScaleShift) < 1 || (height >> ScaleShift) < 1) return false;
    FullWidth = SourceWidth = width;
    FullHeight = SourceHeight = height;
    Width = FullWidth >> ScaleShift;
    Height = FullHeight >> ScaleShift;
    SampleSize = Width * Height;
    SourceSize = SourceWidth * SourceHeight;
    RawImages->AllocateAll(SampleSize);
    return true;
}

void CFaceDB::StoreBitmapSource(const unsigned char* rgb) {
    if (BitmapHook) BitmapHook(rgb, SourceWidth, SourceHeight);
    for (int i = 0; i < SourceSize; ++i) {
        const unsigned char red = rgb[3 * i];
        WorkBuffer1[i] = ImageType == KindWaveletSkelets ? ((red & 1) ? 128 : 0) : red;
    }
}

bool CFaceDB::ReadBitmapSource(int dirFd, const char* name, bool takeGeometry) {
    // Every bitmap of a database has the size of the first one; others are skipped, before
    // decoding, so that a huge or lying header never costs a large allocation. The first one
    // is decoded once: its pixels are read from the decoding that gave the geometry.
    BitmapFile file;
    int w = 0, h = 0;
    if (!file.Open(dirFd, name) || !file.Info(w, h)) return false;
    if (takeGeometry) {
        if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > MaxImagePixels || (w >> ScaleShift) < 1 ||
            (h >> ScaleShift) < 1)
            return false;
    } else if (!GeometryValid() || w != SourceWidth || h != SourceHeight) {
        return false;
    }
    const int headerWidth = w, headerHeight = h;
    unsigned char* rgb = file.LoadRgb(w, h);
    if (rgb == nullptr) return false;
    // A header alone does not make a bitmap: the geometry comes from a file that loads.
    const bool fits = w == headerWidth && h == headerHeight && (!takeGeometry || TakeGeometry(w, h));
    if (fits) StoreBitmapSource(rgb);
    FreePicture(rgb);
    return fits;
}

bool CFaceDB::ReadRawSource(int dirFd, const char* name) {
    if (!GeometryValid()) return false;
    // The raster is the file's tail; a file shorter than it is unreadable. One open, one seek
    // from the end and one read: no stream, no buffer in between.
    const FileHandle fd(::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Fd() < 0) return false;
    return ::lseek(fd.Fd(), -static_cast<off_t>(SourceSize), SEEK_END) >= 0 &&
           ReadFully(fd.Fd(), WorkBuffer1, static_cast<std::size_t>(SourceSize));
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

    // Directories and files are opened relative to their parent's descriptor, so that no path
    // is built or walked again per image; one listing of the files is reused by every class.
    const FileHandle root(OpenDirectory(AT_FDCWD, path.c_str()));
    std::vector<Entry> classDirs, files;
    classDirs.reserve(64);
    files.reserve(64);
    std::string statusText;   // one text's storage for every image
    ListDirectory(root.Fd(), classDirs);
    const bool bitmaps = IsBitmapKind(ImageType);
    // With mirrored copies an image is read only while it and its copy both fit.
    const int slotsPerImage = MirrorImages ? 2 : 1;
    for (const Entry& dirEntry : classDirs) {
        if (!dirEntry.IsDirectory || dirEntry.Name.empty() || dirEntry.Name[0] == '.') continue;
        const FileHandle classDir(OpenDirectory(root.Fd(), dirEntry.Name.c_str()));
        ListDirectory(classDir.Fd(), files);
        if (ClassCount >= MaxClasses) {
            // Listed, never read: a directory with a matching file would have been a person.
            if (CountMatchingFiles(files, mask, 0) > 0) ++ClassesBeyondLimit;
            continue;
        }
        ClassRecord& cls = Classes[ClassCount];
        CopyName(cls.Name, dirEntry.Name.data(), dirEntry.Name.size());
        cls.SampleCount = 0;
        for (std::size_t f = 0; f < files.size(); ++f) {
            const Entry& fileEntry = files[f];
            if (!IsImageFile(fileEntry, mask)) continue;
            if (Selects && !Selects(dirEntry.Name, fileEntry.Name)) continue;
            if (cls.SampleCount + slotsPerImage > MaxSamples) {
                ImagesBeyondLimit += CountMatchingFiles(files, mask, f);
                break;
            }
            SampleRecord& rec = cls.Samples[cls.SampleCount];
            CopyName(rec.Name, fileEntry.Name.data(), fileEntry.Name.size());
            const char* fileName = fileEntry.Name.c_str();
            // The first loadable bitmap gives the geometry (and the vectors) of the database.
            const bool read = bitmaps ? ReadBitmapSource(classDir.Fd(), fileName, SampleSize == -1)
                                      : ReadRawSource(classDir.Fd(), fileName);
            if (!read) continue;
            unsigned char* dest = RawImages->Row(ClassCount)[cls.SampleCount];
            if (FinishImage(dest) != 0) continue;
            rec.Mirrored = 0;
            cls.SampleCount++;
            if (StatusHook) {   // the text is put together only for a listener
                statusText.assign(dirEntry.Name).append(" - ").append(fileEntry.Name);
                StatusHook(statusText);
            }
            if (MirrorImages) {
                SampleRecord& mirror = cls.Samples[cls.SampleCount];
                static constexpr char suffix[] = " mirrored";
                CopyName(mirror.Name, rec.Name, std::strlen(rec.Name), suffix, sizeof suffix - 1);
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
    return ReadFaceImageAt(AT_FDCWD, path.c_str(), dest);
}

int CFaceDB::ReadFaceImageAt(int dirFd, const char* name, unsigned char* dest) {
    const bool read = IsBitmapKind(ImageType) ? ReadBitmapSource(dirFd, name, false) : ReadRawSource(dirFd, name);
    return read ? FinishImage(dest) : -1;
}

std::string CFaceDB::ReadOutsideImage(const std::string& path, unsigned char* dest) {
    if (!GeometryValid() || ImageType < KindOrlFaces || ImageType > KindBmp || ImageType == KindFaces4 ||
        ImageType == KindFaces4Trunc)
        return "no face database is loaded";
    // Opened without waiting, so that a FIFO cannot hold the program; only a regular file is
    // read (a device would give endless bytes).
    const FileHandle fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Fd() < 0) return std::strerror(errno);
    struct stat st;
    if (::fstat(fd.Fd(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "it is a directory, not a picture file";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    // A face picture is a few tens of kilobytes; a bitmap with a large gap or palette may be
    // more, but never this much.
    constexpr off_t largest = 4 << 20;
    if (st.st_size > largest) return "it is larger than any face picture";
    std::vector<unsigned char> bytes(static_cast<std::size_t>(st.st_size));
    const long got = ReadUpTo(fd.Fd(), bytes.data(), bytes.size());
    if (got < 0) return std::strerror(errno);
    bytes.resize(static_cast<std::size_t>(got));
    const std::string size = std::to_string(SourceWidth) + " x " + std::to_string(SourceHeight);

    if (IsBitmapKind(ImageType)) {
        int w = 0, h = 0;
        if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') return "it is not a Windows bitmap";
        if (!BmpSize(bytes.data(), bytes.size(), w, h)) return "it is not a readable Windows bitmap";
        if (w != SourceWidth || h != SourceHeight)
            return "it is a bitmap of " + std::to_string(w) + " x " + std::to_string(h) + ", the database's are " +
                   size;
        unsigned char* rgb = DecodeBmpRgb(bytes.data(), bytes.size(), w, h);
        if (rgb == nullptr || w != SourceWidth || h != SourceHeight) {
            if (rgb != nullptr) FreePicture(rgb);
            return "it is not a readable Windows bitmap";
        }
        StoreBitmapSource(rgb);
        FreePicture(rgb);
    } else {
        PgmPicture pgm;
        const std::string why = DecodePgm(bytes.data(), bytes.size(), MaxImagePixels, pgm);
        if (!why.empty()) return "it is " + why;
        // The kind's files are pictures of its source size; "faces_4 straight trunc" reads the
        // end of the 32 x 30 files of "faces_4 straight".
        const bool fits = (pgm.Width == SourceWidth && pgm.Height == SourceHeight) ||
                          (ImageType == KindFaces4StraightTrunc && pgm.Width == 32 && pgm.Height == 30);
        if (!fits)
            return "it is a picture of " + std::to_string(pgm.Width) + " x " + std::to_string(pgm.Height) +
                   ", the database's are " + size;
        // As the loader reads a database file: the last SourceSize bytes of the raster.
        const std::size_t pixels = static_cast<std::size_t>(pgm.Width) * static_cast<std::size_t>(pgm.Height);
        std::memcpy(WorkBuffer1, pgm.Raster + pixels - static_cast<std::size_t>(SourceSize),
                    static_cast<std::size_t>(SourceSize));
    }
    return FinishImage(dest) == 0 ? "" : "it does not fit the database's images";
}

int CFaceDB::FinishImage(unsigned char* dest) {
    if (!GeometryValid()) return -1;
    if (ImageType >= KindFaces4Straight && ImageType <= KindFaces4Trunc)
        for (int i = 0; i < SourceSize; ++i) WorkBuffer1[i] = static_cast<unsigned char>((8 * WorkBuffer1[i]) / 5);

    if (ImageType == KindFaces4StraightTrunc) {
        const int left = (SourceWidth - FullWidth) >> 1;
        const int top = (SourceHeight - FullHeight) >> 1;
        if (left < 0 || top < 0) return -1;
        for (int y = 0; y < FullHeight; ++y)
            std::memcpy(WorkBuffer2 + y * FullWidth, WorkBuffer1 + (y + top) * SourceWidth + left,
                        static_cast<std::size_t>(FullWidth));
        std::memcpy(WorkBuffer1, WorkBuffer2, static_cast<std::size_t>(FullWidth * FullHeight));
    }

    if (ScaleShift == 0) {
        if (SampleSize > SourceSize) return -1;
        std::memcpy(dest, WorkBuffer1, static_cast<std::size_t>(SampleSize));
        return 0;
    }
    // dest(i, j) = floor(mean of the 2^s x 2^s source block at (i*2^s, j*2^s)); the blocks
    // lie inside the source.
    if (Width < 0 || Height < 0 || (Width << ScaleShift) > FullWidth || (Height << ScaleShift) > FullHeight)
        return -1;
    switch (ScaleShift) {
        case 1: BlockMeans<1>(WorkBuffer1, FullWidth, Width, Height, dest); break;
        case 2: BlockMeans<2>(WorkBuffer1, FullWidth, Width, Height, dest); break;
        default: BlockMeans<3>(WorkBuffer1, FullWidth, Width, Height, dest); break;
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
