#include "facedb/synthetic_faces.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "facedb/output_file.h"
#include "stb_image_write.h"

namespace fs = std::filesystem;

namespace {

// splitmix64: a small generator of its own, independent of the program-wide one.
class LocalRandom {
public:
    explicit LocalRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    float Unit() { return static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f); }
    float Uniform(float a, float b) { return a + (b - a) * Unit(); }
    // Roughly normal, mean 0, deviation 1 (sum of four uniforms, scaled).
    float Gauss() { return (Unit() + Unit() + Unit() + Unit() - 2.0f) * 1.7320508f; }
    bool Chance(float p) { return Unit() < p; }

private:
    std::uint64_t state_;
};

std::uint64_t Mix(std::uint64_t a, std::uint64_t b) {
    LocalRandom r(a * 0x100000001B3ull ^ (b + 0x632BE59BD9B4E019ull));
    return r.Next();
}

enum Expression { Neutral = 0, Happy = 1, Sad = 2, Angry = 3 };
const char* const ExpressionWords[4] = {"neutral", "happy", "sad", "angry"};

struct Person {
    float FaceHalfWidth, FaceHalfHeight, FaceY;
    float Skin, Hair, Background, BackgroundSlope;
    float HairLine, HairWave, HairWidth;
    float EyeSpacing, EyeY, EyeWidth, EyeHeight, Iris;
    float BrowGap, BrowThickness, BrowTilt, BrowDark;
    float NoseLength, NoseWidth;
    float MouthY, MouthHalfWidth, MouthThickness, MouthDark;
    float Jaw;            // narrowing of the face toward the chin
    float GlassesLikely;
};

struct Shot {
    float ShiftX, ShiftY, Angle, Scale;
    float Light, LightX, LightY, Contrast;
    float Smile, MouthOpen, BrowLower;
    bool EyesClosed, Glasses, Sunglasses;
    float GazeX;
    float Noise;
};

Person MakePerson(unsigned int seed, int person) {
    LocalRandom r(Mix(seed, static_cast<std::uint64_t>(person) * 2 + 1));
    Person p;
    p.FaceHalfWidth = r.Uniform(0.26f, 0.33f);
    p.FaceHalfHeight = r.Uniform(0.35f, 0.43f);
    p.FaceY = r.Uniform(0.0f, 0.05f);
    p.Skin = r.Uniform(125.0f, 195.0f);
    p.Hair = r.Uniform(20.0f, 120.0f);
    p.Background = r.Uniform(30.0f, 110.0f);
    p.BackgroundSlope = r.Uniform(-40.0f, 40.0f);
    p.HairLine = r.Uniform(-0.34f, -0.2f);
    p.HairWave = r.Uniform(-0.06f, 0.06f);
    p.HairWidth = r.Uniform(1.0f, 1.2f);
    p.EyeSpacing = r.Uniform(0.09f, 0.135f);
    p.EyeY = r.Uniform(-0.08f, -0.02f);
    p.EyeWidth = r.Uniform(0.035f, 0.055f);
    p.EyeHeight = r.Uniform(0.016f, 0.028f);
    p.Iris = r.Uniform(0.45f, 0.75f);
    p.BrowGap = r.Uniform(0.04f, 0.07f);
    p.BrowThickness = r.Uniform(0.008f, 0.022f);
    p.BrowTilt = r.Uniform(-0.25f, 0.25f);
    p.BrowDark = r.Uniform(0.3f, 0.75f);
    p.NoseLength = r.Uniform(0.1f, 0.17f);
    p.NoseWidth = r.Uniform(0.025f, 0.045f);
    p.MouthY = r.Uniform(0.17f, 0.24f);
    p.MouthHalfWidth = r.Uniform(0.06f, 0.1f);
    p.MouthThickness = r.Uniform(0.008f, 0.018f);
    p.MouthDark = r.Uniform(0.35f, 0.65f);
    p.Jaw = r.Uniform(0.1f, 0.45f);
    p.GlassesLikely = r.Chance(0.25f) ? r.Uniform(0.3f, 0.7f) : 0.04f;
    return p;
}

