// An image from outside the database, recognised as the class "unknown".
#include "experiments/lab.h"

#include <algorithm>
#include <cstring>
#include <numbers>
#include <vector>

#include "features/block_cosine.h"
#include "features/cosine_band.h"
#include "features/spectral_transforms.h"

namespace {

// Copies text into a zero-terminated char[size], cut to fit.
void CopyName(char* dest, std::size_t size, const std::string& text) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

}  // namespace

void Lab::ComputeOutsideComponents(int c) {
    // The outside image is not part of the database, so the components of the database
    // leave its slot alone: it gets its own from the same network, when that network is
    // ready and its components are up to date.
    if (ComponentsPending || !NPCA.Ready || NPCA.NeedsInit() || NetInput.Empty ||
        NetInput.VectorLength != NPCA.Sizes[1] || NPCA.Inputs != ChosenInput())
        return;
    float* components = NetInput.AllocateSlot(c, 0);
    if (components == nullptr) return;
    NPCA.SetInput(c, 0);
    NPCA.Forward();
    std::copy(NPCA.Outputs[1], NPCA.Outputs[1] + NPCA.Sizes[1], components);
    NetInput.Changed();
}

bool Lab::ComputeOutsideInput(int c) {
    const unsigned char* pixels = RawImages.At(c, 0);
    const int a = FaceDB.Width, b = FaceDB.Height, n = FaceDB.SampleSize;
    if (pixels == nullptr || n <= 0) return false;
    const InputSettings& settings = LastInputSettings;
    const int type = Input.InputTypeIndex;

    // Raw vector, whenever the database has raw vectors: (p - 128) / the scale they were
    // computed with (ActiveInputScale when the input is the raw vector).
    if (RawInput.At(0, 0) != nullptr && RawInput.VectorLength == n && Input.RawInputScale != 0.0f) {
        float* raw = RawInput.AllocateSlot(c, 0);
        for (int i = 0; i < n; ++i)
            raw[i] = (static_cast<float>(pixels[i]) - 128.0f) / (Input.RawInputScale * 1.0f);
    } else if (type == InputRawImage) {
        return false;
    }
    if (type == InputRawImage) return true;

    const int length = TransformInput.VectorLength;
    if (TransformInput.Empty || length <= 0) return false;
    float* dest = TransformInput.AllocateSlot(c, 0);
    if (dest == nullptr) return false;
    std::vector<float> values;
    switch (type) {
        case InputFourierSpectrumPhase:
        case InputFourierSpectrum:
        case InputFourierPhase: {
            std::vector<float> re(n), im(n), modulus(n), argument(n);
            if (!FourierTransform2D(a, b, pixels, re.data(), im.data(), modulus.data(), argument.data())) return false;
            // (m - ModulusMean) / (3.5 DbScaleFactor) and phi / (pi DbScaleFactor).
            const double modulusDivisor = static_cast<double>(ModulusDivisor) * settings.DbScaleFactor;
            const double phaseDivisor = std::numbers::pi * settings.DbScaleFactor;
            if (type != InputFourierPhase)
                for (int i = 0; i < n; ++i)
                    values.push_back(static_cast<float>((modulus[i] - Input.ModulusMean) / modulusDivisor));
            if (type != InputFourierSpectrum)
                for (int i = 0; i < n; ++i) values.push_back(static_cast<float>(argument[i] / phaseDivisor));
            break;
        }
        case InputCosineTransform:
        case InputCosinePart: {
            std::vector<float> coefficients(n);
            // Compressed as the database's cosine data were, whatever "Scale" shows now; P
            // follows the box, as it did for the database's vectors.
            if (!CosineTransform2D(a, b, pixels, coefficients.data(), Input.CosineCompressed)) return false;
            // (c - CosineMean) / (P DbScaleFactor).
            const double divisor =
                static_cast<double>(settings.CtScale ? CosineDivisorScaled : CosineDivisor) * settings.DbScaleFactor;
            if (type == InputCosinePart) {
                std::vector<float> band(static_cast<std::size_t>(BandCount(a, b, settings.BandBegin, settings.BandEnd)));
                SelectBand(coefficients.data(), a, b, settings.BandBegin, settings.BandEnd, band.data());
                coefficients = band;
            }
            for (float v : coefficients) values.push_back(static_cast<float>((v - Input.CosineMean) / divisor));
            break;
        }
        case InputCosineBlockPart: {
            const InputState::BlockKey& key = Input.HeldBlock;
            if (!key.Valid) return false;
            const int count = BlockSampleSize(a, b, key.BlockSize, key.BandBegin, key.BandEnd);
            values.resize(static_cast<std::size_t>(count > 0 ? count : 0));
            if (count <= 0 || !BlockCosineFeatures(a, b, pixels, values.data(), key.BlockSize, key.BandBegin,
                                                   key.BandEnd, key.CtScale))
                return false;
            const double divisor = key.CtScale ? BlockDivisorScaled : BlockDivisor;
            for (float& v : values) v = static_cast<float>(v / divisor);
            break;
        }
        default:
            // "cosine part normalized" is normalised per position over the database, and the
            // types 4..6 have no vectors: no vector of the same kind can be made for one image.
            return false;
    }
    if (static_cast<int>(values.size()) != length) return false;
    std::copy(values.begin(), values.end(), dest);
    TransformInput.Changed();
    return true;
}

