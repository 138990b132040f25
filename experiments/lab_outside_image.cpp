// An image from outside the database, recognised as the class "unknown".
#include "experiments/lab.h"

#include <algorithm>
#include <cstring>
#include <vector>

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
    const InputTypeRow* row = FindInputType(Input.InputTypeIndex);
    if (pixels == nullptr || n <= 0 || row == nullptr) return false;
    // The database's vectors were computed with these settings and these database figures;
    // the raw vectors with the scale of their last computation (ActiveInputScale when the
    // input is the raw vector).
    const InputSettings& settings = LastInputSettings;
    const InputScaling scaling{Input.RawInputScale, Input.ModulusMean, Input.CosineMean};
    auto compute = [&](const InputTypeRow& r, float* out) {
        return ComputeImageInput(r, a, b, pixels, settings, scaling, Input.CosineCompressed, out);
    };

    // Raw vector, whenever the database has raw vectors.
    if (RawInput.At(0, 0) != nullptr && RawInput.VectorLength == n && Input.RawInputScale != 0.0f) {
        if (!compute(RawInputRow(), RawInput.AllocateSlot(c, 0))) return false;
    } else if (row->WritesRawInput) {
        return false;
    }
    if (row->WritesRawInput) return true;

    // A type normalised over the database, or one without vectors, has no vector of the same
    // kind for one image.
    const int length = TransformInput.VectorLength;
    if (!row->PerImage() || TransformInput.Empty || length <= 0 || row->Length(a, b, settings) != length) return false;
    float* dest = TransformInput.AllocateSlot(c, 0);
    if (dest == nullptr) return false;
    if (!compute(*row, dest)) return false;
    TransformInput.Changed();
    return true;
}

void Lab::RecognizeImageFile(const std::string& path) {
    const int c = FaceDB.ClassCount;
    if (c <= 0 || FaceDB.SampleSize <= 0 || RawImages.VectorLength != FaceDB.SampleSize) {
        Status("Cannot recognize an outside image: no face database is loaded");
        return;
    }
    const InputTypeRow* type = FindInputType(Input.InputTypeIndex);
    if (type == nullptr || !type->PerImage()) {
        Status(std::string("Cannot recognize an outside image with the input type \"") +
               (type != nullptr ? type->Text : "") + "\": choose one of " +
               QuotedInputTypes([](const InputTypeRow& r) { return r.PerImage(); }));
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
    OutsideImageReplaced(c);
    std::copy(pixels.begin(), pixels.end(), slot);
    ClassRecord& cls = FaceDB.Classes[c];
    CopyName(cls.Name, sizeof cls.Name, "unknown");
    CopyName(cls.Samples[0].Name, sizeof cls.Samples[0].Name, path);
    cls.Authorized = 0;
    cls.Negative = 0;
    cls.SampleCount = 1;
    cls.Samples[0].Training = 0;
    cls.Samples[0].Mirrored = 0;
    // The outside image's vectors are its own: writing them leaves what the last recognition
    // run kept of the database's images as it was.
    auto rewritten = [this](CClassSet<float>& set, unsigned long long before) {
        Kept.OutsideImageRewritten(&set, before, set.Generation);
    };
    const unsigned long long rawBefore = RawInput.Generation, transformBefore = TransformInput.Generation;
    const bool computed = ComputeOutsideInput(c);
    rewritten(RawInput, rawBefore);
    rewritten(TransformInput, transformBefore);
    if (!computed) {
        UnknownLoaded = false;
        Status("Cannot recognize an outside image: its input vector cannot be computed like the database's");
        return;
    }
    UnknownLoaded = true;
    // Methods on main components bring them up to date first; the outside image gets its own.
    if (Method().TrainsNpca) ComputeMainComponents();
    const unsigned long long componentsBefore = NetInput.Generation;
    ComputeOutsideComponents(c);
    rewritten(NetInput, componentsBefore);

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
