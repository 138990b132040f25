// libtrelvane.so: face normalization (see trelvane.h for the parameters).
#include "trelvane/trelvane.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <stb_image.h>
#include <stb_image_write.h>

#include "facedb/normalization.h"
#include "facedb/output_file.h"

#define TRELVANE_EXPORT __attribute__((visibility("default")))

namespace {

constexpr long MaxFileBytes = 256L << 20;   // larger files are refused unread
constexpr long MaxPixels = 40L << 20;       // decoded pictures above this are refused
constexpr long long MaxGreyPixels = 1LL << 27;   // the in-memory entry point's limit (128 Mi)
constexpr int MinSide = 8;                   // a picture smaller than this holds no face
constexpr int MaxOutputSide = 2048;
constexpr double DetectShortSide = 360.0;    // pictures are enlarged to this for the face search
constexpr double DetectLongSide = 1600.0;    // and shrunk to this
constexpr double Padding = 0.15;             // border added around the face search picture
constexpr double MinFaceSide = 24.0;         // the smallest face looked for, in source pixels
// The eye search works on the face turned upright and enlarged or shrunk so that its box is
// WorkFaceWidth pixels wide, with WorkMargin of the box added on every side: the eyes of any
// face found are then about 70 pixels wide, well above the eye detector's 20-pixel window, and
// as wide as in the ORL faces enlarged to DetectShortSide, where the eye detector does well.
constexpr double WorkFaceWidth = 360.0;
constexpr double WorkMargin = 0.5;
// The eye search picture is equalized by the face box and this share of it on every side, each
// grey value counted at most ClipShare times the mean count: a face on a plain background
// keeps its own contrast (equalized by the whole picture it went black and white, and the eyes
// were found in 76 of 400 ORL faces pasted unturned and unscaled into 200 x 200 grey pictures;
// so equalized, in 396).
constexpr double EqualizeMargin = 0.15;
constexpr double ClipShare = 6.0;
// Faces are looked for upright and turned by these angles (degrees); eyes not found in the face
// as found are looked for turned by EyeTilt either way. The detectors are trained on upright
// faces: of 400 ORL faces pasted into grey pictures turned by up to 10 degrees (and scaled by
// 0.7 to 1.3), 30 kept a fallback with no turns, 7 with turns of 8 degrees.
constexpr double FaceAngles[] = {0.0, 8.0, -8.0, 16.0, -16.0};
constexpr double ContainingFace = 1.6;
constexpr double EyeTilt = 8.0;
// Where this face detector's boxes (as found again in the eye search picture) hold the eyes,
// as shares of the box: the medians over the 388 faces of ORL (as BMP) whose eyes were found
// upright. Eye row 0.390 of the height below the top (quartiles 0.383, 0.397), eye distance
// 0.392 of the width (0.366, 0.415); their middle lies at 0.489 of the width (0.479, 0.500),
// taken as the box's middle. With them the fallback eyes of those faces lie 2.7 output pixels
// (median; 4.0 at the upper quartile) from the eyes found, against 7.7 with 0.32 and 0.4.
constexpr double DetectorEyeRow = 0.390;
constexpr double DetectorEyeDistance = 0.392;
// A pair of eyes whose either eye lies farther than this share of the face box's width from
// where the box puts it (DetectorEyeRow, DetectorEyeDistance) is taken for something else: an
// eyebrow, a rim of the glasses, a nostril. Of the ORL faces whose pair agrees with the eyes
// found in four turned and scaled copies, 99 % lie within 0.17 and all within 0.22; the pairs
// farther out were wrong (hand-checked: s34/4, s27/5 and others, off by 12 to 23 pixels of 40).
constexpr double EyeReach = 0.2;

std::mutex Lock;
float Params[NormParamCount] = {DefaultNormParams[0],  DefaultNormParams[1],  DefaultNormParams[2],
                                DefaultNormParams[3],  DefaultNormParams[4],  DefaultNormParams[5],
                                DefaultNormParams[6],  DefaultNormParams[7],  DefaultNormParams[8],
                                DefaultNormParams[9],  DefaultNormParams[10], DefaultNormParams[11],
                                DefaultNormParams[12], DefaultNormParams[13]};

// One set of detectors. A cascade keeps working buffers of its own while it searches, so a set
// serves one search at a time: the file entry points share TheDetectors under Lock, and the
// in-memory entry point takes a set of the pool for each call, so that calls run at once.
struct Detectors {
    bool Tried = false;
    bool Ready = false;
    cv::CascadeClassifier Face;
    std::vector<cv::CascadeClassifier> Eyes;   // tried in order until a pair is found
};
Detectors TheDetectors;

std::vector<std::string> CascadeDirs() {
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("TRELVANE_CASCADE_DIR"); env != nullptr && *env != 0) dirs.push_back(env);
#ifdef TRELVANE_CASCADE_DIR
    dirs.push_back(TRELVANE_CASCADE_DIR);
#endif
    for (const char* dir : {"/usr/share/opencv4/haarcascades", "/usr/share/opencv/haarcascades",
                            "/usr/local/share/opencv4/haarcascades"})
        dirs.push_back(dir);
    return dirs;
}

