/*
 * Turns an output size into the parameter block of a face normalization function and calls that
 * function on grey pictures. DefaultFraming gives the eye positions, FramingParams writes them
 * into the block, and Align takes its output size from that same block. An aligner made by Load
 * also owns the library handle, which must stay open as long as the function can be called.
 */
#include "pictures/face_aligner.h"

#include <dlfcn.h>

#include <algorithm>

// At 184 x 224 both factors are 2: eyes 76 apart, the left one at 54, 92.
Framing DefaultFraming(int width, int height) {
    const Framing orl;
    Framing f;
    f.Width = width;
    f.Height = height;
    const float sx = static_cast<float>(width) / static_cast<float>(orl.Width);
    const float sy = static_cast<float>(height) / static_cast<float>(orl.Height);
    f.EyeDistance = orl.EyeDistance * sx;
    f.LeftEyeX = orl.LeftEyeX * sx;
    f.LeftEyeY = orl.LeftEyeY * sy;
    return f;
}

void FramingParams(AlignMode mode, const Framing& framing, float params[NormParamCount]) {
    std::copy(DefaultNormParams, DefaultNormParams + NormParamCount, params);
    // Eyes and None both give 0 here.
    params[8] = mode == AlignMode::Box ? 1.0f : 0.0f;
    params[9] = framing.EyeDistance;
    params[10] = static_cast<float>(framing.Width);
    params[11] = static_cast<float>(framing.Height);
    params[12] = framing.LeftEyeX;
    params[13] = framing.LeftEyeY;
}

FaceAligner::~FaceAligner() {
    // The handle is null when the aligner was built straight from a function.
    if (handle_ != nullptr) dlclose(handle_);
}

std::unique_ptr<FaceAligner> FaceAligner::Load(const std::string& path, std::string* error) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        if (error != nullptr) *error = why != nullptr ? why : "it cannot be loaded";
        return nullptr;
    }
    const auto normalize = reinterpret_cast<NormalizeGreyFn>(dlsym(handle, "TrelvaneNormalizeGrey"));
    if (normalize == nullptr) {
        if (error != nullptr) *error = "it has no entry point TrelvaneNormalizeGrey (an older library?)";
        // No aligner owns the handle yet, so it is closed here.
        dlclose(handle);
        return nullptr;
    }
    auto aligner = std::make_unique<FaceAligner>(normalize);
    aligner->handle_ = handle;
    return aligner;
}

int FaceAligner::Align(const GreyPicture& picture, const float* params, GreyPicture& out) const {
    // Written as a negated range so that a NaN fails too, before the casts to int below.
    if (!(params[10] >= 1.0f && params[10] <= 4096.0f && params[11] >= 1.0f && params[11] <= 4096.0f))
        return NormBadParams;
    GreyPicture face(static_cast<int>(params[10]), static_cast<int>(params[11]));
    const int result = normalize_(picture.Pixels.data(), picture.Width, picture.Height, picture.Width, params,
                                  face.Pixels.data(), face.Width, face.Height, nullptr);
    // Moved only on success, so out keeps its old picture on failure.
    if (result >= 0) out = std::move(face);
    return result;
}
