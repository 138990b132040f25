/*
 * Turns an image into the input vector of a chosen type, driven by one table whose rows hold the
 * functions and texts of each type. For a single image, ComputeImageInput first computes the
 * source data the row names, then lets the row select its values from them and scale them in
 * place. The row's length function sizes the vector beforehand, so it has to agree with what the
 * select function writes. Types that need the range over the whole database have a separate step
 * working on all vectors at once. The remaining functions look rows up by index or text and build
 * messages.
 */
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
// Modulus and argument each take a*b values.
int TwiceImageLength(int a, int b, const InputSettings&) { return 2 * a * b; }
int BandLength(int a, int b, const InputSettings& s) { return BandCount(a, b, s.BandBegin, s.BandEnd); }
int BlockLength(int a, int b, const InputSettings& s) {
    return BlockSampleSize(a, b, s.BlockSize, s.BandBegin, s.BandEnd);
}

// ---- One image's vector: its values, then their scaling ----

// p - 128 of every pixel (exact in a float).
bool PixelValues(const ImageInput& image, const InputSettings&, float* out) {
    const int n = image.Width * image.Height;
    // Runs from -128 for p = 0 to 127 for p = 255.
    for (int k = 0; k < n; ++k) out[k] = static_cast<float>(image.Pixels[k] - 128.0);
    return true;
}

// (p - 128) / ActiveInputScale
void ScaleRaw(float* values, int count, const InputSettings&, const InputScaling& scaling) {
    // The divisor comes from the scaling argument, not from the settings. Dividing in double
    // rounds to float only once: p = 0 with a scale of 256 gives -128 / 256 = -0.5.
    const double scale = static_cast<double>(scaling.RawScale) * 1.0;
    for (int k = 0; k < count; ++k) values[k] = static_cast<float>(values[k] / scale);
}

// The Fourier data: modulus at 0, argument at N.
bool ModulusAndArgument(const ImageInput& image, const InputSettings&, float* out) {
    // Relies on the layout ComputeSourceData gives Fourier data: n moduli, then n arguments, so
    // one copy of 2n floats takes both.
    const int n = image.Width * image.Height;
    std::copy(image.Data, image.Data + 2 * n, out);
    return true;
}
bool Modulus(const ImageInput& image, const InputSettings&, float* out) {
    std::copy(image.Data, image.Data + image.Width * image.Height, out);
    return true;
}
bool Argument(const ImageInput& image, const InputSettings&, float* out) {
    // The source data hold both halves even when a type uses one; the argument starts after the n
    // moduli.
    const int n = image.Width * image.Height;
    std::copy(image.Data + n, image.Data + 2 * n, out);
    return true;
}

// (m - ModulusMean) / (3.5 DbScaleFactor), in place.
void ScaleModulus(float* values, int count, const InputSettings& s, const InputScaling& scaling) {
    const double divisor = static_cast<double>(ModulusDivisor) * s.DbScaleFactor;
    for (int k = 0; k < count; ++k) values[k] = static_cast<float>((values[k] - scaling.ModulusMean) / divisor);
}

// phi / (pi DbScaleFactor), in place.
void ScaleArgument(float* values, int count, const InputSettings& s, const InputScaling&) {
    const double divisor = Pi * s.DbScaleFactor;
    for (int k = 0; k < count; ++k) values[k] = static_cast<float>(values[k] / divisor);
}

// The modulus half, then the argument half, each scaled as its own type.
void ScaleModulusAndArgument(float* values, int count, const InputSettings& s, const InputScaling& scaling) {
    // count is 2ab here, so the halves are equal and the border falls where the argument begins.
    // Both scalers work in place on their own part, so their order does not matter.
    const int half = count / 2;
    ScaleModulus(values, half, s, scaling);
    ScaleArgument(values + half, count - half, s, scaling);
}

bool Coefficients(const ImageInput& image, const InputSettings&, float* out) {
    std::copy(image.Data, image.Data + image.Width * image.Height, out);
    return true;
}

