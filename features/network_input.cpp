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

void ClearInputData(const InputSets& sets, InputState& state) {
    sets.RawInput->Clear();
    sets.FourierData->Clear();
    sets.TransformInput->Clear();
    sets.CosineData->Clear();
    state.RawInputScale = 0.0f;
    state.HeldBlock = InputState::BlockKey{};
}

namespace {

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

// The transform data a row reads, kept for the database: computed for every image when the
// set is empty or of another length, with its mean. Null for rows that read the pixels.
CClassSet<float>* SourceData(InputSource source, const CFaceDB& db, const CClassSet<unsigned char>& rawImages,
                             const InputSets& sets, const InputSettings& settings, InputState& state,
                             const StatusFunction& status) {
    if (source == InputSource::Pixels) return nullptr;
    const bool fourier = source == InputSource::Fourier;
    CClassSet<float>& data = fourier ? *sets.FourierData : *sets.CosineData;
    const int a = db.Width, b = db.Height, n = a * b;
    const int length = SourceLength(source, a, b);
    if (!NeedsFill(db, data, length)) return &data;
    // The compression of the cosine data is "Scale" at the time they are computed.
    const bool compress = !fourier && settings.CtScale;
    data.AllocateForDatabase(db, length);
    ForEachImage(db, [&](int c, int s) {
        Say(status, ImageText(fourier ? "Fourier" : "Cosine", db, c, s));
        ComputeSourceData(source, a, b, rawImages.Vectors[c][s], compress, data.Vectors[c][s]);
        ++(fourier ? state.FourierTransformsRun : state.CosineTransformsRun);
    });
    if (fourier) {
        state.ModulusMean = DataMean(db, data, 2 * n, n);
    } else {
        state.CosineMean = DataMean(db, data, 0, n);
        state.CosineCompressed = compress;
    }
    return &data;
}

std::string FormatNumber(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// Why this type cannot be computed for this database and these settings; "" when it can.
std::string RefusalText(const CFaceDB& db, const InputSettings& settings, const InputTypeRow* row) {
    if (row == nullptr)
        return "Input not computed: there is no input type " + std::to_string(settings.InputType) + " (types are 0.." +
               std::to_string(InputTypeTable().size() - 1) + ")";
    const int a = db.Width, b = db.Height;
    if (db.SampleSize <= 0 || a <= 0 || b <= 0 || db.SampleSize != a * b)
        return "Input not computed: no database with a known image size is loaded";
    const float scale = settings.InputScaleValue;
    if ((row->Reads & ReadsInputScale) && (scale == 0.0f || !std::isfinite(scale)))
        return "Input not computed: the input scale must be a nonzero number, found " +
               FormatNumber(settings.InputScaleValue);
    if ((row->Reads & ReadsBand) && settings.BandBegin > settings.BandEnd)
        return "Input not computed: the band begins at " + std::to_string(settings.BandBegin) + " after its end " +
               std::to_string(settings.BandEnd) + "; make \"begin\" at most \"end\"";
    if (row->Reads & ReadsBlock) {
        if (!BlockSizeValid(a, b, settings.BlockSize))
            return "Input not computed: the block size must lie in 1.." + std::to_string(MaxBlockSide) +
                   " and fit the image, found " + std::to_string(settings.BlockSize) + " for " + std::to_string(a) +
                   " x " + std::to_string(b) + " images";
        if ((row->Reads & ReadsBand) &&
            BandCount(settings.BlockSize, settings.BlockSize, settings.BandBegin, settings.BandEnd) <= 0)
            return "Input not computed: the band " + std::to_string(settings.BandBegin) + ".." +
                   std::to_string(settings.BandEnd) + " holds no coefficient of a " +
                   std::to_string(settings.BlockSize) + " x " + std::to_string(settings.BlockSize) + " block";
    }
    if (row->Source != InputSource::Pixels && !TransformSizeValid(a, b))
        return "Input not computed: the transforms take images of at most " + std::to_string(MaxTransformSide) + " x " +
               std::to_string(MaxTransformSide) + " pixels, found " + std::to_string(a) + " x " + std::to_string(b);
    const bool imageBand = (row->Reads & ReadsBand) && !(row->Reads & ReadsBlock);
    if (imageBand && BandCount(a, b, settings.BandBegin, settings.BandEnd) <= 0)
        return "Input not computed: the band " + std::to_string(settings.BandBegin) + ".." +
               std::to_string(settings.BandEnd) + " holds no coefficient of " + std::to_string(a) + " x " +
               std::to_string(b) + " images";
    if (row->Refusal != nullptr)
        if (const std::string why = row->Refusal(a, b, settings); !why.empty()) return "Input not computed: " + why;
    return "";
}

// Why the sets this type fills would not fit the memory: "" when they do. The sets filled
// anew are counted at their new size, less what they hold now.
std::string MemoryRefusal(const CFaceDB& db, const InputSets& sets, const InputSettings& settings,
                          const InputTypeRow& row) {
    const int a = db.Width, b = db.Height;
    std::uint64_t need = 0, freed = 0;
    auto replace = [&](const CClassSet<float>& set, int length) {
        need += CClassSet<float>::BytesForDatabase(db, length);
        freed += set.BytesHeld();
    };
    if (row.Source != InputSource::Pixels) {
        const CClassSet<float>& data = row.Source == InputSource::Fourier ? *sets.FourierData : *sets.CosineData;
        const int length = SourceLength(row.Source, a, b);
        if (NeedsFill(db, data, length)) replace(data, length);
    }
    if (row.Provided()) {
        const int length = row.Length(a, b, settings);
        if (!row.WritesRawInput) replace(*sets.TransformInput, length);
        else if (NeedsFill(db, *sets.RawInput, length)) replace(*sets.RawInput, length);
    }
    return MemoryShortage(need, "Input not computed: the input vectors of its " + std::to_string(db.ImageCount) + " images",
                          freed);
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

}   // namespace

InputOutcome ComputeNetworkInput(const CFaceDB& db, const CClassSet<unsigned char>& rawImages, const InputSets& sets,
                                 const InputSettings& settings, InputState& state, const StatusFunction& status) {
    InputOutcome outcome;
    const InputTypeRow* row = FindInputType(settings.InputType);
    std::string refusal = RefusalText(db, settings, row);
    if (refusal.empty()) refusal = MemoryRefusal(db, sets, settings, *row);
    if (!refusal.empty()) {
        // Nothing changes: the networks keep reading the set of the last computed type.
        const InputTypeRow* held = FindInputType(state.InputTypeIndex);
        outcome.ActiveInput = held != nullptr && held->WritesRawInput ? sets.RawInput : sets.TransformInput;
        Say(status, refusal);
        return outcome;
    }

    // Whatever follows may rewrite any of the sets.
    for (CClassSet<float>* set : {sets.RawInput, sets.FourierData, sets.CosineData, sets.TransformInput})
        if (set != nullptr) set->Changed();

    state.ActiveInputScale = settings.InputScaleValue;
    state.InputTypeIndex = row->Index;
    outcome.ActiveInput = row->WritesRawInput ? sets.RawInput : sets.TransformInput;

    // The transforms are computed first, even for a type that then computes nothing.
    const CClassSet<float>* source = SourceData(row->Source, db, rawImages, sets, settings, state, status);
    if (!row->Provided()) {
        Say(status, "Such input type not realized yet");
        return outcome;
    }
    if (row->ScalingText != nullptr) Say(status, row->ScalingText);

    const int a = db.Width, b = db.Height;
    const int length = row->Length(a, b, settings);
    CClassSet<float>& set = *outcome.ActiveInput;
    bool compute = true;
    if (row->KeptUntilChanged) {
        const bool held =
            !set.Empty && set.VectorLength == length && SameKey(state.HeldBlock, BlockKeyFor(db, settings, set));
        compute = state.BlockChanged || !held;
        if (compute) state.BlockChanged = false;
    }
    if (compute) {
        if (!row->WritesRawInput || NeedsFill(db, set, length)) set.AllocateForDatabase(db, length);
        const InputScaling scaling{state.ActiveInputScale, state.ModulusMean, state.CosineMean};
        std::vector<float*> vectors;
        // The refusal checks above are the conditions under which every row's function succeeds.
        ForEachImage(db, [&](int c, int s) {
            if (row->ImageText != nullptr) Say(status, ImageText(row->ImageText, db, c, s));
            const ImageInput image{a, b, rawImages.Vectors[c][s], source != nullptr ? source->Vectors[c][s] : nullptr};
            row->Compute(image, settings, scaling, set.Vectors[c][s]);
            if (row->KeptUntilChanged) ++state.BlockFeaturesRun;
            vectors.push_back(set.Vectors[c][s]);
        });
        if (row->Finish != nullptr) row->Finish(vectors.data(), static_cast<int>(vectors.size()), length);
    }
    if (row->KeptUntilChanged)
        state.HeldBlock = BlockKeyFor(db, settings, set);
    else if (!row->WritesRawInput)
        state.HeldBlock.Valid = false;
    if (row->WritesRawInput) state.RawInputScale = state.ActiveInputScale;
    outcome.Computed = true;
    Say(status, row->DoneText(a, b, settings));
    return outcome;
}