bool LoadCascade(cv::CascadeClassifier& cascade, const char* fileName) {
    for (const std::string& dir : CascadeDirs()) {
        const std::string path = dir + "/" + fileName;
        if (::access(path.c_str(), R_OK) != 0) continue;
        try {
            if (cascade.load(path)) return true;
        } catch (const cv::Exception&) {
        }
    }
    return false;
}

// Loads the cascades into d once; whether they are there.
bool LoadDetectors(Detectors& d) {
    if (d.Tried) return d.Ready;
    d.Tried = true;
    // One thread: the detections come out in one order on every run. Set once, before the
    // first search: sets of the pool may be loaded on several threads at once.
    static std::once_flag oneThread;
    std::call_once(oneThread, [] { cv::setNumThreads(1); });
    if (!LoadCascade(d.Face, "haarcascade_frontalface_alt2.xml") &&
        !LoadCascade(d.Face, "haarcascade_frontalface_default.xml"))
        return false;
    for (const char* name : {"haarcascade_eye.xml", "haarcascade_eye_tree_eyeglasses.xml"}) {
        cv::CascadeClassifier eye;
        if (LoadCascade(eye, name)) d.Eyes.push_back(eye);
    }
    d.Ready = !d.Eyes.empty();
    return d.Ready;
}

// Requires: Lock held.
bool DetectorsReady() { return LoadDetectors(TheDetectors); }

// The idle sets of the in-memory entry point; a call takes one (or loads a new one when all are
// busy) and gives it back, so there are never more sets than calls that ran at once.
std::mutex PoolLock;
std::vector<std::unique_ptr<Detectors>> Pool;

class PooledDetectors {
public:
    PooledDetectors() {
        {
            std::lock_guard<std::mutex> guard(PoolLock);
            if (!Pool.empty()) {
                set_ = std::move(Pool.back());
                Pool.pop_back();
                return;
            }
        }
        set_ = std::make_unique<Detectors>();
        LoadDetectors(*set_);
    }
    PooledDetectors(const PooledDetectors&) = delete;
    PooledDetectors& operator=(const PooledDetectors&) = delete;
    ~PooledDetectors() {
        // A set whose cascades are missing is dropped: the next call looks for them again.
        if (!set_->Ready) return;
        std::lock_guard<std::mutex> guard(PoolLock);
        Pool.push_back(std::move(set_));
    }
    bool Ready() const { return set_->Ready; }
    Detectors& Set() { return *set_; }

private:
    std::unique_ptr<Detectors> set_;
};

int Truncated(float value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::clamp(value, -1.0e9f, 1.0e9f));
}

bool ParamsDescribeOutput(const float* p) {
    for (int i = 0; i < NormParamCount; ++i)
        if (!std::isfinite(p[i])) return false;
    const int width = Truncated(p[10]), height = Truncated(p[11]);
    if (width < MinSide || height < MinSide || width > MaxOutputSide || height > MaxOutputSide) return false;
    if (!(p[9] > 0.0f) || p[9] > 4.0f * static_cast<float>(width)) return false;
    if (Truncated(p[0]) == 1 && !(p[3] > 0.0f)) return false;
    return true;
}

// Reads a regular file of at most MaxFileBytes; false for anything else (a pipe never
// blocks: it is opened without waiting and refused).
bool ReadFile(const char* path, std::vector<unsigned char>& bytes) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 && info.st_size <= MaxFileBytes;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        bytes.resize(done);
        ok = done > 0;
    }
    ::close(fd);
    return ok;
}

// A BMP whose uncompressed raster is shorter than its header promises is truncated; the
// decoder would fill the missing rows with black and a half picture would be normalized.
bool TruncatedBmp(const std::vector<unsigned char>& bytes) {
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') return false;
    if (bytes.size() < 34) return true;
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    };
    const std::uint32_t compression = u32(30);
    if (compression != 0 && compression != 3) return false;   // left to the decoder
    const long long width = static_cast<std::int32_t>(u32(18)), height = static_cast<std::int32_t>(u32(22));
    const long long bits = bytes[28] | bytes[29] << 8;
    const long long stride = (std::llabs(width) * bits + 31) / 32 * 4;
    return static_cast<long long>(bytes.size()) < static_cast<long long>(u32(10)) + stride * std::llabs(height);
}

// The picture as 8-bit grey; an empty matrix when it cannot be read.
cv::Mat LoadGrey(const char* path) {
    std::vector<unsigned char> bytes;
    if (!ReadFile(path, bytes) || bytes.size() > static_cast<std::size_t>(INT32_MAX) || TruncatedBmp(bytes)) return {};
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, n = 0;
    if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &n)) return {};
    // A BMP whose rows run top-down gives its height negative here (the decoder turns it).
    if (h < 0 && h != INT32_MIN) h = -h;
    if (w < MinSide || h < MinSide || static_cast<long>(w) * h > MaxPixels) return {};
    unsigned char* pixels = stbi_load_from_memory(bytes.data(), length, &w, &h, &n, 1);
    if (pixels == nullptr) return {};
    cv::Mat grey(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y) std::memcpy(grey.ptr(y), pixels + static_cast<std::size_t>(y) * w, w);
    stbi_image_free(pixels);
    return grey;
}

