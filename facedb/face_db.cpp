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

#include "facedb/memory_budget.h"
#include "facedb/picture_decoders.h"
#include "facedb/random.h"
#include "facedb/small_file.h"
#include "stb_image.h"

constinit thread_local CFaceDB* TheFaceDB = nullptr;

const char* const DbKindNames[DbKindCount] = {
    "orl_faces", "faces_4 straight", "faces_4 straight trunc", "faces_4",
    "faces_4 trunc", "own", "wavelet skelets", "BMP", "PGM",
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
        case KindOrlFaces:
        case KindPgm: return "*.pgm";
        case KindFaces4Straight:
        case KindFaces4StraightTrunc: return "*straight*4.pgm";
        case KindOwn: return "*HB0_0*.bmp";
        case KindWaveletSkelets:
        case KindBmp: return "*.bmp";
        default: return nullptr;
    }
}

bool IsBitmapKind(int kind) { return kind == KindOwn || kind == KindWaveletSkelets || kind == KindBmp; }
// Kinds whose pictures take their size from the first one read.
bool SizeFromFirst(int kind) { return IsBitmapKind(kind) || kind == KindPgm; }
bool IsFaces4Kind(int kind) { return kind == KindFaces4Straight || kind == KindFaces4StraightTrunc; }

// The counters of LoadRefusals a refused picture goes to.
enum RefusalSort { SortOtherSize = 0, SortTooLarge = 1, SortUnreadable = 2 };

std::string SizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// Reduction of a picture of width x height by 2^shift leaves at least one pixel each way.
bool Reducible(int width, int height, int shift) { return (width >> shift) >= 1 && (height >> shift) >= 1; }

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

struct Entry {
    std::string Name;
    bool IsDirectory;
    bool IsRegular;   // a plain file (a pipe or a device would block or never end)
};

// Raw directory records of the listing (the kernel's getdents64 format).
alignas(8) thread_local unsigned char ListingBuffer[32768];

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
// (a large picture, or one with a long tail) from the stream. Like the listing buffer, one per
// thread: two databases may load at once on two threads.
alignas(8) thread_local unsigned char FileBuffer[65536];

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
    Classes.resize(1);
    Classes[0].Samples.resize(1);
}

bool CFaceDB::GeometryValid() const {
    return SampleSize > 0 && SourceWidth > 0 && SourceHeight > 0 && SourceWidth <= MaxPictureSide &&
           SourceHeight <= MaxPictureSide && SourceSize == SourceWidth * SourceHeight && FullWidth > 0 &&
           FullHeight > 0 && FullWidth <= SourceWidth && FullHeight <= SourceHeight && ScaleShift >= 0 &&
           ScaleShift <= 3 && SampleSize == Width * Height &&
           Work1.size() >= static_cast<std::size_t>(SourceSize) &&
           Work2.size() >= static_cast<std::size_t>(FullWidth) * static_cast<std::size_t>(FullHeight);
}

bool CFaceDB::SetGeometry(int width, int height) {
    if (width <= 0 || height <= 0 || width > MaxPictureSide || height > MaxPictureSide ||
        !Reducible(width, height, ScaleShift))
        return false;
    FullWidth = SourceWidth = width;
    FullHeight = SourceHeight = height;
    Width = FullWidth >> ScaleShift;
    Height = FullHeight >> ScaleShift;
    SampleSize = Width * Height;
    SourceSize = SourceWidth * SourceHeight;
    if (Work1.size() < static_cast<std::size_t>(SourceSize)) Work1.resize(static_cast<std::size_t>(SourceSize));
    if (Work2.size() < static_cast<std::size_t>(SourceSize)) Work2.resize(static_cast<std::size_t>(SourceSize));
    return true;
}

