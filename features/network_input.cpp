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
    // Clamping makes an index below 0 act as 0 (factor 1000) and one above 3 act as 3 (factor 1);
    // index 1 multiplies by ten twice and gives 100.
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
    sets.TransformInput->Clear();
    state.RawInputScale = 0.0f;
    state.HeldBlock = InputState::BlockKey{};
    state.FourierFigures = InputState::DataFigures{};
    state.CosineFigures = InputState::DataFigures{};
}

namespace {

InputState::DataFigures TakenFor(const CFaceDB& db) {
    return {true, db.Width, db.Height, db.ClassCount, db.ImageCount};
}

bool BelongTo(const InputState::DataFigures& figures, const CFaceDB& db) {
    const InputState::DataFigures now = TakenFor(db);
    return figures.Taken && figures.Width == now.Width && figures.Height == now.Height &&
           figures.ClassCount == now.ClassCount && figures.ImageCount == now.ImageCount;
}

const InputState::DataFigures* FiguresOfSource(InputSource source, const InputState& state) {
    switch (source) {
        case InputSource::Fourier: return &state.FourierFigures;
        case InputSource::Cosine: return &state.CosineFigures;
        case InputSource::Pixels: return nullptr;
    }
    return nullptr;
}

// The compression of the database's cosine coefficients: "Scale" when an input first needs
// them, kept until the next database.
bool CosineCompression(const CFaceDB& db, const InputState& state, const InputSettings& settings) {
    return BelongTo(state.CosineFigures, db) ? state.CosineCompressed : settings.CtScale;
}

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
    // Calling an empty std::function throws, so a caller that wants no messages can pass one.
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

// One pass of a row's Source over the database: each image's transform into one work buffer
// (SourceLength values, reused for every image), and the mean the database's data give, a
// float sum in ascending order (images in database order, values in index order) over
// (images * N); 0 without values.
class SourcePass {
public:
    SourcePass(InputSource source, const CFaceDB& db, const InputState& state, const InputSettings& settings)
        : Source(source), Width(db.Width), Height(db.Height),
          Compress(source == InputSource::Cosine && CosineCompression(db, state, settings)),
          Work(static_cast<std::size_t>(SourceLength(source, db.Width, db.Height))) {}

    // The data of one image, or null for Pixels; the pointer holds until the next image.
    const float* Transform(const unsigned char* pixels, InputState& state) {
        if (Source == InputSource::Pixels) return nullptr;
        ComputeSourceData(Source, Width, Height, pixels, Compress, Work.data());
        // sum = sum + v[k], k ascending over the first N values: the modulus of the Fourier
        // data, every coefficient of the cosine data.
        const int n = Width * Height;
        for (int k = 0; k < n; ++k) Sum = Sum + Work[static_cast<std::size_t>(k)];
        Values += n;
        ++(Source == InputSource::Fourier ? state.FourierTransformsRun : state.CosineTransformsRun);
        return Work.data();
    }

    // After every image: the database's figures in state.
    void TakeFigures(const CFaceDB& db, InputState& state) const {
        const float mean = Values > 0 ? Sum / static_cast<float>(Values) : 0.0f;
        if (Source == InputSource::Fourier) {
            state.ModulusMean = mean;
            state.FourierFigures = TakenFor(db);
        } else if (Source == InputSource::Cosine) {
            state.CosineMean = mean;
            state.CosineCompressed = Compress;
            state.CosineFigures = TakenFor(db);
        }
    }