bool CoefficientBand(const ImageInput& image, const InputSettings& s, float* out) {
    // The count SelectBand returns is not needed: BandLength sized out with the same grid and the
    // same bounds.
    SelectBand(image.Data, image.Width, image.Height, s.BandBegin, s.BandEnd, out);
    return true;
}

// (c - CosineMean) / (P DbScaleFactor), P = 8.5 with "Scale" ticked, else 400, in place.
void ScaleCoefficients(float* values, int count, const InputSettings& s, const InputScaling& scaling) {
    // Only the divisor is chosen here; whether the coefficients were compressed was settled
    // earlier, by the compress argument of ComputeSourceData.
    const double divisor = static_cast<double>(s.CtScale ? CosineDivisorScaled : CosineDivisor) * s.DbScaleFactor;
    for (int k = 0; k < count; ++k) values[k] = static_cast<float>((values[k] - scaling.CosineMean) / divisor);
}

// Works from the pixels, since a row with source Pixels gets no image.Data. Compression happens
// inside the call, under the same CtScale that picks the divisor in ScaleBlockFeatures. An invalid
// block size comes back as false.
bool BlockFeatures(const ImageInput& image, const InputSettings& s, float* out) {
    return BlockCosineFeatures(image.Width, image.Height, image.Pixels, out, s.BlockSize, s.BandBegin, s.BandEnd,
                               s.CtScale);
}

// value / P', P' = 85 with "Scale" ticked, else 4000, in place.
void ScaleBlockFeatures(float* values, int count, const InputSettings& s, const InputScaling&) {
    // Unlike the whole-image coefficients, block values have no mean subtracted and do not depend
    // on DbScaleFactor.
    const double divisor = s.CtScale ? BlockDivisorScaled : BlockDivisor;
    for (int k = 0; k < count; ++k) values[k] = static_cast<float>(values[k] / divisor);
}

// ---- Over the database ----

// Every position k of the band mapped by its range over the database,
// (v - mid_k) / span_k with mid_k = (max_k + min_k) / 2 and span_k = (max_k - mid_k) floor(n/8);
// 0 where span_k is 0.
void NormalizePositions(float* const* vectors, int count, int n) {
    // Starting values from which the first vector takes over, for values between -100000 and
    // 100000.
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
    // Integer division, so n = 20 gives 2. Example with n = 16: a position ranging from 2 to 6 has
    // mid 4 and span (6 - 4) * 2 = 4, so 6 becomes 0.5 and 2 becomes -0.5.
    const int eighth = n / 8;
    for (int k = 0; k < n; ++k) {
        mids[k] = static_cast<float>((maxima[k] + minima[k]) * 0.5);
        spans[k] = (maxima[k] - mids[k]) * static_cast<float>(eighth);
    }
    // A second pass, because the ranges are final only after every vector has been seen, and the
    // vectors are overwritten here. A position with the same value in all vectors has span 0 and
    // would otherwise divide by zero.
    for (int i = 0; i < count; ++i) {
        float* v = vectors[i];
        for (int k = 0; k < n; ++k) v[k] = spans[k] != 0.0f ? (v[k] - mids[k]) / spans[k] : 0.0f;
    }
}

// ---- Refusals beyond the source and the settings read ----