std::string CFaceDB::SizeProblem(int width, int height, int* sort) const {
    const std::string size = SizeText(width, height);
    const char* hint = " (zarvik-cli import resizes pictures)";
    if (width > MaxPictureSide || height > MaxPictureSide) {
        *sort = SortTooLarge;
        return "is " + size + "; pictures of at most " + SizeText(MaxPictureSide, MaxPictureSide) + " are loaded" + hint;
    }
    *sort = SortOtherSize;
    if (!SizeFromFirst(ImageType)) {
        if (width == SourceWidth && height == SourceHeight) return "";
        // "faces_4 straight trunc" reads the end of the 32 x 30 files of "faces_4 straight".
        if (ImageType == KindFaces4StraightTrunc && width == 32 && height == 30) return "";
        const std::string reads = ImageType == KindFaces4StraightTrunc ? SizeText(32, 30) : SizeText(SourceWidth, SourceHeight);
        return "is " + size + "; kind \"" + DbKindNames[ImageType] + "\" reads " + reads + hint;
    }
    if (!Reducible(width, height, ScaleShift))
        return "is " + size + ", too small for the scale \"" + DbScaleNames[ScaleShift] + "\"";
    // No picture has given the size yet: this one may.
    if (SampleSize <= 0) return "";
    if (width == SourceWidth && height == SourceHeight) return "";
    return "is " + size + "; the database's pictures are " + SizeText(SourceWidth, SourceHeight) +
           ", the size of the first one read" + hint;
}

void CFaceDB::StoreBitmapSource(const unsigned char* rgb) {
    if (BitmapHook) BitmapHook(rgb, SourceWidth, SourceHeight);
    for (int i = 0; i < SourceSize; ++i) {
        const unsigned char red = rgb[3 * i];
        Work1[static_cast<std::size_t>(i)] = ImageType == KindWaveletSkelets ? ((red & 1) ? 128 : 0) : red;
    }
}

std::string CFaceDB::ReadSource(int dirFd, const char* name, bool takeGeometry, int* sort) {
    return IsBitmapKind(ImageType) ? ReadBitmapSource(dirFd, name, takeGeometry, sort)
                                   : ReadPgmSource(dirFd, name, takeGeometry, sort);
}

std::string CFaceDB::ReadBitmapSource(int dirFd, const char* name, bool takeGeometry, int* sort) {
    // Every bitmap of a database has the size of the first one; others are refused before
    // decoding, so that a huge or lying header never costs a large allocation. The first one
    // is decoded once: its pixels are read from the decoding that gave the geometry.
    *sort = SortUnreadable;
    BitmapFile file;
    int w = 0, h = 0;
    if (!file.Open(dirFd, name)) return "is not readable: it is not a Windows bitmap";
    if (!file.Info(w, h)) return "is not readable: it is not a Windows bitmap the loader reads";
    if (std::string why = SizeProblem(w, h, sort); !why.empty()) return why;
    if (!takeGeometry && !GeometryValid()) {
        *sort = SortUnreadable;
        return "is not readable: no picture has given the database's size";
    }
    *sort = SortUnreadable;
    const int headerWidth = w, headerHeight = h;
    unsigned char* rgb = file.LoadRgb(w, h);
    if (rgb == nullptr) return "is not readable: its pixels do not decode";
    // A header alone does not make a bitmap: the geometry comes from a file that loads.
    const bool fits = w == headerWidth && h == headerHeight && (!takeGeometry || SetGeometry(w, h));
    if (fits) StoreBitmapSource(rgb);
    FreePicture(rgb);
    return fits ? "" : "is not readable: its pixels do not decode";
}

