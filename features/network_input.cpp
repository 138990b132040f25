#include "features/network_input.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "facedb/memory_budget.h"
#include "features/block_cosine.h"
#include "features/cosine_band.h"
#include "features/spectral_transforms.h"
#include "features/transform_terms.h"

const char* const InputTypeNames[InputTypeCount] = {
    "raw image vector",  "fourier spectrum & phase",
    "fourier spectrum",  "fourier phase",
    "fourier re & im",   "fourier re",
    "fourier im",        "cosine transform",
    "cosine part",       "cosine part normalized",
    "cosine block part",
};

int InputTypeFromText(const std::string& text) {
    for (int i = 0; i < InputTypeCount; ++i)
        if (text == InputTypeNames[i]) return i;
    if (text.empty() || text.size() > 2) return -1;
    int value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return -1;
        value = value * 10 + (ch - '0');
    }
    return value < InputTypeCount ? value : -1;
}

float DbScaleFactorFor(int scaleShift) {
    const int scale = std::clamp(scaleShift, 0, 3);
    double factor = 1.0;
    for (int i = 0; i < 3 - scale; ++i) factor *= 10.0;
    return static_cast<float>(factor);
}

const char* InputScaleTextFor(int scaleShift) {
    static const char* const texts[4] = {"6400", "2560", "1280", "640"};
    return scaleShift >= 0 && scaleShift < 4 ? texts[scaleShift] : "1280";
}

std::string BlockStatusText(int a, int b, int blockSize, int begin, int end) {
    return "Block size = " + std::to_string(BandCount(blockSize, blockSize, begin, end)) +
           "  Sample size = " + std::to_string(BlockSampleSize(a, b, blockSize, begin, end)) +
           "  Image size = " + std::to_string(a * b);
}

void ClearInputData(const InputSets& sets, InputState& state) {
    sets.RawInput->Clear();
    sets.FourierData->Clear();
    sets.TransformInput->Clear();
    sets.CosineData->Clear();
    state.RawInputScale = 0.0f;
    state.HeldBlock = InputState::BlockKey{};
}