void ApplyGamma(cv::Mat& grey, float gamma) {
    if (!(gamma > 0.0f) || gamma == 1.0f) return;
    cv::Mat table(1, 256, CV_8U);
    for (int v = 0; v < 256; ++v)
        table.at<unsigned char>(v) = cv::saturate_cast<unsigned char>(255.0 * std::pow(v / 255.0, gamma));
    cv::LUT(grey, table, grey);
}

// Affine maps of points in pixel-edge coordinates (the top left corner of the picture is 0, 0;
// pixel (i, j) covers i..i+1 and j..j+1).
using Affine = cv::Matx33d;

Affine Shift(double dx, double dy) { return {1, 0, dx, 0, 1, dy, 0, 0, 1}; }
Affine Scaling(double sx, double sy) { return {sx, 0, 0, 0, sy, 0, 0, 0, 1}; }
// A turn by degrees counter-clockwise as the picture is seen (y grows downwards), as
// cv::getRotationMatrix2D turns.
Affine Turn(double degrees) {
    const double a = degrees * CV_PI / 180.0, c = std::cos(a), s = std::sin(a);
    return {c, s, 0, -s, c, 0, 0, 0, 1};
}
cv::Point2d Apply(const Affine& m, cv::Point2d p) {
    return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2), m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2)};
}
// The same map as cv::warpAffine takes it: in pixel-centre coordinates.
cv::Mat WarpMatrix(const Affine& m) {
    const Affine c = Shift(-0.5, -0.5) * m * Shift(0.5, 0.5);
    return (cv::Mat_<double>(2, 3) << c(0, 0), c(0, 1), c(0, 2), c(1, 0), c(1, 1), c(1, 2));
}

// Histogram equalization of the whole image by the histogram of one region of it, each grey
// value counted at most ClipShare times the mean count (the rest spread over all values): a
// face pasted on a plain background keeps the contrast of its own grey values, where
// equalizing by the whole picture spends most of the range on the background. The mapping is
// cv::equalizeHist's on the clipped counts: v -> 255 (cdf(v) - n0) / (n - n0), n0 the count
// of the darkest value.
void EqualizeOn(cv::Mat& image, const cv::Rect& region) {
    const cv::Rect inside = region & cv::Rect(0, 0, image.cols, image.rows);
    if (inside.empty()) return;
    long long histogram[256] = {};
    const cv::Mat part = image(inside);
    for (int y = 0; y < part.rows; ++y)
        for (int x = 0; x < part.cols; ++x) ++histogram[part.at<unsigned char>(y, x)];
    const long long total = static_cast<long long>(inside.area());
    const long long limit = std::max<long long>(1, static_cast<long long>(ClipShare * static_cast<double>(total) / 256.0));
    long long excess = 0;
    for (long long& count : histogram)
        if (count > limit) {
            excess += count - limit;
            count = limit;
        }
    for (int v = 0; v < 256; ++v) histogram[v] += excess / 256 + (v < excess % 256 ? 1 : 0);
    int first = 0;
    while (histogram[first] == 0) ++first;
    const long long rest = total - histogram[first];
    if (rest == 0) return;   // a region of one pixel
    cv::Mat table(1, 256, CV_8U, cv::Scalar(0));
    long long sum = 0;
    for (int v = first + 1; v < 256; ++v) {
        sum += histogram[v];
        table.at<unsigned char>(v) = cv::saturate_cast<unsigned char>(255.0 * static_cast<double>(sum) / rest);
    }
    cv::LUT(image, table, image);
}

// The picture the face detector sees: enlarged or shrunk to a working size, equalized, with a
// replicated border so that a face touching the edge is still found.
struct DetectionPicture {
    cv::Mat Image;
    double Scale = 1.0;   // detection pixels per source pixel
    int Pad = 0;
};

DetectionPicture MakeDetectionPicture(const cv::Mat& grey) {
    DetectionPicture d;
    const double shortSide = std::min(grey.cols, grey.rows), longSide = std::max(grey.cols, grey.rows);
    d.Scale = shortSide < DetectShortSide ? DetectShortSide / shortSide : 1.0;
    if (longSide * d.Scale > DetectLongSide) d.Scale = DetectLongSide / longSide;
    cv::Mat sized;
    const cv::Size size(std::max(1, static_cast<int>(std::lround(grey.cols * d.Scale))),
                        std::max(1, static_cast<int>(std::lround(grey.rows * d.Scale))));
    cv::resize(grey, sized, size, 0, 0, d.Scale > 1.0 ? cv::INTER_CUBIC : cv::INTER_AREA);
    d.Scale = static_cast<double>(size.width) / grey.cols;
    cv::equalizeHist(sized, sized);
    d.Pad = static_cast<int>(std::lround(Padding * std::min(size.width, size.height)));
    cv::copyMakeBorder(sized, d.Image, d.Pad, d.Pad, d.Pad, d.Pad, cv::BORDER_REPLICATE);
    return d;
}