Shot MakeShot(unsigned int seed, int person, int image, const Person& p, int expression, int sunglasses) {
    LocalRandom r(Mix(Mix(seed, static_cast<std::uint64_t>(person) * 2 + 2), static_cast<std::uint64_t>(image)));
    Shot s;
    s.ShiftX = r.Gauss() * 0.02f;
    s.ShiftY = r.Gauss() * 0.015f;
    s.Angle = r.Gauss() * 0.05f;
    s.Scale = 1.0f + r.Gauss() * 0.03f;
    s.Light = r.Uniform(0.0f, 0.3f);
    const float dir = r.Uniform(-1.0f, 1.0f);
    s.LightX = dir;
    s.LightY = r.Uniform(-0.5f, 0.5f);
    s.Contrast = r.Uniform(0.9f, 1.1f);
    if (expression < 0) expression = r.Chance(0.5f) ? Neutral : static_cast<int>(r.Next() % 4);
    s.Smile = expression == Happy ? r.Uniform(0.5f, 1.0f) : expression == Sad ? r.Uniform(-0.8f, -0.3f)
                                                                              : r.Uniform(-0.15f, 0.15f);
    s.MouthOpen = expression == Happy && r.Chance(0.5f) ? r.Uniform(0.006f, 0.014f) : 0.0f;
    s.BrowLower = expression == Angry ? r.Uniform(0.012f, 0.025f) : r.Uniform(-0.006f, 0.006f);
    s.EyesClosed = r.Chance(0.08f);
    s.Sunglasses = sunglasses > 0 || (sunglasses < 0 && r.Chance(0.03f));
    s.Glasses = !s.Sunglasses && r.Chance(p.GlassesLikely);
    if (s.Sunglasses) s.EyesClosed = false;
    s.GazeX = r.Gauss() * 0.25f;
    s.Noise = r.Uniform(3.0f, 8.0f);
    return s;
}

// Coverage of a soft-edged shape: 1 well inside (d < 0), 0 well outside; edge = width of the blur.
float Cover(float d, float edge) { return std::clamp(0.5f - d / edge, 0.0f, 1.0f); }

// Signed distance-like value of an ellipse centred at the origin (negative inside).
float EllipseDist(float x, float y, float a, float b) {
    const float q = std::sqrt((x * x) / (a * a) + (y * y) / (b * b));
    return (q - 1.0f) * std::min(a, b);
}

float Blend(float base, float value, float amount) { return base + (value - base) * amount; }

// Grey value of the face at face coordinates (x, y) (units of the picture height, origin at
// the face centre, y down), before lighting and noise.
float Shade(const Person& p, const Shot& s, float x, float y, float pixel) {
    const float edge = std::max(pixel, 0.006f);
    float v = p.Background + p.BackgroundSlope * x;

    // Hair: a cap a little larger than the face, below the hair line only at the sides.
    const float headA = p.FaceHalfWidth * p.HairWidth + 0.02f;
    const float headB = p.FaceHalfHeight + 0.04f;
    const float head = Cover(EllipseDist(x, y - p.FaceY + 0.02f, headA, headB), edge);
    const float hairTop = Cover(y - (p.FaceY + 0.05f), edge * 2.0f);
    v = Blend(v, p.Hair, head * hairTop);

    // Face: an ellipse narrowing toward the chin.
    const float fy = y - p.FaceY;
    const float narrow = fy > 0.0f ? 1.0f - p.Jaw * (fy / p.FaceHalfHeight) * (fy / p.FaceHalfHeight) : 1.0f;
    const float faceA = p.FaceHalfWidth * std::max(narrow, 0.3f);
    const float faceDist = EllipseDist(x, fy, faceA, p.FaceHalfHeight);
    float face = Cover(faceDist, edge);
    // Forehead under the hair line (which waves a little from side to side).
    const float hairLine = p.FaceY + p.HairLine + p.HairWave * x / p.FaceHalfWidth;
    face *= Cover(hairLine - y, edge * 1.5f);
    // Rounded shading toward the face's rim.
    const float rim = std::clamp(-faceDist / (p.FaceHalfWidth * 0.6f), 0.0f, 1.0f);
    const float skin = p.Skin * (0.72f + 0.28f * rim);
    v = Blend(v, skin, face);
    if (face <= 0.0f) return v;

    const float ax = std::fabs(x);
    // Eyes, with the iris looking a little aside; a dark slit when closed.
    const float ex = ax - p.EyeSpacing;
    const float ey = y - p.EyeY;
    if (s.EyesClosed) {
        const float lid = Cover(EllipseDist(ex, ey - p.EyeHeight * 0.3f, p.EyeWidth, 0.006f), edge);
        v = Blend(v, p.Skin * 0.35f, lid * face);
    } else {
        const float eye = Cover(EllipseDist(ex, ey, p.EyeWidth, p.EyeHeight), edge);
        v = Blend(v, 215.0f, eye * face * 0.8f);
        const float irisX = ex - s.GazeX * p.EyeWidth * 0.4f;
        const float iris = Cover(EllipseDist(irisX, ey, p.EyeHeight * 1.05f, p.EyeHeight * 1.05f), edge);
        v = Blend(v, 40.0f + 60.0f * (1.0f - p.Iris), iris * eye * face);
    }
    // Brows: tilted bands above the eyes; an angry face lowers their inner ends.
    const float browY = p.EyeY - p.EyeHeight - p.BrowGap + s.BrowLower * (1.0f - ex / p.EyeWidth) * 0.5f;
    const float browLine = browY + p.BrowTilt * ex;
    const float brow = Cover(std::fabs(y - browLine) - p.BrowThickness, edge) *
                       Cover(std::fabs(ex) - p.EyeWidth * 1.3f, edge);
    v = Blend(v, p.Hair * 0.6f, brow * face * p.BrowDark);
    // Nose: a shadow along one side and two nostrils.
    const float noseTop = p.EyeY + 0.02f;
    const float noseBottom = p.EyeY + p.NoseLength + 0.04f;
    if (y > noseTop && y < noseBottom) {
        const float side = Cover(std::fabs(x - p.NoseWidth * 0.6f) - 0.006f, edge);
        v = Blend(v, p.Skin * 0.6f, side * 0.5f * (y - noseTop) / (noseBottom - noseTop));
    }
    const float nostril = Cover(EllipseDist(ax - p.NoseWidth * 0.6f, y - noseBottom, 0.012f, 0.007f), edge);
    v = Blend(v, p.Skin * 0.3f, nostril * face);
    // Mouth: a curved band (a smile bends the corners up), darker inside when open.
    const float mx = x / p.MouthHalfWidth;
    const float curve = p.FaceY + p.MouthY - s.Smile * 0.025f * (mx * mx);
    const float halfThick = p.MouthThickness + s.MouthOpen;
    const float lips = Cover(std::fabs(y - curve) - halfThick, edge) * Cover(ax - p.MouthHalfWidth, edge);
    v = Blend(v, p.Skin * p.MouthDark * (s.MouthOpen > 0.0f ? 0.5f : 1.0f), lips * face);
    // Glasses: rims round the eyes and a bridge; sunglasses are filled dark.
    if (s.Glasses || s.Sunglasses) {
        const float lensA = p.EyeWidth * 1.7f, lensB = p.EyeWidth * 1.25f;
        const float lensDist = EllipseDist(ex, ey + 0.005f, lensA, lensB);
        if (s.Sunglasses) {
            v = Blend(v, 25.0f, Cover(lensDist, edge));
        } else {
            v = Blend(v, 30.0f, Cover(std::fabs(lensDist) - 0.004f, edge) * 0.9f);
        }
        const float bridge = Cover(std::fabs(y - p.EyeY + 0.005f) - 0.004f, edge) *
                             Cover(ax - (p.EyeSpacing - lensA), edge);
        v = Blend(v, 30.0f, bridge * 0.9f);
    }
    return v;
}

}  // namespace

