#include "features/input_types.h"

#include <algorithm>
#include <vector>

#include "facedb/item_table.h"
#include "features/block_cosine.h"
#include "features/cosine_band.h"
#include "features/spectral_transforms.h"
#include "features/transform_terms.h"

namespace {

using transform_terms::Pi;

// ---- Lengths ----

int ImageLength(int a, int b, const InputSettings&) { return a * b; }
int TwiceImageLength(int a, int b, const InputSettings&) { return 2 * a * b; }
int BandLength(int a, int b, const InputSettings& s) { return BandCount(a, b, s.BandBegin, s.BandEnd); }
int BlockLength(int a, int b, const InputSettings& s) {
    return BlockSampleSize(a, b, s.BlockSize, s.BandBegin, s.BandEnd);
}

// ---- One image's vector ----

bool RawVector(const ImageInput& image, const InputSettings&, const InputScaling& scaling, float* out) {
    const int n = image.Width * image.Height;
    const double scale = static_cast<double>(scaling.RawScale) * 1.0;
    // (p - 128) / ActiveInputScale
    for (int k = 0; k < n; ++k) out[k] = static_cast<float>((image.Pixels[k] - 128.0) / scale);
    return true;
}

// (m - ModulusMean) / (3.5 DbScaleFactor) of the modulus quarter of the Fourier data.
void ScaledModulus(const ImageInput& image, const InputSettings& s, const InputScaling& scaling, float* out) {
    const int n = image.Width * image.Height;
    const float* modulus = image.Data + 2 * n;
    const double divisor = static_cast<double>(ModulusDivisor) * s.DbScaleFactor;
    for (int k = 0; k < n; ++k) out[k] = static_cast<float>((modulus[k] - scaling.ModulusMean) / divisor);
}

// phi / (pi DbScaleFactor) of the argument quarter of the Fourier data.
void ScaledArgument(const ImageInput& image, const InputSettings& s, float* out) {
    const int n = image.Width * image.Height;
    const float* argument = image.Data + 3 * n;
    const double divisor = Pi * s.DbScaleFactor;
    for (int k = 0; k < n; ++k) out[k] = static_cast<float>(argument[k] / divisor);
}

bool SpectrumAndPhase(const ImageInput& image, const InputSettings& s, const InputScaling& scaling, float* out) {
    ScaledModulus(image, s, scaling, out);
    ScaledArgument(image, s, out + image.Width * image.Height);
    return true;
}

bool Spectrum(const ImageInput& image, const InputSettings& s, const InputScaling& scaling, float* out) {
    ScaledModulus(image, s, scaling, out);
    return true;
}

bool Phase(const ImageInput& image, const InputSettings& s, const InputScaling&, float* out) {
    ScaledArgument(image, s, out);
    return true;
}

// (c - CosineMean) / (P DbScaleFactor), P = 8.5 with "Scale" ticked, else 400, in place.
void ScaleCoefficients(float* values, int count, const InputSettings& s, const InputScaling& scaling) {
    const double divisor = static_cast<double>(s.CtScale ? CosineDivisorScaled : CosineDivisor) * s.DbScaleFactor;
    for (int k = 0; k < count; ++k) values[k] = static_cast<float>((values[k] - scaling.CosineMean) / divisor);
}

bool CosineVector(const ImageInput& image, const InputSettings& s, const InputScaling& scaling, float* out) {
    const int n = image.Width * image.Height;
    std::copy(image.Data, image.Data + n, out);
    ScaleCoefficients(out, n, s, scaling);
    return true;
}

bool CosineBand(const ImageInput& image, const InputSettings& s, const InputScaling& scaling, float* out) {
    const int n = SelectBand(image.Data, image.Width, image.Height, s.BandBegin, s.BandEnd, out);
    ScaleCoefficients(out, n, s, scaling);
    return true;
}

// The band as it is; NormalizePositions scales it by the database's range.
bool RawCosineBand(const ImageInput& image, const InputSettings& s, const InputScaling&, float* out) {
    SelectBand(image.Data, image.Width, image.Height, s.BandBegin, s.BandEnd, out);
    return true;
}

bool BlockFeatures(const ImageInput& image, const InputSettings& s, const InputScaling&, float* out) {
    const int n = BlockSampleSize(image.Width, image.Height, s.BlockSize, s.BandBegin, s.BandEnd);
    if (!BlockCosineFeatures(image.Width, image.Height, image.Pixels, out, s.BlockSize, s.BandBegin, s.BandEnd,
                             s.CtScale))
        return false;
    const double divisor = s.CtScale ? BlockDivisorScaled : BlockDivisor;
    // value / P'
    for (int k = 0; k < n; ++k) out[k] = static_cast<float>(out[k] / divisor);
    return true;
}

// ---- Over the database ----

// Every position k of the band mapped by its range over the database,
// (v - mid_k) / span_k with mid_k = (max_k + min_k) / 2 and span_k = (max_k - mid_k) floor(n/8);
// 0 where span_k is 0.
void NormalizePositions(float* const* vectors, int count, int n) {
    std::vector<float> maxima(static_cast<std::size_t>(n), -100000.0f);
    std::vector<float> minima(static_cast<std::size_t>(n), 100000.0f);
    for (int i = 0; i < count; ++i) {
        const float* v = vectors[i];
        for (int k = 0; k < n; ++k) {
            if (v[k] > maxima[k]) maxima[k] = v[k];
            if (v[k] < minima[k]) minima[k] = v[k];
        }
    }
    std::vector<float> mids(maxima.size()), spans(maxima.size());
    const int eighth = n / 8;
    for (int k = 0; k < n; ++k) {
        mids[k] = static_cast<float>((maxima[k] + minima[k]) * 0.5);
        spans[k] = (maxima[k] - mids[k]) * static_cast<float>(eighth);
    }
    for (int i = 0; i < count; ++i) {
        float* v = vectors[i];
        for (int k = 0; k < n; ++k) v[k] = spans[k] != 0.0f ? (v[k] - mids[k]) / spans[k] : 0.0f;
    }
}

// ---- Refusals beyond the source and the settings read ----

std::string NormalizedRefusal(int a, int b, const InputSettings& s) {
    const int n = BandCount(a, b, s.BandBegin, s.BandEnd);
    // Normalisation divides by floor(n / 8): fewer positions would give all-zero vectors.
    if (n < 8) return "cosine part normalized needs at least 8 positions, found " + std::to_string(n);
    if (n > MaxNormalizedPositions)
        return "cosine part normalized takes at most " + std::to_string(MaxNormalizedPositions) + " positions, found " +
               std::to_string(n);
    return "";
}

// ---- Texts when done ----

std::string InputDone(int, int, const InputSettings&) { return "Calculating input done"; }
std::string BandDone(int a, int b, const InputSettings& s) {
    return "cosine part sample size = " + std::to_string(BandLength(a, b, s));
}
std::string NormalizedBandDone(int a, int b, const InputSettings& s) {
    return "cosine part (normalized) sample size = " + std::to_string(BandLength(a, b, s));
}
std::string BlockDone(int a, int b, const InputSettings& s) {
    return BlockStatusText(a, b, s.BlockSize, s.BandBegin, s.BandEnd);
}

using S = InputSource;
constexpr unsigned Cosine = ReadsCtScale;
constexpr unsigned Band = ReadsCtScale | ReadsBand;

// Columns: text, index, source, settings read, help, length, image function, database step,
// refusal, scaling text, per-image text, done text, writes RawInput, kept until changed.
constexpr InputTypeRow Rows[] = {
    {"raw image vector", InputRawImage, S::Pixels, ReadsInputScale, "(p - 128) / \"Input Scale\" of every pixel p",
     ImageLength, RawVector, nullptr, nullptr, "Scaling Raw input...", nullptr, InputDone, true, false},
    {"fourier spectrum & phase", InputFourierSpectrumPhase, S::Fourier, 0,
     "the Fourier modulus, then the phase, each scaled as its own type\n(twice the pixel count)", TwiceImageLength,
     SpectrumAndPhase,
     nullptr, nullptr, "Scaling Fourier (spectrum&phase) input...", nullptr, InputDone, false, false},
    {"fourier spectrum", InputFourierSpectrum, S::Fourier, 0, "the Fourier modulus (m - mean) / (3.5 DbScaleFactor)",
     ImageLength, Spectrum, nullptr, nullptr, "Scaling Fourier (spectrum) input...", nullptr, InputDone, false, false},
    {"fourier phase", InputFourierPhase, S::Fourier, 0, "the Fourier phase / (pi DbScaleFactor)", ImageLength, Phase,
     nullptr, nullptr, "Scaling Fourier (phase) input...", nullptr, InputDone, false, false},
    {"fourier re & im", InputFourierReIm, S::Fourier, 0, "not provided: computes no vectors", nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, false, false},
    {"fourier re", InputFourierRe, S::Fourier, 0, "not provided: computes no vectors", nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, false, false},
    {"fourier im", InputFourierIm, S::Fourier, 0, "not provided: computes no vectors", nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, false, false},
    {"cosine transform", InputCosineTransform, S::Cosine, Cosine,
     "every cosine coefficient, (c - mean) / (P DbScaleFactor), with\nP = 400, or 8.5 with \"Scale\" (--ct-scale)",
     ImageLength,
     CosineVector, nullptr, nullptr, "Scaling Cosine input...", nullptr, InputDone, false, false},
    {"cosine part", InputCosinePart, S::Cosine, Band,
     "the cosine coefficients (u, v) with begin <= u + v <= end,\nscaled as \"cosine transform\"", BandLength,
     CosineBand, nullptr, nullptr, "Scaling Cosine input...", nullptr, BandDone, false, false},
    {"cosine part normalized", InputCosinePartNormalized, S::Cosine, Band,
     "that band, each position mapped by its range over the database\n(so an outside image gets no vector of it)",
     BandLength,
     RawCosineBand, NormalizePositions, NormalizedRefusal, "Scaling Cosine input...", nullptr, NormalizedBandDone,
     false, false},
    {"cosine block part", InputCosineBlockPart, S::Pixels, Band | ReadsBlock,
     "the band of the cosine transform of every block x block square,\ndivided by 4000, or 85 with \"Scale\"",
     BlockLength,
     BlockFeatures, nullptr, nullptr, nullptr, "Cosine Block", BlockDone, false, true},
};

static_assert(IndexesInOrder<InputTypeRow>(Rows), "row i of the input types must have index i");

}  // namespace