std::string CFaceDB::ReadPgmSource(int dirFd, const char* name, bool takeGeometry, int* sort) {
    *sort = SortUnreadable;
    // Without waiting: a FIFO named like a picture is none, and never holds the loader.
    const FileHandle fd(::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Fd() < 0) return std::string("is not readable: ") + std::strerror(errno);
    struct stat st;
    if (::fstat(fd.Fd(), &st) != 0 || !S_ISREG(st.st_mode)) return "is not readable: it is not a regular file";
    const std::size_t fileSize = static_cast<std::size_t>(st.st_size);
    // A face picture and its header come in one read; the header of a larger file decides
    // how much more is worth reading.
    constexpr std::size_t firstPart = 65536;
    std::size_t have = std::min(fileSize, firstPart);
    if (FileBytes.size() < have) FileBytes.resize(have);
    long got = ReadUpTo(fd.Fd(), FileBytes.data(), have);
    if (got < 0) return std::string("is not readable: ") + std::strerror(errno);
    have = static_cast<std::size_t>(got);
    PgmHeader header;
    if (std::string why = ReadPgmHeader(FileBytes.data(), have, header); !why.empty()) return "is not readable: " + why;
    if (std::string why = SizeProblem(header.Width, header.Height, sort); !why.empty()) return why;
    *sort = SortUnreadable;
    if (have < fileSize) {
        // A binary raster has its length; plain numbers take at most a few bytes each.
        const std::size_t values = static_cast<std::size_t>(header.Width) * static_cast<std::size_t>(header.Height);
        const std::size_t needed = header.RasterAt + (header.Plain ? 8 * values + firstPart : header.BinaryRasterBytes());
        const std::size_t want = std::min(fileSize, needed);
        if (want > have) {
            if (FileBytes.size() < want) FileBytes.resize(want);
            got = ReadUpTo(fd.Fd(), FileBytes.data() + have, want - have);
            if (got < 0) return std::string("is not readable: ") + std::strerror(errno);
            have += static_cast<std::size_t>(got);
        }
    }
    if (takeGeometry && SampleSize <= 0 && !SetGeometry(header.Width, header.Height)) return "is not readable";
    if (std::string why = DecodePgmSource(FileBytes.data(), have, header); !why.empty()) {
        if (takeGeometry) SampleSize = -1;   // a header alone does not make a picture
        return "is not readable: " + why;
    }
    return "";
}

std::string CFaceDB::DecodePgmSource(const unsigned char* data, std::size_t size, const PgmHeader& header) {
    if (!GeometryValid()) return "no picture has given the database's size";
    // The faces_4 kinds brighten their 8-bit values by 8/5 themselves: that is their scaling.
    const PgmValues values = IsFaces4Kind(ImageType) ? PgmValues::AsStored : PgmValues::ScaledTo8Bits;
    const std::size_t pixels = static_cast<std::size_t>(header.Width) * static_cast<std::size_t>(header.Height);
    if (pixels == static_cast<std::size_t>(SourceSize)) return DecodePgmRaster(data, size, header, values, Work1.data());
    // A larger picture of the kind ("faces_4 straight trunc" reading a 32 x 30 file): its
    // source block is the end of the raster.
    if (pixels < static_cast<std::size_t>(SourceSize)) return "a PGM picture smaller than the database's";
    if (Decoded.size() < pixels) Decoded.resize(pixels);
    if (std::string why = DecodePgmRaster(data, size, header, values, Decoded.data()); !why.empty()) return why;
    std::memcpy(Work1.data(), Decoded.data() + pixels - static_cast<std::size_t>(SourceSize),
                static_cast<std::size_t>(SourceSize));
    return "";
}