    // The work buffer's bytes.
    static std::uint64_t BytesFor(InputSource source, int a, int b) {
        return static_cast<std::uint64_t>(SourceLength(source, a, b)) * sizeof(float);
    }

private:
    InputSource Source;
    int Width, Height;
    bool Compress;
    std::vector<float> Work;
    float Sum = 0.0f;
    long long Values = 0;
};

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

// Why the set this type fills would not fit the memory: "" when it does. A set filled anew
// is counted at its new size, less what it holds now; the work buffer of the transforms
// comes on top.
std::string MemoryRefusal(const CFaceDB& db, const InputSets& sets, const InputSettings& settings,
                          const InputTypeRow& row) {
    const int a = db.Width, b = db.Height;
    std::uint64_t need = SourcePass::BytesFor(row.Source, a, b), freed = 0;
    auto replace = [&](const CClassSet<float>& set, int length) {
        need += CClassSet<float>::BytesForDatabase(db, length);
        freed += set.BytesHeld();
    };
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
    // Both keys must be valid, so a cleared or invalidated key matches nothing even when the other
    // fields agree.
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

    // Whatever follows may rewrite either set.
    for (CClassSet<float>* set : {sets.RawInput, sets.TransformInput})
        if (set != nullptr) set->Changed();

    state.ActiveInputScale = settings.InputScaleValue;
    state.InputTypeIndex = row->Index;
    outcome.ActiveInput = row->WritesRawInput ? sets.RawInput : sets.TransformInput;
    // One image's transform into the pass's work buffer, with its progress text.
    const char* sourceText = row->Source == InputSource::Fourier ? "Fourier" : "Cosine";
    auto transform = [&](SourcePass& pass, int c, int s) {
        if (row->Source != InputSource::Pixels) Say(status, ImageText(sourceText, db, c, s));
        return pass.Transform(rawImages.Vectors[c][s], state);
    };

    if (!row->Provided()) {
        // The transforms are run first, even for a type that then computes nothing: the
        // database's figures are taken, and the views show its transform data from now on.
        if (row->Source != InputSource::Pixels && !TransformDataTaken(row->Source, db, state)) {
            SourcePass pass(row->Source, db, state, settings);
            ForEachImage(db, [&](int c, int s) { transform(pass, c, s); });
            pass.TakeFigures(db, state);
        }
        Say(status, "Such input type not realized yet");
        return outcome;
    }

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
    std::vector<float*> vectors;
    if (compute) {
        vectors.reserve(static_cast<std::size_t>(std::max(db.ImageCount, 0)));
        if (!row->WritesRawInput || NeedsFill(db, set, length)) set.AllocateForDatabase(db, length);
        // Every image's values straight into its vector, its transform (when the row reads
        // one) in the work buffer; the sums of the database's figures in the same pass.
        // The refusal checks above are the conditions under which every row's function succeeds.
        SourcePass pass(row->Source, db, state, settings);
        ForEachImage(db, [&](int c, int s) {
            const float* data = transform(pass, c, s);
            if (row->ImageText != nullptr) Say(status, ImageText(row->ImageText, db, c, s));
            const ImageInput image{a, b, rawImages.Vectors[c][s], data};
            row->Select(image, settings, set.Vectors[c][s]);
            if (row->KeptUntilChanged) ++state.BlockFeaturesRun;
            vectors.push_back(set.Vectors[c][s]);
        });
        pass.TakeFigures(db, state);
    }
    if (row->ScalingText != nullptr) Say(status, row->ScalingText);
    if (compute) {
        const InputScaling scaling{state.ActiveInputScale, state.ModulusMean, state.CosineMean};
        if (row->Scale != nullptr)
            for (float* v : vectors) row->Scale(v, length, settings, scaling);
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

bool TransformDataTaken(InputSource source, const CFaceDB& db, const InputState& state) {
    const InputState::DataFigures* figures = FiguresOfSource(source, state);
    return figures != nullptr && BelongTo(*figures, db);
}

bool ImageTransformData(InputSource source, const CFaceDB& db, const CClassSet<unsigned char>& rawImages,
                        const InputState& state, int c, int s, std::vector<float>& out) {
    const int a = db.Width, b = db.Height, n = a * b;
    if (!TransformDataTaken(source, db, state) || db.SampleSize != n || !TransformSizeValid(a, b)) return false;
    if (c < 0 || c >= db.ClassCount || s < 0 || s >= db.Classes[c].SampleCount || rawImages.VectorLength != n)
        return false;
    const unsigned char* pixels = rawImages.At(c, s);
    if (pixels == nullptr) return false;
    if (source == InputSource::Cosine) {
        out.resize(static_cast<std::size_t>(n));
        return CosineTransform2D(a, b, pixels, out.data(), state.CosineCompressed);
    }
    out.resize(4 * static_cast<std::size_t>(n));
    float* v = out.data();
    return FourierTransform2D(a, b, pixels, v, v + n, v + 2 * n, v + 3 * n);
}