struct Candidate {
    cv::Rect Box;
    int Votes = 0;
    double Cx() const { return Box.x + Box.width / 2.0; }
    double Cy() const { return Box.y + Box.height / 2.0; }
};

std::vector<Candidate> Detect(cv::CascadeClassifier& cascade, const cv::Mat& image, cv::Size minSize,
                              cv::Size maxSize, double step) {
    std::vector<cv::Rect> boxes;
    std::vector<int> votes;
    cascade.detectMultiScale(image, boxes, votes, step, 3, 0, minSize, maxSize);
    std::vector<Candidate> found;
    for (std::size_t i = 0; i < boxes.size(); ++i) found.push_back({boxes[i], i < votes.size() ? votes[i] : 0});
    // A fixed order whatever order the detector reported them in.
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return std::tie(a.Box.y, a.Box.x, a.Box.width, a.Box.height) <
               std::tie(b.Box.y, b.Box.x, b.Box.width, b.Box.height);
    });
    return found;
}

// A face as found in the source: its box's centre and size (source pixels), and the turn that
// makes it upright (the box is upright in the picture turned by Angle about its centre).
struct FaceFind {
    cv::Point2d Centre;
    double Width = 0.0, Height = 0.0, Angle = 0.0;
};

// The face of the picture; false when there is none. Faces are looked for from MinFaceSide
// source pixels up (or the detector's own 20-pixel window, in a picture shrunk for the search)
// to the picture's short side, upright and turned by each of FaceAngles. The face is the
// largest box of the first angle that gives one, unless a box at least ContainingFace times as
// wide, found at any angle, holds its centre: a turned face missed upright often leaves a small
// face-like patch of itself (eyes and nose) found upright, and the face itself found turned.
bool FindFace(Detectors& detectors, const cv::Mat& grey, FaceFind& face) {
    const DetectionPicture d = MakeDetectionPicture(grey);
    const int shortSide = std::min(d.Image.cols, d.Image.rows);
    const int minSide = std::min(shortSide, std::max(20, static_cast<int>(std::lround(MinFaceSide * d.Scale))));
    const cv::Point2d middle(d.Image.cols / 2.0, d.Image.rows / 2.0);
    // Detection picture -> source.
    const Affine toSource = Scaling(1.0 / d.Scale, 1.0 / d.Scale) * Shift(-d.Pad, -d.Pad);
    std::vector<FaceFind> found;   // in the order of FaceAngles, the largest of each angle first
    // Once a turn has given a face, a box of a later turn takes its place only when at least
    // ContainingFace times as wide (the face found only grows), so later turns look for boxes no
    // narrower than that first face: the narrower ones could never be taken, and leaving them
    // out spares most of the search (ORL as BMP, and ORL pasted turned and scaled: the same
    // outputs, the face search in a quarter of the time). A later turn that can hold no such box
    // is not searched at all.
    int narrowest = minSide;
    for (const double angle : FaceAngles) {
        if (!found.empty() && ContainingFace * narrowest > shortSide) break;
        // The picture turned by angle about its middle; upright, the picture itself.
        const Affine turn = Shift(middle.x, middle.y) * Turn(angle) * Shift(-middle.x, -middle.y);
        cv::Mat turned;   // a picture of its own: a warp into the picture it reads would spoil both
        if (angle == 0.0)
            turned = d.Image;
        else
            cv::warpAffine(d.Image, turned, WarpMatrix(turn), d.Image.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        std::vector<Candidate> boxes =
            Detect(detectors.Face, turned, cv::Size(narrowest, narrowest), cv::Size(shortSide, shortSide), 1.1);
        std::stable_sort(boxes.begin(), boxes.end(),
                         [](const Candidate& x, const Candidate& y) { return x.Box.area() > y.Box.area(); });
        if (found.empty() && !boxes.empty()) narrowest = std::max(minSide, boxes.front().Box.width);
        for (const Candidate& c : boxes)
            found.push_back({Apply(toSource * turn.inv(), {c.Cx(), c.Cy()}), c.Box.width / d.Scale,
                             c.Box.height / d.Scale, angle});
    }
    if (found.empty()) return false;
    face = found.front();
    for (bool changed = true; changed;) {
        changed = false;
        for (const FaceFind& other : found)
            if (other.Width >= ContainingFace * face.Width &&
                std::hypot(other.Centre.x - face.Centre.x, other.Centre.y - face.Centre.y) < 0.5 * other.Width) {
                face = other;
                changed = true;
                break;
            }
    }
    return true;
}

// The picture the eye detector sees: the face with a margin, turned upright and sized so that
// its box is WorkFaceWidth pixels wide whatever the face's size in the source, equalized by the
// face and its surroundings.
struct WorkPicture {
    cv::Mat Image;
    cv::Rect Box;        // the face box in the work picture
    Affine ToSource;     // work picture -> source
};

// Requires: face.Width and face.Height above 0.
WorkPicture MakeWorkPicture(const cv::Mat& grey, const FaceFind& face, double angle) {
    WorkPicture w;
    const double scale = WorkFaceWidth / face.Width;
    const cv::Size size(static_cast<int>(std::lround(face.Width * (1.0 + 2.0 * WorkMargin) * scale)),
                        static_cast<int>(std::lround(face.Height * (1.0 + 2.0 * WorkMargin) * scale)));
    // Source -> work: the face's centre to the work picture's middle, turned and scaled.
    Affine toWork = Shift(size.width / 2.0, size.height / 2.0) * Turn(angle) * Scaling(scale, scale) *
                    Shift(-face.Centre.x, -face.Centre.y);
    // A face shrunk for the search is first shrunk by area (the turn alone would alias): a
    // piece of the source around it, as much as the work picture can show.
    cv::Mat shrunkPiece;
    Affine sourceToPiece = Affine::eye();
    // The turn reaches no farther from the face's centre than the work picture's half diagonal.
    const double reach = 0.5 * std::hypot(size.width, size.height) / scale + 2.0;
    const int x0 = static_cast<int>(std::floor(face.Centre.x - reach)), y0 = static_cast<int>(std::floor(face.Centre.y - reach));
    const int x1 = static_cast<int>(std::ceil(face.Centre.x + reach)), y1 = static_cast<int>(std::ceil(face.Centre.y + reach));
    const cv::Rect inside = cv::Rect(x0, y0, x1 - x0, y1 - y0) & cv::Rect(0, 0, grey.cols, grey.rows);
    if (scale < 1.0 && !inside.empty()) {
        const cv::Size shrunk(std::max(1, static_cast<int>(std::lround(inside.width * scale))),
                              std::max(1, static_cast<int>(std::lround(inside.height * scale))));
        cv::resize(grey(inside), shrunkPiece, shrunk, 0, 0, cv::INTER_AREA);
        sourceToPiece = Scaling(static_cast<double>(shrunk.width) / inside.width,
                                static_cast<double>(shrunk.height) / inside.height) *
                        Shift(-inside.x, -inside.y);
    }
    cv::warpAffine(shrunkPiece.empty() ? grey : shrunkPiece, w.Image, WarpMatrix(toWork * sourceToPiece.inv()), size,
                   scale > 1.0 ? cv::INTER_CUBIC : cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    w.ToSource = toWork.inv();
    w.Box = cv::Rect(static_cast<int>(std::lround(size.width / 2.0 - WorkFaceWidth / 2.0)),
                     static_cast<int>(std::lround(size.height / 2.0 - face.Height * scale / 2.0)),
                     static_cast<int>(std::lround(WorkFaceWidth)), static_cast<int>(std::lround(face.Height * scale)));
    const cv::Rect around(static_cast<int>(w.Box.x - EqualizeMargin * w.Box.width),
                          static_cast<int>(w.Box.y - EqualizeMargin * w.Box.height),
                          static_cast<int>(w.Box.width * (1.0 + 2.0 * EqualizeMargin)),
                          static_cast<int>(w.Box.height * (1.0 + 2.0 * EqualizeMargin)));
    EqualizeOn(w.Image, around);
    return w;
}

// The face box found again in the work picture, where it is WorkFaceWidth wide: the box the
// detector gives there (the one overlapping the first find most) keeps the eye band and the
// fallback at one scale whatever the face's size in the source. Without one, the first find.
cv::Rect RefineFace(Detectors& detectors, const WorkPicture& work) {
    const cv::Rect first = work.Box;
    const int minFace = static_cast<int>(0.6 * first.width), maxFace = std::min(work.Image.cols, work.Image.rows);
    if (minFace < 20 || maxFace <= minFace) return first;
    const std::vector<Candidate> faces =
        Detect(detectors.Face, work.Image, cv::Size(minFace, minFace), cv::Size(maxFace, maxFace), 1.05);
    cv::Rect best = first;
    double bestOverlap = 0.3;   // less than this is another face, or no face
    for (const Candidate& c : faces) {
        const double overlap =
            static_cast<double>((c.Box & first).area()) / static_cast<double>((c.Box | first).area());
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = c.Box;
        }
    }
    return best;
}

// The best pair of eyes inside the band of a face box (work coordinates) and its score; a
// score below 0 when no candidates form a plausible pair: one on each side of the box's
// middle, apart by 25 to 65 % of its width, their line within about 15 degrees of level, and
// each eye within reach (a share of the box's width) of nearLeft and nearRight.
double FindEyePair(Detectors& detectors, const cv::Mat& image, const cv::Rect& face, double band,
                   cv::Point2d nearLeft, cv::Point2d nearRight, double reach, cv::Point2d& left, cv::Point2d& right) {
    const cv::Rect region = cv::Rect(face.x, face.y, face.width,
                                     std::max(1, static_cast<int>(face.height * std::clamp(band, 0.2, 1.0)))) &
                            cv::Rect(0, 0, image.cols, image.rows);
    if (region.width < 16 || region.height < 8) return -1.0;
    const cv::Mat roi = image(region);
    const int minEye = std::max(8, face.width / 10), maxEye = std::max(minEye + 1, face.width * 2 / 5);
    const double middle = face.width / 2.0;
    for (cv::CascadeClassifier& cascade : detectors.Eyes) {
        const std::vector<Candidate> eyes =
            Detect(cascade, roi, cv::Size(minEye, minEye), cv::Size(maxEye, maxEye), 1.05);
        double best = -1.0;
        for (const Candidate& a : eyes) {
            for (const Candidate& b : eyes) {
                const double dx = b.Cx() - a.Cx(), dy = b.Cy() - a.Cy();
                if (dx < 0.25 * face.width || dx > 0.65 * face.width) continue;
                if (std::abs(dy) > 0.27 * dx) continue;
                if (a.Cx() > middle + 0.05 * face.width || b.Cx() < middle - 0.05 * face.width) continue;
                const cv::Point2d at(region.x + a.Cx(), region.y + a.Cy()), bt(region.x + b.Cx(), region.y + b.Cy());
                if (cv::norm(at - nearLeft) > reach * face.width || cv::norm(bt - nearRight) > reach * face.width)
                    continue;
                // Votes first; among equals the pair closest to level and symmetric.
                const double symmetry = std::abs((a.Cx() + b.Cx()) / 2.0 - middle) / face.width;
                const double score = a.Votes + b.Votes - std::abs(dy) / dx - symmetry;
                if (score > best) {
                    best = score;
                    left = at;
                    right = bt;
                }
            }
        }
        if (best > -1.0) return best;
    }
    return -1.0;
}

// Where the eyes of a face box are taken to be when they are not found (work coordinates).
// A box of the face detector: P[5] and P[7] are read against the proportions they were made for
// (eye row 0.32, eye distance 0.4), and this detector's boxes put the eyes elsewhere; the
// medians measured on its boxes take their place at the defaults. A centred square that stands
// in for a face takes P[5] and P[7] as they are.
void FallbackEyes(const cv::Rect& box, bool detected, const float* p, cv::Point2d& left, cv::Point2d& right) {
    double row = p[5], distance = p[7];
    if (detected) {
        row *= DetectorEyeRow / DefaultNormParams[5];
        distance *= DetectorEyeDistance / DefaultNormParams[7];
    }
    const double y = box.y + row * box.height, half = distance * box.width / 2.0, x = box.x + box.width / 2.0;
    left = {x - half, y};
    right = {x + half, y};
}

// What LocateEyes found, in source coordinates (pixel centres at whole numbers).
struct Located {
    int Kind = NormCentred;   // NormEyes, NormFaceBox or NormCentred
    cv::Point2d Left, Right;  // the eyes the output is aligned on
    FaceFind Face;            // the face box the eyes were looked for in (pixel edges)
    cv::Point2d FallbackLeft, FallbackRight;
};

// Requires: detectors loaded and used by no other search meanwhile.
Located LocateEyes(Detectors& detectors, const cv::Mat& grey, const float* p) {
    Located found;
    FaceFind face;
    const bool detected = FindFace(detectors, grey, face);
    if (!detected) {
        // Without a face, a centred square of the picture stands in for it.
        face.Width = face.Height = std::min(grey.cols, grey.rows);
        face.Centre = {grey.cols / 2.0, grey.rows / 2.0};
    }
    // Work picture point (pixel edges) -> source point (pixel centres).
    const auto toSource = [](const WorkPicture& w, cv::Point2d q) { return Apply(w.ToSource, q) - cv::Point2d(0.5, 0.5); };
    const WorkPicture work = MakeWorkPicture(grey, face, face.Angle);
    cv::Rect box = work.Box;
    if (detected) box = RefineFace(detectors, work);
    const cv::Point2d boxCentre = Apply(work.ToSource, {box.x + box.width / 2.0, box.y + box.height / 2.0});
    const double boxScale = WorkFaceWidth / face.Width;
    found.Face = {boxCentre, box.width / boxScale, box.height / boxScale, face.Angle};
    cv::Point2d l, r;
    FallbackEyes(box, detected, p, l, r);
    // Where a pair of eyes may lie: about where this detector's boxes hold the eyes, whatever
    // the fallback's parameters; in a centred square that stands in for a face, anywhere.
    cv::Point2d nearLeft, nearRight;
    FallbackEyes(box, detected, DefaultNormParams, nearLeft, nearRight);
    const double reach = detected ? EyeReach : 1.0e9;
    found.FallbackLeft = toSource(work, l);
    found.FallbackRight = toSource(work, r);
    found.Kind = detected ? NormFaceBox : NormCentred;
    found.Left = found.FallbackLeft;
    found.Right = found.FallbackRight;
    // The eyes in the face upright as found, else in the face turned a little either way.
    double best = -1.0;
    for (const double turn : {0.0, EyeTilt, -EyeTilt}) {
        if (turn != 0.0 && best >= 0.0) break;
        // The refined box keeps its place about the face's centre in the turned picture.
        const WorkPicture turned = turn == 0.0 ? work : MakeWorkPicture(grey, face, face.Angle + turn);
        const double score = FindEyePair(detectors, turned.Image, box, p[6], nearLeft, nearRight, reach, l, r);
        if (score > best) {
            best = score;
            found.Kind = NormEyes;
            found.Left = toSource(turned, l);
            found.Right = toSource(turned, r);
        }
    }
    return found;
}

// The similarity transform that turns the eyes' line level and takes their middle to the
// targets' middle (lx + ed / 2, ly), scaled so that a length of span source pixels becomes ed.
// With span the eyes' own distance the eyes land on (lx, ly) and (lx + ed, ly).
cv::Mat EyeTransform(cv::Point2d left, cv::Point2d right, double span, const float* p) {
    const double dx = right.x - left.x, dy = right.y - left.y;
    const double distance = std::max(1e-3, std::hypot(dx, dy));
    const double s = p[9] / std::max(1e-3, span), a = s * dx / distance, b = s * dy / distance;
    const double mx = (left.x + right.x) / 2.0, my = (left.y + right.y) / 2.0;
    const double tx = p[12] + p[9] / 2.0, ty = p[13];
    // x' = a (x - mx) + b (y - my) + tx;  y' = -b (x - mx) + a (y - my) + ty
    return (cv::Mat_<double>(2, 3) << a, b, tx - a * mx - b * my, -b, a, ty + b * mx - a * my);
}

// The source length that becomes ed in the output: the eyes' distance, or with P[8] = 1 the
// eye distance of this detector's face box of the face (its width times DetectorEyeDistance).
// A face turned aside brings its eyes closer in the picture but hardly narrows its box: scaled
// by the eyes it is enlarged, by the box it keeps its size (ORL, default experiment, seeds 1-10:
// 14.6 % error scaled by the eyes, 9.7 % by the box; the ORL images as they are give 5.25 %).
double ScaleSpan(const Located& at, const float* p) {
    if (Truncated(p[8]) == 1 && at.Kind != NormCentred) return DetectorEyeDistance * at.Face.Width;
    return std::hypot(at.Right.x - at.Left.x, at.Right.y - at.Left.y);
}

void Brighten(cv::Mat& out, const float* p) {
    if (Truncated(p[0]) == 1) {
        cv::Scalar mean, deviation;
        cv::meanStdDev(out, mean, deviation);
        const double sd = deviation[0], gain = sd > 1e-6 ? 127.5 / (p[3] * sd) : 0.0;
        out.convertTo(out, CV_8U, gain, 128.0 - gain * mean[0]);
        return;
    }
    const double weight = std::clamp(static_cast<double>(p[1]), 0.0, 1.0);
    if (weight > 0.0) {
        cv::Mat equalized;
        cv::equalizeHist(out, equalized);
        cv::addWeighted(out, 1.0 - weight, equalized, weight, 0.0, out);
    }
    const int smoothing = std::clamp(Truncated(p[2]), 0, 20);
    if (smoothing > 0) cv::GaussianBlur(out, out, cv::Size(2 * smoothing + 1, 2 * smoothing + 1), smoothing / 2.0);
}

// The 13 floats of TrelvaneLocate.
void StoreFound(const Located& at, float* found) {
    const double values[13] = {at.Left.x,         at.Left.y,         at.Right.x,         at.Right.y,
                               at.Face.Centre.x,  at.Face.Centre.y,  at.Face.Width,      at.Face.Height,
                               at.Face.Angle,     at.FallbackLeft.x, at.FallbackLeft.y,  at.FallbackRight.x,
                               at.FallbackRight.y};
    for (int i = 0; i < 13; ++i) found[i] = static_cast<float>(values[i]);
}

// The output of the eyes found, shrunk by area first where the framing makes the face smaller:
// a warp samples only the four source pixels around each output pixel, so a face shrunk by
// more than two would alias (its output pixels would skip most of the source's). The shrink
// leaves the transform at a scale of about 1, which the warp then only turns and shifts.
cv::Mat AreaWarp(const cv::Mat& grey, const cv::Mat& transform, cv::Size size) {
    const double scale = std::hypot(transform.at<double>(0, 0), transform.at<double>(0, 1));
    if (!(scale < 1.0)) {
        cv::Mat out;
        cv::warpAffine(grey, out, transform, size, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        return out;
    }
    const cv::Size shrunkSize(std::max(1, static_cast<int>(std::lround(grey.cols * scale))),
                              std::max(1, static_cast<int>(std::lround(grey.rows * scale))));
    cv::Mat shrunk;
    cv::resize(grey, shrunk, shrunkSize, 0, 0, cv::INTER_AREA);
    // Pixel centres: source x -> shrunk x' = sx x + (sx - 1) / 2, so x = (x' - (sx - 1) / 2) / sx.
    const double sx = static_cast<double>(shrunkSize.width) / grey.cols;
    const double sy = static_cast<double>(shrunkSize.height) / grey.rows;
    const Affine toSource(1.0 / sx, 0, -(sx - 1.0) / 2.0 / sx, 0, 1.0 / sy, -(sy - 1.0) / 2.0 / sy, 0, 0, 1);
    const Affine full(transform.at<double>(0, 0), transform.at<double>(0, 1), transform.at<double>(0, 2),
                      transform.at<double>(1, 0), transform.at<double>(1, 1), transform.at<double>(1, 2), 0, 0, 1);
    const Affine m = full * toSource;
    const cv::Mat fromShrunk = (cv::Mat_<double>(2, 3) << m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2));
    cv::Mat out;
    cv::warpAffine(shrunk, out, fromShrunk, size, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return out;
}

void WriteToFile(void* context, void* data, int size) {
    if (size > 0) static_cast<OutputFile*>(context)->Write(data, static_cast<std::size_t>(size));
}

// Writes a grey picture as a 24-bit BMP through the workbench's output writer: whole or not
// at all, never over a FIFO, a device or a directory at the name, and a write cut short by a
// kill leaves no temporary behind.
bool WriteBmp(const std::string& finalName, const cv::Mat& grey) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(grey.cols) * grey.rows * 3);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x)
            for (int c = 0; c < 3; ++c) rgb[(static_cast<std::size_t>(y) * grey.cols + x) * 3 + c] = grey.at<unsigned char>(y, x);
    OutputFile file;
    std::string error;
    if (!file.Open(finalName, &error)) return false;
    if (stbi_write_bmp_to_func(WriteToFile, &file, grey.cols, grey.rows, 3, rgb.data()) == 0) return false;
    return file.Commit(&error);
}

}  // namespace

