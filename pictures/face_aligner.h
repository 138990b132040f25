#pragma once
// Faces aligned by the normalization library (libtrelvane.so), loaded at run time with dlopen
// as the window and "zarvik-cli normalize" load it: the import works without it as long as
// nothing is to be aligned.
//
// The framing of an aligned face is the library's parameter block: the output's size, the
// distance between the eyes and the left eye's place, and whether the size comes from the
// face box (Box: the position and tilt still come from the eyes, and a face turned aside keeps
// its size) or from the eyes themselves (Eyes). The defaults are the framing of ORL's own
// pictures at 92 x 112 (eyes 38 pixels apart, the left one at 27, 46), which gave the
// workbench its best figures on faces pasted into larger pictures; at another size they are
// scaled with it. The brightness is left as it is.

#include <memory>
#include <string>

#include "facedb/normalization.h"
#include "pictures/grey_picture.h"

enum class AlignMode { Box, Eyes, None };

// "box", "eyes", "none": the option's items, in the enum's order.
constexpr const char* AlignModeItems[] = {"box", "eyes", "none"};
inline const char* AlignModeName(AlignMode mode) { return AlignModeItems[static_cast<int>(mode)]; }

struct Framing {
    int Width = 92;
    int Height = 112;
    float EyeDistance = 38.0f;
    float LeftEyeX = 27.0f;
    float LeftEyeY = 46.0f;
};

// ORL's framing scaled to width x height (the eye distance and x with the width, y with the
// height).
Framing DefaultFraming(int width, int height);

// The library's 14-float block for the framing: the defaults of the normalization but for
// the size, eyes and scale.
void FramingParams(AlignMode mode, const Framing& framing, float params[NormParamCount]);

// TrelvaneNormalizeGrey (trelvane/trelvane.h).
using NormalizeGreyFn = int (*)(const unsigned char* pixels, int width, int height, int stride, const float* params,
                                unsigned char* out, int outWidth, int outHeight, float* found);

class FaceAligner {
public:
    // An aligner over a function of the library's form (tests give their own).
    explicit FaceAligner(NormalizeGreyFn normalize) : normalize_(normalize) {}
    FaceAligner(const FaceAligner&) = delete;
    FaceAligner& operator=(const FaceAligner&) = delete;
    ~FaceAligner();

    // Loads the library at path (a bare name goes through the loader's search). Null, with
    // error, when it does not load or lacks the in-memory entry point.
    static std::unique_ptr<FaceAligner> Load(const std::string& path, std::string* error);

    // The face of picture at the block's size (params[10] x params[11]). Returns the library's
    // NormResult: NormEyes, NormFaceBox, NormCentred (out filled), or below 0 (out untouched).
    // May be called from several threads at once.
    int Align(const GreyPicture& picture, const float* params, GreyPicture& out) const;

private:
    NormalizeGreyFn normalize_ = nullptr;
    void* handle_ = nullptr;
};
