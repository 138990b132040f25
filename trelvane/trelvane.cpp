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
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <stb_image.h>
#include <stb_image_write.h>

#include "facedb/normalization.h"

#define TRELVANE_EXPORT __attribute__((visibility("default")))

namespace {

constexpr long MaxFileBytes = 256L << 20;   // larger files are refused unread
constexpr long MaxPixels = 40L << 20;       // decoded pictures above this are refused
constexpr int MinSide = 8;                   // a picture smaller than this holds no face
constexpr int MaxOutputSide = 2048;
constexpr double DetectShortSide = 360.0;    // pictures are enlarged to this for detection
constexpr double DetectLongSide = 1600.0;    // and shrunk to this
constexpr double Padding = 0.15;             // border added around the detection picture

std::mutex Lock;
float Params[NormParamCount] = {DefaultNormParams[0],  DefaultNormParams[1],  DefaultNormParams[2],
                                DefaultNormParams[3],  DefaultNormParams[4],  DefaultNormParams[5],
                                DefaultNormParams[6],  DefaultNormParams[7],  DefaultNormParams[8],
                                DefaultNormParams[9],  DefaultNormParams[10], DefaultNormParams[11],
                                DefaultNormParams[12], DefaultNormParams[13]};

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

// Requires: Lock held.
bool DetectorsReady() {
    if (TheDetectors.Tried) return TheDetectors.Ready;
    TheDetectors.Tried = true;
    // One thread: the detections come out in one order on every run.
    cv::setNumThreads(1);
    if (!LoadCascade(TheDetectors.Face, "haarcascade_frontalface_alt2.xml") &&
        !LoadCascade(TheDetectors.Face, "haarcascade_frontalface_default.xml"))
        return false;
    for (const char* name : {"haarcascade_eye.xml", "haarcascade_eye_tree_eyeglasses.xml"}) {
        cv::CascadeClassifier eye;
        if (LoadCascade(eye, name)) TheDetectors.Eyes.push_back(eye);
    }
    TheDetectors.Ready = !TheDetectors.Eyes.empty();
    return TheDetectors.Ready;
}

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

// The picture the detectors see: enlarged or shrunk to a working size, equalized, with a
// replicated border so that a face touching the edge is still found.
struct DetectionPicture {
    cv::Mat Image;
    double Scale = 1.0;   // detection pixels per source pixel
    int Pad = 0;
    // Detection coordinates (pixel edges) of a point -> source coordinates (pixel centres).
    cv::Point2d ToSource(double x, double y) const {
        return {(x - Pad) / Scale - 0.5, (y - Pad) / Scale - 0.5};
    }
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

// The best pair of eyes inside the band of a face box (detection coordinates); false when
// no candidates form a plausible pair: one on each side of the box's middle, apart by 25 to
// 65 % of its width, their line within about 15 degrees of level.
bool FindEyePair(const cv::Mat& image, const cv::Rect& face, double band, cv::Point2d& left, cv::Point2d& right) {
    const cv::Rect region = cv::Rect(face.x, face.y, face.width,
                                     std::max(1, static_cast<int>(face.height * std::clamp(band, 0.2, 1.0)))) &
                            cv::Rect(0, 0, image.cols, image.rows);
    if (region.width < 16 || region.height < 8) return false;
    const cv::Mat roi = image(region);
    const int minEye = std::max(8, face.width / 10), maxEye = std::max(minEye + 1, face.width * 2 / 5);
    const double middle = face.width / 2.0;
    for (cv::CascadeClassifier& cascade : TheDetectors.Eyes) {
        const std::vector<Candidate> eyes =
            Detect(cascade, roi, cv::Size(minEye, minEye), cv::Size(maxEye, maxEye), 1.05);
        double best = -1.0;
        for (const Candidate& a : eyes) {
            for (const Candidate& b : eyes) {
                const double dx = b.Cx() - a.Cx(), dy = b.Cy() - a.Cy();
                if (dx < 0.25 * face.width || dx > 0.65 * face.width) continue;
                if (std::abs(dy) > 0.27 * dx) continue;
                if (a.Cx() > middle + 0.05 * face.width || b.Cx() < middle - 0.05 * face.width) continue;
                // Votes first; among equals the pair closest to level and symmetric.
                const double symmetry = std::abs((a.Cx() + b.Cx()) / 2.0 - middle) / face.width;
                const double score = a.Votes + b.Votes - std::abs(dy) / dx - symmetry;
                if (score > best) {
                    best = score;
                    left = {region.x + a.Cx(), region.y + a.Cy()};
                    right = {region.x + b.Cx(), region.y + b.Cy()};
                }
            }
        }
        if (best > -1.0) return true;
    }
    return false;
}

// Eye centres in source coordinates; the result says how they were found (NormEyes,
// NormFaceBox or NormCentred). Requires: Lock held, DetectorsReady().
int LocateEyes(const cv::Mat& grey, const float* p, cv::Point2d& left, cv::Point2d& right) {
    const DetectionPicture d = MakeDetectionPicture(grey);
    const int shortSide = std::min(d.Image.cols, d.Image.rows);
    const int minFace = std::max(24, shortSide / 4);
    std::vector<Candidate> faces =
        Detect(TheDetectors.Face, d.Image, cv::Size(minFace, minFace), cv::Size(shortSide, shortSide), 1.1);
    // The largest face; without one, a centred square of the picture stands in for it.
    cv::Rect face;
    int kind = NormCentred;
    if (!faces.empty()) {
        face = std::max_element(faces.begin(), faces.end(), [](const Candidate& a, const Candidate& b) {
                   return a.Box.area() < b.Box.area();
               })->Box;
        kind = NormFaceBox;
    } else {
        const int side = std::min(grey.cols, grey.rows);
        const double x = d.Pad + (grey.cols - side) / 2.0 * d.Scale, y = d.Pad + (grey.rows - side) / 2.0 * d.Scale;
        face = cv::Rect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(side * d.Scale),
                        static_cast<int>(side * d.Scale));
    }
    cv::Point2d l, r;
    if (FindEyePair(d.Image, face, p[6], l, r)) {
        left = d.ToSource(l.x, l.y);
        right = d.ToSource(r.x, r.y);
        return NormEyes;
    }
    const double eyeY = face.y + p[5] * face.height, half = p[7] * face.width / 2.0;
    const double middle = face.x + face.width / 2.0;
    left = d.ToSource(middle - half, eyeY);
    right = d.ToSource(middle + half, eyeY);
    return kind;
}

// The similarity transform that takes the eyes to (lx, ly) and (lx + ed, ly).
cv::Mat EyeTransform(cv::Point2d left, cv::Point2d right, const float* p) {
    const double dx = right.x - left.x, dy = right.y - left.y;
    const double distance = std::max(1e-3, std::hypot(dx, dy));
    const double s = p[9] / distance, a = s * dx / distance, b = s * dy / distance;
    const double lx = p[12], ly = p[13];
    // x' = a (x - xl) + b (y - yl) + lx;  y' = -b (x - xl) + a (y - yl) + ly
    return (cv::Mat_<double>(2, 3) << a, b, lx - a * left.x - b * left.y, -b, a, ly + b * left.x - a * left.y);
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

void WriteToFile(void* context, void* data, int size) {
    std::FILE* file = static_cast<std::FILE*>(context);
    if (size > 0) std::fwrite(data, 1, static_cast<std::size_t>(size), file);
}

// Writes a grey picture as a 24-bit BMP: first to a temporary file beside the final name,
// then renamed onto it.
bool WriteBmp(const std::string& finalName, const cv::Mat& grey) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(grey.cols) * grey.rows * 3);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x)
            for (int c = 0; c < 3; ++c) rgb[(static_cast<std::size_t>(y) * grey.cols + x) * 3 + c] = grey.at<unsigned char>(y, x);
    std::string temp = finalName + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    ::fchmod(fd, 0644);
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    bool ok = stbi_write_bmp_to_func(WriteToFile, file, grey.cols, grey.rows, 3, rgb.data()) != 0;
    ok = std::fflush(file) == 0 && !std::ferror(file) && ok;
    ok = ::fsync(::fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), finalName.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