std::string CFaceDB::LoadDatabase(const std::string& path) {
    const char* mask = KindMask(ImageType);
    if (mask == nullptr) return "";
    if (ScaleShift < 0 || ScaleShift > 3) return "";

    // The tree is listed first: what it holds decides the memory the load takes, checked
    // before anything of the loaded database changes. Directories and files are opened
    // relative to their parent's descriptor, so that no path is built or walked again per image.
    struct ClassFiles {
        std::string Name;
        std::vector<std::string> Files;
    };
    const FileHandle root(OpenDirectory(AT_FDCWD, path.c_str()));
    std::vector<Entry> classDirs, files;
    files.reserve(64);
    ListDirectory(root.Fd(), classDirs);
    std::vector<ClassFiles> listed;
    std::size_t fileCount = 0;
    for (const Entry& dirEntry : classDirs) {
        if (!dirEntry.IsDirectory || dirEntry.Name.empty() || dirEntry.Name[0] == '.') continue;
        const FileHandle classDir(OpenDirectory(root.Fd(), dirEntry.Name.c_str()));
        ListDirectory(classDir.Fd(), files);
        ClassFiles entry{dirEntry.Name, {}};
        for (const Entry& file : files)
            if (IsImageFile(file, mask) && (!Selects || Selects(dirEntry.Name, file.Name))) entry.Files.push_back(file.Name);
        // A directory without a file of the mask can give no class.
        if (entry.Files.empty()) continue;
        fileCount += entry.Files.size();
        listed.push_back(std::move(entry));
    }

    // The geometry: the kind's, or that of the first picture that reads.
    const int before[] = {Width, Height, FullWidth, FullHeight, SourceWidth, SourceHeight, SampleSize, SourceSize};
    auto restoreGeometry = [&] {
        Width = before[0], Height = before[1], FullWidth = before[2], FullHeight = before[3];
        SourceWidth = before[4], SourceHeight = before[5], SampleSize = before[6], SourceSize = before[7];
    };
    if (SizeFromFirst(ImageType)) {
        SampleSize = -1;
        int sort = 0;
        bool found = false;
        for (std::size_t c = 0; c < listed.size() && !found; ++c) {
            const FileHandle classDir(OpenDirectory(root.Fd(), listed[c].Name.c_str()));
            for (std::size_t f = 0; f < listed[c].Files.size() && !found; ++f)
                found = ReadSource(classDir.Fd(), listed[c].Files[f].c_str(), true, &sort).empty();
        }
    } else {
        if (ImageType == KindOrlFaces) { FullWidth = 92; FullHeight = 112; }
        else if (ImageType == KindFaces4Straight) { FullWidth = 32; FullHeight = 30; }
        else { FullWidth = 16; FullHeight = 15; }
        SetGeometry(FullWidth, FullHeight);
    }

    const bool geometry = GeometryValid();
    const std::uint64_t copies = MirrorImages ? 2 : 1;
    const std::uint64_t images = static_cast<std::uint64_t>(fileCount) * copies;
    const std::uint64_t pixelBytes = geometry ? images * static_cast<std::uint64_t>(SampleSize) : 0;
    const std::uint64_t recordBytes = images * (sizeof(SampleRecord) + sizeof(TrainingPair) + sizeof(unsigned char*)) +
                                      static_cast<std::uint64_t>(listed.size()) * sizeof(ClassRecord);
    const std::string what = "its " + std::to_string(fileCount) + " pictures" +
                             (MirrorImages ? " and their mirrored copies" : "") +
                             (geometry ? " of " + SizeText(Width, Height) : "");
    if (std::string why = MemoryShortage(pixelBytes + recordBytes, what, RawImages->BytesHeld()); !why.empty()) {
        restoreGeometry();
        return why;
    }

    ClassCount = 0;
    ImageCount = 0;
    NotLoaded = LoadRefusals{};
    // Images are stored one after another as they are read (a mirrored copy right after its
    // original); the table is laid over them at the end.
    const std::size_t n = geometry ? static_cast<std::size_t>(SampleSize) : 0;
    unsigned char* next = RawImages->ReserveInOrder(geometry ? static_cast<std::size_t>(images) : 0, static_cast<int>(n));
    Classes.clear();
    Classes.resize(listed.size() + 1);
    std::string statusText;   // one text's storage for every image
    for (const ClassFiles& entry : listed) {
        const FileHandle classDir(OpenDirectory(root.Fd(), entry.Name.c_str()));
        ClassRecord& cls = Classes[static_cast<std::size_t>(ClassCount)];
        cls = ClassRecord{};
        CopyName(cls.Name, entry.Name.data(), entry.Name.size());
        cls.Samples.assign(entry.Files.size() * copies, SampleRecord{});
        for (const std::string& fileName : entry.Files) {
            SampleRecord& rec = cls.Samples[static_cast<std::size_t>(cls.SampleCount)];
            CopyName(rec.Name, fileName.data(), fileName.size());
            int sort = SortUnreadable;
            std::string why = geometry ? ReadSource(classDir.Fd(), fileName.c_str(), false, &sort)
                                       : ReadSource(classDir.Fd(), fileName.c_str(), true, &sort);
            // Without a geometry nothing is stored: a picture that reads now did not before.
            if (why.empty() && (!geometry || FinishImage(next) != 0)) {
                if (!geometry) SampleSize = -1;
                sort = SortUnreadable;
                why = "is not readable";
            }
            if (!why.empty()) {
                (sort == SortOtherSize ? NotLoaded.OtherSize : sort == SortTooLarge ? NotLoaded.TooLarge
                                                                                     : NotLoaded.Unreadable)++;
                NotLoaded.Texts.push_back(entry.Name + "/" + fileName + " " + why);
                continue;   // the record is reused
            }
            rec.Mirrored = 0;
            cls.SampleCount++;
            if (StatusHook) {   // the text is put together only for a listener
                statusText.assign(entry.Name).append(" - ").append(fileName);
                StatusHook(statusText);
            }
            unsigned char* original = next;
            next += n;
            if (MirrorImages) {
                SampleRecord& mirror = cls.Samples[static_cast<std::size_t>(cls.SampleCount)];
                static constexpr char suffix[] = " mirrored";
                CopyName(mirror.Name, rec.Name, std::strlen(rec.Name), suffix, sizeof suffix - 1);
                mirror.Mirrored = 1;
                std::memcpy(next, original, n);
                for (int y = 0; y < Height; ++y) std::reverse(next + y * Width, next + (y + 1) * Width);
                next += n;
                cls.SampleCount++;
            }
        }
        cls.Negative = 0;
        ImageCount += cls.SampleCount;
        if (cls.SampleCount > 0) ClassCount++;
    }
    if (!geometry) SampleSize = -1;

    std::vector<int> rows(static_cast<std::size_t>(ClassCount));
    for (int c = 0; c < ClassCount; ++c) rows[static_cast<std::size_t>(c)] = Classes[static_cast<std::size_t>(c)].SampleCount;
    RawImages->ShapeInOrder(rows);
    // The record after the last class is free for an outside image.
    Classes.resize(static_cast<std::size_t>(ClassCount) + 1);
    Classes.back() = ClassRecord{};
    Classes.back().Samples.resize(1);
    TrainingOrder.assign(static_cast<std::size_t>(ImageCount), TrainingPair{});
    ResetTrainingOrder();
    return "";
}