std::span<const InputTypeRow> InputTypeTable() { return Rows; }

const InputTypeRow* FindInputType(int index) { return RowAt<InputTypeRow>(Rows, index); }

const InputTypeRow& RawInputRow() {
    for (const InputTypeRow& row : Rows)
        if (row.WritesRawInput) return row;
    return Rows[0];
}

const std::vector<const char*>& InputTypeTexts() {
    static const std::vector<const char*> texts = RowTexts<InputTypeRow>(Rows);
    return texts;
}

int InputTypeFromText(const std::string& text) {
    for (const InputTypeRow& row : Rows)
        if (text == row.Text) return row.Index;
    if (text.empty() || text.size() > 9) return -1;
    long value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return -1;
        value = value * 10 + (ch - '0');
    }
    return FindInputType(static_cast<int>(value)) != nullptr ? static_cast<int>(value) : -1;
}

std::string QuotedInputTypes(bool (*keep)(const InputTypeRow&)) {
    std::string text;
    for (const InputTypeRow& row : Rows)
        if (keep(row)) text += (text.empty() ? "\"" : ", \"") + std::string(row.Text) + "\"";
    return text;
}

int SourceLength(InputSource source, int width, int height) {
    switch (source) {
        case InputSource::Fourier: return 4 * width * height;
        case InputSource::Cosine: return width * height;
        case InputSource::Pixels: return 0;
    }
    return 0;
}