extern "C" TRELVANE_EXPORT void InitParams(float* params) {
    if (params == nullptr) return;
    std::lock_guard<std::mutex> guard(Lock);
    std::copy(params, params + NormParamCount, Params);
}

extern "C" TRELVANE_EXPORT int TrelvaneLocate(const char* path, float* found) {
    if (path == nullptr || found == nullptr) return NormUnreadable;
    std::lock_guard<std::mutex> guard(Lock);
    try {
        cv::Mat grey = LoadGrey(path);
        if (grey.empty()) return NormUnreadable;
        if (!DetectorsReady()) return NormNoDetector;
        const Located at = LocateEyes(TheDetectors, grey, Params);
        StoreFound(at, found);
        return at.Kind;
    } catch (const std::exception&) {
        return NormUnreadable;
    }
}

extern "C" TRELVANE_EXPORT int TrelvaneFindEyes(const char* path, float* eyes) {
    if (eyes == nullptr) return NormUnreadable;
    float found[13] = {};
    const int kind = TrelvaneLocate(path, found);
    if (kind >= 0) std::copy(found, found + 4, eyes);
    return kind;
}

extern "C" TRELVANE_EXPORT int GetNormFace(const char* path, int /*mode*/) {
    if (path == nullptr) return NormBadPath;
    std::lock_guard<std::mutex> guard(Lock);
    const float* p = Params;
    if (!ParamsDescribeOutput(p)) return NormBadParams;
    const std::string output = NormalizedName(path, p);
    if (output.empty() || output == path) return NormBadPath;
    try {
        cv::Mat grey = LoadGrey(path);
        if (grey.empty()) return NormUnreadable;
        if (!DetectorsReady()) return NormNoDetector;
        ApplyGamma(grey, p[4]);
        const Located at = LocateEyes(TheDetectors, grey, p);
        cv::Mat out;
        cv::warpAffine(grey, out, EyeTransform(at.Left, at.Right, ScaleSpan(at, p), p),
                       cv::Size(Truncated(p[10]), Truncated(p[11])),
                       cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        Brighten(out, p);
        return WriteBmp(output, out) ? at.Kind : NormWriteFailed;
    } catch (const std::exception&) {
        return NormUnreadable;
    }
}

extern "C" TRELVANE_EXPORT int TrelvaneNormalizeGrey(const unsigned char* pixels, int width, int height, int stride,
                                                    const float* params, unsigned char* out, int outWidth,
                                                    int outHeight, float* found) {
    if (pixels == nullptr || out == nullptr) return NormUnreadable;
    if (width < MinSide || height < MinSide || stride < width ||
        static_cast<long long>(width) * height > MaxGreyPixels)
        return NormUnreadable;
    if (params == nullptr || !ParamsDescribeOutput(params) || outWidth != Truncated(params[10]) ||
        outHeight != Truncated(params[11]))
        return NormBadParams;
    try {
        // The caller's pixels are only read: the gamma works on a copy.
        cv::Mat grey = cv::Mat(height, width, CV_8UC1, const_cast<unsigned char*>(pixels), static_cast<std::size_t>(stride))
                           .clone();
        PooledDetectors detectors;
        if (!detectors.Ready()) return NormNoDetector;
        ApplyGamma(grey, params[4]);
        const Located at = LocateEyes(detectors.Set(), grey, params);
        cv::Mat face = AreaWarp(grey, EyeTransform(at.Left, at.Right, ScaleSpan(at, params), params),
                                cv::Size(outWidth, outHeight));
        Brighten(face, params);
        for (int y = 0; y < outHeight; ++y)
            std::memcpy(out + static_cast<std::size_t>(y) * outWidth, face.ptr(y), static_cast<std::size_t>(outWidth));
        if (found != nullptr) StoreFound(at, found);
        return at.Kind;
    } catch (const std::exception&) {
        return NormUnreadable;
    }
}