bool ParseSynthFormat(const std::string& text, SynthFormat* format) {
    if (text == "pgm") *format = SynthFormat::Pgm;
    else if (text == "bmp") *format = SynthFormat::Bmp;
    else if (text == "faces_4") *format = SynthFormat::Faces4;
    else return false;
    return true;
}

std::string SyntheticPersonName(int person) {
    std::string name = "s";
    name += std::to_string(person + 1);
    return name;
}

std::string SyntheticFileName(SynthFormat format, int person, int image) {
    switch (format) {
        case SynthFormat::Pgm: return std::to_string(image + 1) + ".pgm";
        case SynthFormat::Bmp: return std::to_string(image + 1) + ".bmp";
        case SynthFormat::Faces4: break;
    }
    // Eight distinct names per round (four expressions, eyes open or sunglasses); later
    // rounds number the eyes word: s1_straight_happy_open2_4.pgm.
    const int round = image / 8;
    std::string eyes = (image / 4) % 2 == 0 ? "open" : "sunglasses";
    if (round > 0) eyes += std::to_string(round + 1);
    return SyntheticPersonName(person) + "_straight_" + ExpressionWords[image % 4] + "_" + eyes + "_4.pgm";
}

namespace {

void RenderFace(unsigned int seed, int person, int image, int width, int height, unsigned char* out,
                int expression, int sunglasses, float maxValue) {
    const Person p = MakePerson(seed, person);
    const Shot s = MakeShot(seed, person, image, p, expression, sunglasses);
    LocalRandom noise(Mix(Mix(seed, static_cast<std::uint64_t>(person) * 2 + 2),
                          static_cast<std::uint64_t>(image) + 0x5A5A0000ull));
    // Small-angle sine and cosine by their series, the same on every machine.
    const float a = s.Angle;
    const float sinA = a - a * a * a / 6.0f;
    const float cosA = 1.0f - a * a / 2.0f + a * a * a * a / 24.0f;
    const float invH = 1.0f / static_cast<float>(height);
    const float pixel = invH / s.Scale;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            // Picture coordinates in units of its height, origin at the centre.
            const float X = (static_cast<float>(px) + 0.5f - 0.5f * static_cast<float>(width)) * invH - s.ShiftX;
            const float Y = (static_cast<float>(py) + 0.5f - 0.5f * static_cast<float>(height)) * invH - s.ShiftY;
            const float x = (cosA * X + sinA * Y) / s.Scale;
            const float y = (-sinA * X + cosA * Y) / s.Scale;
            float v = Shade(p, s, x, y, pixel);
            // Light falling from one side (and a little from above or below).
            v *= s.Contrast * (1.0f + s.Light * (s.LightX * X + s.LightY * Y) * 1.6f);
            v += s.Noise * noise.Gauss();
            v = std::clamp(v * (maxValue / 255.0f), 0.0f, maxValue);
            out[px + width * py] = static_cast<unsigned char>(v + 0.5f);
        }
}