extern "C" TRELVANE_EXPORT void InitParams(float* params) {
    if (params == nullptr) return;
    std::lock_guard<std::mutex> guard(Lock);
    std::copy(params, params + NormParamCount, Params);
}

extern "C" TRELVANE_EXPORT int TrelvaneFindEyes(const char* path, float* eyes) {
    if (path == nullptr || eyes == nullptr) return NormUnreadable;
    std::lock_guard<std::mutex> guard(Lock);
    try {
        cv::Mat grey = LoadGrey(path);
        if (grey.empty()) return NormUnreadable;
        if (!DetectorsReady()) return NormNoDetector;
        cv::Point2d left, right;
        const int kind = LocateEyes(grey, Params, left, right);
        eyes[0] = static_cast<float>(left.x);
        eyes[1] = static_cast<float>(left.y);
        eyes[2] = static_cast<float>(right.x);
        eyes[3] = static_cast<float>(right.y);
        return kind;
    } catch (const std::exception&) {
        return NormUnreadable;
    }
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
        cv::Point2d left, right;
        const int kind = LocateEyes(grey, p, left, right);
        cv::Mat out;
        cv::warpAffine(grey, out, EyeTransform(left, right, p), cv::Size(Truncated(p[10]), Truncated(p[11])),
                       cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        Brighten(out, p);
        return WriteBmp(output, out) ? kind : NormWriteFailed;
    } catch (const std::exception&) {
        return NormUnreadable;
    }
}