std::string LoadStatusText(const CFaceDB& db) {
    std::string text = std::to_string(db.ClassCount) + " faces";
    auto count = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::vector<std::string> parts;
    const LoadRefusals& left = db.NotLoaded;
    if (left.OtherSize > 0) parts.push_back(count(left.OtherSize, "picture", "pictures") + " of another size");
    if (left.TooLarge > 0)
        parts.push_back(count(left.TooLarge, "picture", "pictures") + " larger than " +
                        SizeText(MaxPictureSide, MaxPictureSide));
    if (left.Unreadable > 0) parts.push_back(count(left.Unreadable, "unreadable file", "unreadable files"));
    if (parts.empty()) return text;
    text += "; ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += i + 1 == parts.size() ? " and " : ", ";
        text += parts[i];
    }
    return text + " not loaded";
}

std::string NotLoadedNote(const CFaceDB& db) {
    if (db.NotLoaded.Texts.empty()) return "";
    const std::string status = LoadStatusText(db);
    return status.substr(status.find(';')) + ", the first: " + db.NotLoaded.Texts.front();
}

int CFaceDB::ReadFaceImage(const std::string& path, unsigned char* dest) {
    if (!GeometryValid()) return -1;
    int sort = 0;
    return ReadSource(AT_FDCWD, path.c_str(), false, &sort).empty() ? FinishImage(dest) : -1;
}

std::string CFaceDB::ReadOutsideImage(const std::string& path, unsigned char* dest) {
    if (!GeometryValid() || KindMask(ImageType) == nullptr) return "no face database is loaded";
    // Opened without waiting, so that a FIFO cannot hold the program; only a regular file is
    // read (a device would give endless bytes), and a file system that does not answer is
    // given up on. A face picture is a few tens of kilobytes, a large one a few megabytes (a
    // plain PGM of the largest size holds some 7 MB); a bitmap with a large gap or palette may
    // be more, but never this much.
    constexpr std::size_t largest = 32 << 20;
    SmallFile file = ReadSmallFileWithin(path, largest, OutsideImageWait);
    if (file.TooLarge) return "it is larger than any face picture";
    if (!file.Error.empty()) return file.Error;
    const std::vector<unsigned char>& bytes = file.Bytes;
    const std::string size = SizeText(SourceWidth, SourceHeight);

    if (IsBitmapKind(ImageType)) {
        int w = 0, h = 0;
        if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') return "it is not a Windows bitmap";
        if (!BmpSize(bytes.data(), bytes.size(), w, h)) return "it is not a readable Windows bitmap";
        if (w != SourceWidth || h != SourceHeight)
            return "it is a bitmap of " + SizeText(w, h) + ", the database's are " + size;
        unsigned char* rgb = DecodeBmpRgb(bytes.data(), bytes.size(), w, h);
        if (rgb == nullptr || w != SourceWidth || h != SourceHeight) {
            if (rgb != nullptr) FreePicture(rgb);
            return "it is not a readable Windows bitmap";
        }
        StoreBitmapSource(rgb);
        FreePicture(rgb);
    } else {
        PgmHeader header;
        if (std::string why = ReadPgmHeader(bytes.data(), bytes.size(), header); !why.empty()) return "it is " + why;
        int sort = 0;
        if (!SizeProblem(header.Width, header.Height, &sort).empty())
            return "it is a picture of " + SizeText(header.Width, header.Height) + ", the database's are " + size;
        if (std::string why = DecodePgmSource(bytes.data(), bytes.size(), header); !why.empty()) return "it is " + why;
    }
    return FinishImage(dest) == 0 ? "" : "it does not fit the database's images";
}