// A PGM file: its header, then the grey bytes; written whole or not at all.
bool WritePgm(const fs::path& path, const std::string& header, const std::vector<unsigned char>& gray,
              std::string* error) {
    std::string bytes = header;
    bytes.append(gray.begin(), gray.end());
    return WriteBytesAtomically(path.string(), bytes.data(), bytes.size(), error);
}

// A 24-bit bitmap file of the grey picture (grey in all three channels), encoded in memory and
// written whole or not at all.
bool WriteGrayBmp(const fs::path& path, int width, int height, const std::vector<unsigned char>& gray,
                  std::string* error) {
    std::vector<unsigned char> rgb;
    rgb.reserve(gray.size() * 3);
    for (unsigned char g : gray) rgb.insert(rgb.end(), {g, g, g});
    std::vector<unsigned char> bytes;
    auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<unsigned char>*>(context);
        const auto* first = static_cast<const unsigned char*>(data);
        out->insert(out->end(), first, first + size);
    };
    if (stbi_write_bmp_to_func(append, &bytes, width, height, 3, rgb.data()) == 0) {
        *error = "cannot encode " + path.string();
        return false;
    }
    return WriteBytesAtomically(path.string(), bytes.data(), bytes.size(), error);
}

}  // namespace

void RenderSyntheticFace(unsigned int seed, int person, int image, int width, int height, unsigned char* out) {
    RenderFace(seed, person, image, width, height, out, -1, -1, 255.0f);
}

bool WriteSyntheticDatabase(const std::string& outDir, const SynthOptions& options, std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    if (options.Persons < 1 || options.Persons > SynthMaxPersons || options.Images < 1 ||
        options.Images > SynthMaxImages) {
        *error = "persons must lie in 1.." + std::to_string(SynthMaxPersons) + " and images in 1.." +
                 std::to_string(SynthMaxImages);
        return false;
    }
    std::error_code ec;
    const fs::path root(outDir);
    fs::create_directories(root, ec);
    if (!fs::is_directory(root, ec)) {
        *error = "cannot create directory " + root.string();
        return false;
    }
    const bool faces4 = options.Format == SynthFormat::Faces4;
    const int width = faces4 ? 32 : 92;
    const int height = faces4 ? 30 : 112;
    std::vector<unsigned char> gray(static_cast<std::size_t>(width) * height);
    for (int person = 0; person < options.Persons; ++person) {
        const fs::path dir = root / SyntheticPersonName(person);
        fs::create_directories(dir, ec);
        if (!fs::is_directory(dir, ec)) {
            *error = "cannot create directory " + dir.string();
            return false;
        }
        for (int image = 0; image < options.Images; ++image) {
            const fs::path file = dir / SyntheticFileName(options.Format, person, image);
            switch (options.Format) {
                case SynthFormat::Pgm:
                    RenderFace(options.Seed, person, image, width, height, gray.data(), -1, -1, 255.0f);
                    if (!WritePgm(file, "P5\n92 112\n255\n", gray, error)) return false;
                    break;
                case SynthFormat::Faces4:
                    // Grey values up to 156, as the "faces_4" files hold (the loader brightens them by 8/5).
                    RenderFace(options.Seed, person, image, width, height, gray.data(), image % 4, (image / 4) % 2,
                               156.0f);
                    if (!WritePgm(file, "P5\n32 30\n156\n", gray, error)) return false;
                    break;
                case SynthFormat::Bmp:
                    RenderFace(options.Seed, person, image, width, height, gray.data(), -1, -1, 255.0f);
                    if (!WriteGrayBmp(file, width, height, gray, error)) return false;
                    break;
            }
        }
    }
    return true;
}