namespace {

using transform_terms::Pi;

// Walks every image of the database: class c below ClassCount, sample s below its
// SampleCount, in that order.
template <typename Visit>
void ForEachImage(const CFaceDB& db, Visit visit) {
    for (int c = 0; c < db.ClassCount; ++c) {
        const int samples = db.Classes[c].SampleCount;
        for (int s = 0; s < samples; ++s) visit(c, s);
    }
}

std::string ImageText(const char* what, const CFaceDB& db, int c, int s) {
    return std::string("Calculating ") + what + " input for " + db.Classes[c].Name + " - " +
           db.Classes[c].Samples[s].Name + "...";
}

void Say(const StatusFunction& status, const std::string& text) {
    if (status) status(text);
}

// A set that must be filled anew: empty, holding vectors of another length, or shaped for
// other counts of images.
bool NeedsFill(const CFaceDB& db, const CClassSet<float>& set, int length) {
    if (set.Empty || set.VectorLength != length || set.ClassSlots() < db.ClassCount) return true;
    for (int c = 0; c < db.ClassCount; ++c)
        if (set.SampleSlots(c) < db.Classes[c].SampleCount) return true;
    return false;
}

// Mean of `count` values from `offset` of every image's vector: a float sum in ascending
// order (images in database order, values in index order) over (images * count); 0 without values.
float DataMean(const CFaceDB& db, const CClassSet<float>& set, int offset, int count) {
    float sum = 0.0f;
    long long values = 0;
    ForEachImage(db, [&](int c, int s) {
        const float* v = set.Vectors[c][s] + offset;
        // sum = sum + v[k], k ascending
        for (int k = 0; k < count; ++k) sum = sum + v[k];
        values += count;
    });
    return values > 0 ? sum / static_cast<float>(values) : 0.0f;
}

void FillFourierData(const CFaceDB& db, const CClassSet<unsigned char>& rawImages, CClassSet<float>& data,
                     InputState& state, const StatusFunction& status) {
    const int a = db.Width, b = db.Height, n = a * b;
    data.AllocateForDatabase(db, 4 * n);
    ForEachImage(db, [&](int c, int s) {
        Say(status, ImageText("Fourier", db, c, s));
        float* v = data.Vectors[c][s];
        FourierTransform2D(a, b, rawImages.Vectors[c][s], v, v + n, v + 2 * n, v + 3 * n);
        ++state.FourierTransformsRun;
    });
    state.ModulusMean = DataMean(db, data, 2 * n, n);
}

void FillCosineData(const CFaceDB& db, const CClassSet<unsigned char>& rawImages, CClassSet<float>& data, bool compress,
                    InputState& state, const StatusFunction& status) {
    const int a = db.Width, b = db.Height, n = a * b;
    data.AllocateForDatabase(db, n);
    ForEachImage(db, [&](int c, int s) {
        Say(status, ImageText("Cosine", db, c, s));
        CosineTransform2D(a, b, rawImages.Vectors[c][s], data.Vectors[c][s], compress);
        ++state.CosineTransformsRun;
    });
    state.CosineMean = DataMean(db, data, 0, n);
    state.CosineCompressed = compress;
}

std::string FormatNumber(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// Why this type cannot be computed for this database and these settings; "" when it can.
std::string RefusalText(const CFaceDB& db, const InputSettings& settings) {
    const int type = settings.InputType;
    if (type < 0 || type >= InputTypeCount)
        return "Input not computed: there is no input type " + std::to_string(type) + " (types are 0..10)";
    const int a = db.Width, b = db.Height;
    if (db.SampleSize <= 0 || a <= 0 || b <= 0 || db.SampleSize != a * b)
        return "Input not computed: no database with a known image size is loaded";
    if (type == InputRawImage) {
        if (settings.InputScaleValue == 0.0f || !std::isfinite(settings.InputScaleValue))
            return "Input not computed: the input scale must be a nonzero number, found " +
                   FormatNumber(settings.InputScaleValue);
        return "";
    }
    const bool banded = type == InputCosinePart || type == InputCosinePartNormalized || type == InputCosineBlockPart;
    if (banded && settings.BandBegin > settings.BandEnd)
        return "Input not computed: the band begins at " + std::to_string(settings.BandBegin) + " after its end " +
               std::to_string(settings.BandEnd) + "; make \"begin\" at most \"end\"";
    if (type == InputCosineBlockPart) {
        if (!BlockSizeValid(a, b, settings.BlockSize))
            return "Input not computed: the block size must lie in 1.." + std::to_string(MaxBlockSide) +
                   " and fit the image, found " + std::to_string(settings.BlockSize) + " for " + std::to_string(a) +
                   " x " + std::to_string(b) + " images";
        if (BandCount(settings.BlockSize, settings.BlockSize, settings.BandBegin, settings.BandEnd) <= 0)
            return "Input not computed: the band " + std::to_string(settings.BandBegin) + ".." +
                   std::to_string(settings.BandEnd) + " holds no coefficient of a " + std::to_string(settings.BlockSize) +
                   " x " + std::to_string(settings.BlockSize) + " block";
        return "";
    }
    if (!TransformSizeValid(a, b))
        return "Input not computed: the transforms take images of at most " + std::to_string(MaxTransformSide) + " x " +
               std::to_string(MaxTransformSide) + " pixels, found " + std::to_string(a) + " x " + std::to_string(b);
    if (banded) {
        const int n = BandCount(a, b, settings.BandBegin, settings.BandEnd);
        if (n <= 0)
            return "Input not computed: the band " + std::to_string(settings.BandBegin) + ".." +
                   std::to_string(settings.BandEnd) + " holds no coefficient of " + std::to_string(a) + " x " +
                   std::to_string(b) + " images";
        // Normalisation divides by floor(n / 8): fewer positions would give all-zero vectors.
        if (type == InputCosinePartNormalized && n < 8)
            return "Input not computed: cosine part normalized needs at least 8 positions, found " + std::to_string(n);
    }
    if (type == InputCosinePartNormalized) {
        const int n = BandCount(a, b, settings.BandBegin, settings.BandEnd);
        if (n > MaxNormalizedPositions)
            return "Input not computed: cosine part normalized takes at most " +
                   std::to_string(MaxNormalizedPositions) + " positions, found " + std::to_string(n);
    }
    return "";
}

// Why the sets this type fills would not fit the memory: "" when they do. The sets filled
// anew are counted at their new size, less what they hold now.
std::string MemoryRefusal(const CFaceDB& db, const InputSets& sets, const InputSettings& settings) {
    const int type = settings.InputType;
    const int a = db.Width, b = db.Height, n = a * b;
    std::uint64_t need = 0, freed = 0;
    auto replace = [&](const CClassSet<float>& set, int length) {
        need += CClassSet<float>::BytesForDatabase(db, length);
        freed += set.BytesHeld();
    };
    auto refill = [&](const CClassSet<float>& set, int length) {
        if (NeedsFill(db, set, length)) replace(set, length);
    };
    if (type == InputRawImage) refill(*sets.RawInput, n);
    if (type >= InputFourierSpectrumPhase && type <= InputFourierIm) refill(*sets.FourierData, 4 * n);
    if (type == InputFourierSpectrumPhase) replace(*sets.TransformInput, 2 * n);
    if (type == InputFourierSpectrum || type == InputFourierPhase) replace(*sets.TransformInput, n);
    if (type == InputCosineTransform || type == InputCosinePart || type == InputCosinePartNormalized)
        refill(*sets.CosineData, n);
    if (type == InputCosineTransform) replace(*sets.TransformInput, n);
    if (type == InputCosinePart || type == InputCosinePartNormalized)
        replace(*sets.TransformInput, BandCount(a, b, settings.BandBegin, settings.BandEnd));
    if (type == InputCosineBlockPart)
        replace(*sets.TransformInput, BlockSampleSize(a, b, settings.BlockSize, settings.BandBegin, settings.BandEnd));
    return MemoryShortage(need, "Input not computed: the input vectors of its " + std::to_string(db.ImageCount) + " images",
                          freed);
}

// Types 1 to 3: the modulus and/or argument quarters of the Fourier data, scaled.
void ScaleFourier(const CFaceDB& db, const InputSets& sets, const InputSettings& settings, const InputState& state) {
    const int type = settings.InputType;
    const int n = db.Width * db.Height;
    const bool spectrum = type == InputFourierSpectrumPhase || type == InputFourierSpectrum;
    const bool phase = type == InputFourierSpectrumPhase || type == InputFourierPhase;
    const double modulusDivisor = static_cast<double>(ModulusDivisor) * settings.DbScaleFactor;
    const double phaseDivisor = Pi * settings.DbScaleFactor;
    const float mean = state.ModulusMean;
    sets.TransformInput->AllocateForDatabase(db, spectrum && phase ? 2 * n : n);
    ForEachImage(db, [&](int c, int s) {
        const float* data = sets.FourierData->Vectors[c][s];
        float* out = sets.TransformInput->Vectors[c][s];
        if (spectrum) {
            // (m - ModulusMean) / (3.5 DbScaleFactor)
            for (int k = 0; k < n; ++k) out[k] = static_cast<float>((data[2 * n + k] - mean) / modulusDivisor);
            out += n;
        }
        if (phase) {
            // phi / (pi DbScaleFactor)
            for (int k = 0; k < n; ++k) out[k] = static_cast<float>(data[3 * n + k] / phaseDivisor);
        }
    });
}

// Type 9: every position k of the band mapped by its range over the database,
// (v - mid_k) / span_k with mid_k = (max_k + min_k) / 2 and span_k = (max_k - mid_k) floor(n/8);
// 0 where span_k is 0.
void NormalizeBand(const CFaceDB& db, CClassSet<float>& set, int n) {
    std::vector<float> maxima(static_cast<std::size_t>(n), -100000.0f);
    std::vector<float> minima(static_cast<std::size_t>(n), 100000.0f);
    ForEachImage(db, [&](int c, int s) {
        const float* v = set.Vectors[c][s];
        for (int k = 0; k < n; ++k) {
            if (v[k] > maxima[k]) maxima[k] = v[k];
            if (v[k] < minima[k]) minima[k] = v[k];
        }
    });
    std::vector<float> mids(maxima.size()), spans(maxima.size());
    const int eighth = n / 8;
    for (int k = 0; k < n; ++k) {
        mids[k] = static_cast<float>((maxima[k] + minima[k]) * 0.5);
        spans[k] = (maxima[k] - mids[k]) * static_cast<float>(eighth);
    }
    ForEachImage(db, [&](int c, int s) {
        float* v = set.Vectors[c][s];
        for (int k = 0; k < n; ++k) v[k] = spans[k] != 0.0f ? (v[k] - mids[k]) / spans[k] : 0.0f;
    });
}

InputState::BlockKey BlockKeyFor(const CFaceDB& db, const InputSettings& settings, const CClassSet<float>& set) {
    InputState::BlockKey key;
    key.Valid = true;
    key.Width = db.Width;
    key.Height = db.Height;
    key.ImageCount = db.ImageCount;
    key.ClassCount = db.ClassCount;
    key.BlockSize = settings.BlockSize;
    key.BandBegin = settings.BandBegin;
    key.BandEnd = settings.BandEnd;
    key.CtScale = settings.CtScale;
    key.FirstVector = set.Empty ? nullptr : set.At(0, 0);
    return key;
}

bool SameKey(const InputState::BlockKey& x, const InputState::BlockKey& y) {
    return x.Valid && y.Valid && x.Width == y.Width && x.Height == y.Height && x.ImageCount == y.ImageCount &&
           x.ClassCount == y.ClassCount && x.BlockSize == y.BlockSize && x.BandBegin == y.BandBegin &&
           x.BandEnd == y.BandEnd && x.CtScale == y.CtScale && x.FirstVector == y.FirstVector;
}

// Type 10: block features of every image divided by P'; recomputed when BlockChanged is set
// or when TransformInput does not hold the features of this database with these settings.
void ComputeBlockInput(const CFaceDB& db, const CClassSet<unsigned char>& rawImages, const InputSets& sets,
                       const InputSettings& settings, InputState& state, const StatusFunction& status) {
    const int a = db.Width, b = db.Height;
    const int n = BlockSampleSize(a, b, settings.BlockSize, settings.BandBegin, settings.BandEnd);
    CClassSet<float>& set = *sets.TransformInput;
    const bool held = !set.Empty && set.VectorLength == n && SameKey(state.HeldBlock, BlockKeyFor(db, settings, set));
    if (state.BlockChanged || !held) {
        state.BlockChanged = false;
        const double divisor = settings.CtScale ? BlockDivisorScaled : BlockDivisor;
        set.AllocateForDatabase(db, n);
        ForEachImage(db, [&](int c, int s) {
            Say(status, ImageText("Cosine Block", db, c, s));
            float* v = set.Vectors[c][s];
            BlockCosineFeatures(a, b, rawImages.Vectors[c][s], v, settings.BlockSize, settings.BandBegin,
                                settings.BandEnd, settings.CtScale);
            ++state.BlockFeaturesRun;
            // value / P'
            for (int k = 0; k < n; ++k) v[k] = static_cast<float>(v[k] / divisor);
        });
        state.HeldBlock = BlockKeyFor(db, settings, set);
    }
    Say(status, BlockStatusText(a, b, settings.BlockSize, settings.BandBegin, settings.BandEnd));
}

}   // namespace

InputOutcome ComputeNetworkInput(const CFaceDB& db, const CClassSet<unsigned char>& rawImages, const InputSets& sets,
                                 const InputSettings& settings, InputState& state, const StatusFunction& status) {
    InputOutcome outcome;
    std::string refusal = RefusalText(db, settings);
    if (refusal.empty()) refusal = MemoryRefusal(db, sets, settings);
    if (!refusal.empty()) {
        // Nothing changes: the networks keep reading the set of the last computed type.
        outcome.ActiveInput = state.InputTypeIndex == InputRawImage ? sets.RawInput : sets.TransformInput;
        Say(status, refusal);
        return outcome;
    }

    // Whatever follows may rewrite any of the sets.
    for (CClassSet<float>* set : {sets.RawInput, sets.FourierData, sets.CosineData, sets.TransformInput})
        if (set != nullptr) set->Changed();

    const int type = settings.InputType;
    state.ActiveInputScale = settings.InputScaleValue;
    state.InputTypeIndex = type;
    outcome.ActiveInput = type == InputRawImage ? sets.RawInput : sets.TransformInput;

    const int a = db.Width, b = db.Height, n = a * b;
    const bool fourier = type >= InputFourierSpectrumPhase && type <= InputFourierIm;
    if (fourier && NeedsFill(db, *sets.FourierData, 4 * n))
        FillFourierData(db, rawImages, *sets.FourierData, state, status);

    switch (type) {
        case InputRawImage: {
            CClassSet<float>& raw = *sets.RawInput;
            if (NeedsFill(db, raw, n)) raw.AllocateForDatabase(db, -1);
            Say(status, "Scaling Raw input...");
            const double scale = static_cast<double>(state.ActiveInputScale) * 1.0;
            ForEachImage(db, [&](int c, int s) {
                const unsigned char* p = rawImages.Vectors[c][s];
                float* out = raw.Vectors[c][s];
                // (p - 128) / ActiveInputScale
                for (int k = 0; k < n; ++k) out[k] = static_cast<float>((p[k] - 128.0) / scale);
            });
            state.RawInputScale = state.ActiveInputScale;
            break;
        }
        case InputFourierSpectrumPhase:
            Say(status, "Scaling Fourier (spectrum&phase) input...");
            ScaleFourier(db, sets, settings, state);
            break;
        case InputFourierSpectrum:
            Say(status, "Scaling Fourier (spectrum) input...");
            ScaleFourier(db, sets, settings, state);
            break;
        case InputFourierPhase:
            Say(status, "Scaling Fourier (phase) input...");
            ScaleFourier(db, sets, settings, state);
            break;
        case InputFourierReIm:
        case InputFourierRe:
        case InputFourierIm: Say(status, "Such input type not realized yet"); return outcome;
        case InputCosineTransform:
        case InputCosinePart:
        case InputCosinePartNormalized: {
            if (NeedsFill(db, *sets.CosineData, n))
                FillCosineData(db, rawImages, *sets.CosineData, settings.CtScale, state, status);
            const double divisor =
                static_cast<double>(settings.CtScale ? CosineDivisorScaled : CosineDivisor) * settings.DbScaleFactor;
            const float mean = state.CosineMean;
            Say(status, "Scaling Cosine input...");
            CClassSet<float>& set = *sets.TransformInput;
            if (type == InputCosineTransform) {
                set.AllocateForDatabase(db, n);
                ForEachImage(db, [&](int c, int s) {
                    const float* data = sets.CosineData->Vectors[c][s];
                    float* out = set.Vectors[c][s];
                    // (c - CosineMean) / (P DbScaleFactor)
                    for (int k = 0; k < n; ++k) out[k] = static_cast<float>((data[k] - mean) / divisor);
                });
                break;
            }
            const int band = BandCount(a, b, settings.BandBegin, settings.BandEnd);
            set.AllocateForDatabase(db, band);
            ForEachImage(db, [&](int c, int s) {
                SelectBand(sets.CosineData->Vectors[c][s], a, b, settings.BandBegin, settings.BandEnd,
                           set.Vectors[c][s]);
            });
            state.HeldBlock.Valid = false;
            outcome.Computed = true;
            if (type == InputCosinePart) {
                ForEachImage(db, [&](int c, int s) {
                    float* v = set.Vectors[c][s];
                    // (c - CosineMean) / (P DbScaleFactor)
                    for (int k = 0; k < band; ++k) v[k] = static_cast<float>((v[k] - mean) / divisor);
                });
                Say(status, "cosine part sample size = " + std::to_string(band));
            } else {
                NormalizeBand(db, set, band);
                Say(status, "cosine part (normalized) sample size = " + std::to_string(band));
            }
            return outcome;
        }
        case InputCosineBlockPart:
            ComputeBlockInput(db, rawImages, sets, settings, state, status);
            outcome.Computed = true;
            return outcome;
        default: return outcome;
    }
    if (type != InputRawImage) state.HeldBlock.Valid = false;
    outcome.Computed = true;
    Say(status, "Calculating input done");
    return outcome;
}
