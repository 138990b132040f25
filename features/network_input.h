#pragma once
// The network input of every image of the database, for the rows of the input type table
// (input_types.h): raw pixels, Fourier spectrum and/or phase, the cosine transform, a band of
// it (plain or normalised per position) and block cosine features.
//
// The sets belong to the caller (the workbench); this computation fills them and says which
// one the networks must read. Memory goes to the input vectors alone: the Fourier and cosine
// transforms are computed one image at a time into one work buffer, each time an input needs
// them, and only the vector taken from an image is kept. What the database's transform data
// give every vector alike (ModulusMean; CosineMean and the compression of the coefficients)
// is taken when an input first needs those data and kept until the next database is opened,
// so a recomputation gives the same vectors bit for bit. The views reach one image's
// transform data through ImageTransformData.
//
// Use:
//   InputSets sets{&RawInput, &TransformInput};
//   InputOutcome out = ComputeNetworkInput(FaceDB, RawImages, sets, settings, state, status);
//   NPCA.Inputs = out.ActiveInput;  MLP.Inputs = method trains NPCA ? &NetInput : out.ActiveInput;
// and on opening a database: ClearInputData(sets, state) before the first computation.
//
// Requires: the two set pointers non-null and distinct; rawImages holds db.SampleSize bytes
// in slot (c, s) for every class c < db.ClassCount and sample s < its SampleCount.
// Ensures: status receives every progress and result text (exact texts in the .cpp); a
// refused computation (image over 128 x 128 for the whole-image transforms, block size outside
// 1..32 or larger than the image, a band that begins after its end or holds no coefficient,
// more than MaxNormalizedPositions or fewer than 8 positions for "cosine part normalized", an
// input scale of 0, an unknown type, vectors that would need more memory than is available)
// writes nothing and leaves every set as it was.

#include <functional>
#include <string>
#include <vector>

#include "facedb/class_set.h"
#include "facedb/face_db.h"
#include "features/input_types.h"

// DbScaleFactor for a database scale index 0..3: 1000, 100, 10, 1 (10 ^ (3 - scale)).
float DbScaleFactorFor(int scaleShift);
// Text the "Input Scale" edit gets when a database of scale 0..3 is opened:
// "6400", "2560", "1280", "640" ("1280" for an index outside 0..3).
const char* InputScaleTextFor(int scaleShift);

// The workbench's float sets this computation fills (not owned).
struct InputSets {
    CClassSet<float>* RawInput = nullptr;         // the raw type (RawInputRow), length N
    CClassSet<float>* TransformInput = nullptr;   // every other type
};

// State kept between computations (fields of the main window).
struct InputState {
    float ModulusMean = 0.0f;        // mean of every modulus value of the database's Fourier data
    float CosineMean = 0.0f;         // mean of every coefficient of the database's cosine data
    bool CosineCompressed = false;   // the cosine data are log-compressed ("Scale" when first needed)
    // Which database the figures above belong to: set when an input first needs the Fourier
    // (cosine) data of a database, cleared by ClearInputData.
    struct DataFigures {
        bool Taken = false;
        int Width = 0, Height = 0, ClassCount = 0, ImageCount = 0;
    } FourierFigures, CosineFigures;
    float ActiveInputScale = 0.0f;   // InputScaleValue at the start of the last computation
    // The scale RawInput was last computed with (0 while it holds nothing): it differs from
    // ActiveInputScale after the scale changed under another input type, and a picture of
    // RawInput must use it to show the pixels' own grey levels.
    float RawInputScale = 0.0f;
    int InputTypeIndex = 0;          // type of the last computation
    bool BlockChanged = false;       // set by the block edits and "Scale"; cleared when a kept input is computed

    // Work done so far (counted per image), so that callers and tests can see what was recomputed.
    long FourierTransformsRun = 0;
    long CosineTransformsRun = 0;
    long BlockFeaturesRun = 0;

    // What TransformInput holds when it holds the vectors of a type kept until changed (block
    // features): the settings and database they were computed for. Maintained by
    // ComputeNetworkInput and ClearInputData.
    struct BlockKey {
        bool Valid = false;
        int Width = 0, Height = 0, ImageCount = 0, ClassCount = 0;
        int BlockSize = 0, BandBegin = 0, BandEnd = 0;
        bool CtScale = false;
        const float* FirstVector = nullptr;
    } HeldBlock;
};

// Result: the set the networks must read, and whether it now holds this type's input.
struct InputOutcome {
    // RawInput for the raw type, TransformInput otherwise; after a refusal the set of the type the
    // last computation took (state.InputTypeIndex). Never null.
    CClassSet<float>* ActiveInput = nullptr;
    bool Computed = false;   // false for types that compute no vectors, refusals and unknown types
};

using StatusFunction = std::function<void(const std::string&)>;

// Computes the network input of every image for settings.InputType (see the header comment).
// ActiveInputScale and InputTypeIndex are taken first, whatever follows (types without vectors
// included); a refused computation changes no state at all, so that they keep describing the
// input held.
InputOutcome ComputeNetworkInput(const CFaceDB& db, const CClassSet<unsigned char>& rawImages, const InputSets& sets,
                                 const InputSettings& settings, InputState& state, const StatusFunction& status);

// Opening a database: clears the two sets, forgets the block features held and which
// database the transform figures belong to. The means keep their values until an input
// needs the new database's data.
void ClearInputData(const InputSets& sets, InputState& state);

// Whether an input has needed the Fourier (source Fourier) or cosine (Cosine) data of db since
// it was opened, so that the figures in state are its own. False for Pixels.
bool TransformDataTaken(InputSource source, const CFaceDB& db, const InputState& state);

// The transform data of image (c, s) of db, as the input computation computes them: the
// Fourier arrays re, im, modulus, argument (4N values, as FourierTransform2D stores them) or
// the cosine coefficients (N values, compressed as the database's are). For the views, which
// show them once an input has needed them. Requires: rawImages as for ComputeNetworkInput.
// Ensures: false, out untouched, when TransformDataTaken is false, (c, s) is not an image of
// the database (class below ClassCount, sample below its SampleCount), or the transform
// refuses the size.
bool ImageTransformData(InputSource source, const CFaceDB& db, const CClassSet<unsigned char>& rawImages,
                        const InputState& state, int c, int s, std::vector<float>& out);