std::string NormalizedRefusal(int a, int b, const InputSettings& s) {
    // An empty result means that the band is accepted; a text is the reason for refusing it.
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
// Sets of flags for the "settings read" column. They are unrelated to S::Cosine, which names the
// source in the same rows.
constexpr unsigned Cosine = ReadsCtScale;
constexpr unsigned Band = ReadsCtScale | ReadsBand;

// Columns: text, index, source, settings read, help, length, values, scaling, database step,
// refusal, scaling text, per-image text, done text, writes RawInput, kept until changed.
constexpr InputTypeRow Rows[] = {
    {"raw image vector", InputRawImage, S::Pixels, ReadsInputScale, "(p - 128) / \"Input Scale\" of every pixel p",
     ImageLength, PixelValues, ScaleRaw, nullptr, nullptr, "Scaling Raw input...", nullptr, InputDone, true, false},
    {"fourier spectrum & phase", InputFourierSpectrumPhase, S::Fourier, 0,
     "the Fourier modulus, then the phase, each scaled as its own type\n(twice the pixel count)", TwiceImageLength,
     ModulusAndArgument, ScaleModulusAndArgument, nullptr, nullptr, "Scaling Fourier (spectrum&phase) input...",
     nullptr, InputDone, false, false},
    {"fourier spectrum", InputFourierSpectrum, S::Fourier, 0, "the Fourier modulus (m - mean) / (3.5 DbScaleFactor)",
     ImageLength, Modulus, ScaleModulus, nullptr, nullptr, "Scaling Fourier (spectrum) input...", nullptr, InputDone,
     false, false},
    {"fourier phase", InputFourierPhase, S::Fourier, 0, "the Fourier phase / (pi DbScaleFactor)", ImageLength, Argument,
     ScaleArgument, nullptr, nullptr, "Scaling Fourier (phase) input...", nullptr, InputDone, false, false},
    {"fourier re & im", InputFourierReIm, S::Fourier, 0, "not provided: computes no vectors", nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"fourier re", InputFourierRe, S::Fourier, 0, "not provided: computes no vectors", nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"fourier im", InputFourierIm, S::Fourier, 0, "not provided: computes no vectors", nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
    {"cosine transform", InputCosineTransform, S::Cosine, Cosine,
     "every cosine coefficient, (c - mean) / (P DbScaleFactor), with\nP = 400, or 8.5 with \"Scale\" (--ct-scale)",
     ImageLength, Coefficients, ScaleCoefficients, nullptr, nullptr, "Scaling Cosine input...", nullptr, InputDone,
     false, false},
    {"cosine part", InputCosinePart, S::Cosine, Band,
     "the cosine coefficients (u, v) with begin <= u + v <= end,\nscaled as \"cosine transform\"", BandLength,
     CoefficientBand, ScaleCoefficients, nullptr, nullptr, "Scaling Cosine input...", nullptr, BandDone, false, false},
    {"cosine part normalized", InputCosinePartNormalized, S::Cosine, Band,
     "that band, each position mapped by its range over the database\n(so an outside image gets no vector of it)",
     BandLength, CoefficientBand, nullptr, NormalizePositions, NormalizedRefusal, "Scaling Cosine input...", nullptr,
     NormalizedBandDone, false, false},
    {"cosine block part", InputCosineBlockPart, S::Pixels, Band | ReadsBlock,
     "the band of the cosine transform of every block x block square,\ndivided by 4000, or 85 with \"Scale\"",
     BlockLength, BlockFeatures, ScaleBlockFeatures, nullptr, nullptr, nullptr, "Cosine Block", BlockDone, false,
     true},
};

// Stops the build when a row is inserted or moved without renumbering, as lookups by index count
// on this order.
static_assert(IndexesInOrder<InputTypeRow>(Rows), "row i of the input types must have index i");

}  // namespace

std::span<const InputTypeRow> InputTypeTable() { return Rows; }

// InputTypeFromText takes a null result to mean that no row has that index.
const InputTypeRow* FindInputType(int index) { return RowAt<InputTypeRow>(Rows, index); }

// Finds the row by its flag instead of a fixed position; the fallback keeps the returned reference
// valid if no row carries the flag.
const InputTypeRow& RawInputRow() {
    for (const InputTypeRow& row : Rows)
        if (row.WritesRawInput) return row;
    return Rows[0];
}

const std::vector<const char*>& InputTypeTexts() {
    // Built on the first call and kept, so the reference and the pointers in it stay usable
    // afterwards.
    static const std::vector<const char*> texts = RowTexts<InputTypeRow>(Rows);
    return texts;
}

// Accepts a row's exact text or its index in decimal digits: "cosine part", "8" and "08" all give
// 8. Anything else gives -1.
int InputTypeFromText(const std::string& text) {
    for (const InputTypeRow& row : Rows)
        if (text == row.Text) return row.Index;
    // At most nine digits: 999999999 still fits a 32-bit int, so the casts below cannot change the
    // value.
    if (text.empty() || text.size() > 9) return -1;
    long value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return -1;
        value = value * 10 + (ch - '0');
    }
    return FindInputType(static_cast<int>(value)) != nullptr ? static_cast<int>(value) : -1;
}