int CFaceDB::FinishImage(unsigned char* dest) {
    if (!GeometryValid()) return -1;
    unsigned char* const work1 = Work1.data();
    if (ImageType >= KindFaces4Straight && ImageType <= KindFaces4Trunc)
        for (int i = 0; i < SourceSize; ++i) work1[i] = static_cast<unsigned char>((8 * work1[i]) / 5);

    if (ImageType == KindFaces4StraightTrunc) {
        const int left = (SourceWidth - FullWidth) >> 1;
        const int top = (SourceHeight - FullHeight) >> 1;
        if (left < 0 || top < 0) return -1;
        for (int y = 0; y < FullHeight; ++y)
            std::memcpy(Work2.data() + y * FullWidth, work1 + (y + top) * SourceWidth + left,
                        static_cast<std::size_t>(FullWidth));
        std::memcpy(work1, Work2.data(), static_cast<std::size_t>(FullWidth * FullHeight));
    }

    if (ScaleShift == 0) {
        if (SampleSize > SourceSize) return -1;
        std::memcpy(dest, work1, static_cast<std::size_t>(SampleSize));
        return 0;
    }
    // dest(i, j) = floor(mean of the 2^s x 2^s source block at (i*2^s, j*2^s)); the blocks
    // lie inside the source.
    if (Width < 0 || Height < 0 || (Width << ScaleShift) > FullWidth || (Height << ScaleShift) > FullHeight)
        return -1;
    switch (ScaleShift) {
        case 1: BlockMeans<1>(work1, FullWidth, Width, Height, dest); break;
        case 2: BlockMeans<2>(work1, FullWidth, Width, Height, dest); break;
        default: BlockMeans<3>(work1, FullWidth, Width, Height, dest); break;
    }
    return 0;
}

void CFaceDB::SetShape(const std::vector<int>& sampleCounts) {
    ClassCount = static_cast<int>(sampleCounts.size());
    ImageCount = 0;
    Classes.assign(sampleCounts.size() + 1, ClassRecord{});
    for (std::size_t c = 0; c < sampleCounts.size(); ++c) {
        const int n = std::max(sampleCounts[c], 0);
        Classes[c].SampleCount = n;
        Classes[c].Samples.resize(static_cast<std::size_t>(n));
        ImageCount += n;
    }
    Classes.back().Samples.resize(1);
    TrainingOrder.assign(static_cast<std::size_t>(ImageCount), TrainingPair{});
    ResetTrainingOrder();
}

void CFaceDB::ResetTrainingOrder() {
    if (TrainingOrder.size() < static_cast<std::size_t>(ImageCount > 0 ? ImageCount : 0))
        TrainingOrder.resize(static_cast<std::size_t>(ImageCount));
    std::size_t k = 0;
    for (int c = 0; c < ClassCount; ++c)
        for (int s = 0; s < Classes[static_cast<std::size_t>(c)].SampleCount && k < TrainingOrder.size(); ++s)
            TrainingOrder[k++] = {c, s};
}

void CFaceDB::ShuffleTrainingOrder() {
    const int n = std::min(ImageCount, static_cast<int>(TrainingOrder.size()));
    for (int i = 0; i < n; ++i) {
        const int r = RandomIndex(ImageCount);
        if (r < n) std::swap(TrainingOrder[static_cast<std::size_t>(i)], TrainingOrder[static_cast<std::size_t>(r)]);
    }
}