void Lab::RecognizeImageFile(const std::string& path) {
    const int c = FaceDB.ClassCount;
    if (c <= 0 || FaceDB.SampleSize <= 0 || RawImages.VectorLength != FaceDB.SampleSize) {
        Status("Cannot recognize an outside image: no face database is loaded");
        return;
    }
    const int type = Input.InputTypeIndex;
    if (type == InputCosinePartNormalized || type == InputFourierReIm || type == InputFourierRe ||
        type == InputFourierIm) {
        Status(std::string("Cannot recognize an outside image with the input type \"") + InputTypeNames[type] +
               "\": choose \"raw image vector\", a fourier, \"cosine transform\", \"cosine part\" or "
               "\"cosine block part\" input");
        return;
    }
    std::vector<unsigned char> pixels(static_cast<std::size_t>(FaceDB.SampleSize));
    const std::string notAPicture = FaceDB.ReadOutsideImage(path, pixels.data());
    if (!notAPicture.empty()) {
        // Only a picture of the database's kind and size is recognised: random bytes under a
        // face's name are no face, and nothing of the previous outside image changes.
        Refuse("Cannot recognize an outside image \"" + path + "\": " + notAPicture);
        return;
    }

    unsigned char* slot = RawImages.AllocateSlot(c, 0);
    std::copy(pixels.begin(), pixels.end(), slot);
    ClassRecord& cls = FaceDB.Classes[c];
    CopyName(cls.Name, sizeof cls.Name, "unknown");
    CopyName(cls.Samples[0].Name, sizeof cls.Samples[0].Name, path);
    cls.Authorized = 0;
    cls.Negative = 0;
    cls.SampleCount = 1;
    cls.Samples[0].Training = 0;
    cls.Samples[0].Mirrored = 0;
    if (!ComputeOutsideInput(c)) {
        UnknownLoaded = false;
        Status("Cannot recognize an outside image: its input vector cannot be computed like the database's");
        return;
    }
    UnknownLoaded = true;
    // Methods on main components bring them up to date first; the outside image gets its own.
    if (MethodIndex != MethodMlp) ComputeMainComponents();
    ComputeOutsideComponents(c);

    ++Tree.TreeUpdating;
    Tree.BeginUpdate();
    if (Tree.UnknownNode != nullptr) Tree.Delete(Tree.UnknownNode);
    FaceTreeNode* node = Tree.Add(nullptr, "unknown", c);
    Tree.Add(node, path, 0);
    Tree.UnknownNode = node;
    --Tree.TreeUpdating;
    Tree.EndUpdate();
    ShownImage = nullptr;
    Tree.Select(node);
    FaceTreeChange(node);
}