// Joins the texts of the rows that keep accepts, as "a", "b"; the text being still empty marks the
// first one, which gets no comma. No accepted row gives "".
std::string QuotedInputTypes(bool (*keep)(const InputTypeRow&)) {
    std::string text;
    for (const InputTypeRow& row : Rows)
        if (keep(row)) text += (text.empty() ? "\"" : ", \"") + std::string(row.Text) + "\"";
    return text;
}

// Number of floats ComputeSourceData writes for the source. Pixels needs none, because its rows
// read the image itself.
int SourceLength(InputSource source, int width, int height) {
    switch (source) {
        case InputSource::Fourier: return 2 * width * height;
        case InputSource::Cosine: return width * height;
        case InputSource::Pixels: return 0;
    }
    return 0;
}

// out must hold SourceLength floats; for Pixels it is not touched and may be null. compress
// matters to the cosine source alone.
bool ComputeSourceData(InputSource source, int a, int b, const unsigned char* pixels, bool compress, float* out) {
    const int n = a * b;
    switch (source) {
        // The argument goes directly behind the n moduli, the layout the Fourier select functions
        // expect.
        case InputSource::Fourier: return FourierModulusArgument2D(a, b, pixels, out, out + n);
        case InputSource::Cosine: return CosineTransform2D(a, b, pixels, out, compress);
        case InputSource::Pixels: return true;
    }
    return false;
}

bool ComputeImageInput(const InputTypeRow& row, int a, int b, const unsigned char* pixels,
                       const InputSettings& settings, const InputScaling& scaling, bool cosineCompressed, float* out) {
    // Has to come first: rows that compute no vectors have null Length and Select, which are
    // called below.
    if (!row.PerImage() || pixels == nullptr || a <= 0 || b <= 0) return false;
    std::vector<float> data(static_cast<std::size_t>(SourceLength(row.Source, a, b)));
    if (!ComputeSourceData(row.Source, a, b, pixels, cosineCompressed, data.data())) return false;
    // A negative length would turn into a huge size in the cast, hence the lower bound of 0.
    std::vector<float> vector(static_cast<std::size_t>(std::max(row.Length(a, b, settings), 0)));
    const ImageInput image{a, b, pixels, data.empty() ? nullptr : data.data()};
    if (!row.Select(image, settings, vector.data())) return false;
    // Null for a type that is scaled over the database instead.
    if (row.Scale != nullptr) row.Scale(vector.data(), static_cast<int>(vector.size()), settings, scaling);
    // Copied only at the end, so out is unchanged on every false return. The caller provides room
    // for row.Length values.
    std::copy(vector.begin(), vector.end(), out);
    return true;
}

// "Block size" here is the number of values per block, not its side. For a 92 x 112 image with
// side 8 and band 0 to 1, each block gives 3 values and there are 12 * 14 = 168 blocks, so the
// text shows 3, 504 and 10304.
std::string BlockStatusText(int a, int b, int blockSize, int begin, int end) {
    return "Block size = " + std::to_string(BandCount(blockSize, blockSize, begin, end)) +
           "  Sample size = " + std::to_string(BlockSampleSize(a, b, blockSize, begin, end)) +
           "  Image size = " + std::to_string(a * b);
}