bool ComputeSourceData(InputSource source, int a, int b, const unsigned char* pixels, bool compress, float* out) {
    const int n = a * b;
    switch (source) {
        case InputSource::Fourier: return FourierTransform2D(a, b, pixels, out, out + n, out + 2 * n, out + 3 * n);
        case InputSource::Cosine: return CosineTransform2D(a, b, pixels, out, compress);
        case InputSource::Pixels: return true;
    }
    return false;
}

bool ComputeImageInput(const InputTypeRow& row, int a, int b, const unsigned char* pixels,
                       const InputSettings& settings, const InputScaling& scaling, bool cosineCompressed, float* out) {
    if (!row.PerImage() || pixels == nullptr || a <= 0 || b <= 0) return false;
    std::vector<float> data(static_cast<std::size_t>(SourceLength(row.Source, a, b)));
    if (!ComputeSourceData(row.Source, a, b, pixels, cosineCompressed, data.data())) return false;
    std::vector<float> vector(static_cast<std::size_t>(std::max(row.Length(a, b, settings), 0)));
    const ImageInput image{a, b, pixels, data.empty() ? nullptr : data.data()};
    if (!row.Compute(image, settings, scaling, vector.data())) return false;
    std::copy(vector.begin(), vector.end(), out);
    return true;
}

std::string BlockStatusText(int a, int b, int blockSize, int begin, int end) {
    return "Block size = " + std::to_string(BandCount(blockSize, blockSize, begin, end)) +
           "  Sample size = " + std::to_string(BlockSampleSize(a, b, blockSize, begin, end)) +
           "  Image size = " + std::to_string(a * b);
}
