#pragma once
// The input types: the items of "Input type", one row each. A row gives the item's text and
// index, what its vector is computed from, which settings it reads, its help text, the status
// texts of its computation and the functions that turn one image into its vector. Every list
// of input types (the window's box, the command line's items and help, the Python module, the
// names in saved networks' messages) is read from this table. ComputeNetworkInput
// (network_input.h) runs a row over the whole database; an outside image gets its vector from
// the same row's functions (ComputeImageInput), so the two cannot drift apart.
//
// Adding an input type is one row in input_types.cpp and its function beside the others
// there. Saved networks and scripts hold types by index: a row is appended, never inserted.
//
// Requires: nothing. Ensures: row i of InputTypeTable() has Index i (checked when compiling).

#include <span>
#include <string>
#include <vector>

// Indexes of the items the code names.
enum InputTypeId : int {
    InputRawImage = 0,
    InputFourierSpectrumPhase = 1,
    InputFourierSpectrum = 2,
    InputFourierPhase = 3,
    InputFourierReIm = 4,
    InputFourierRe = 5,
    InputFourierIm = 6,
    InputCosineTransform = 7,
    InputCosinePart = 8,
    InputCosinePartNormalized = 9,
    InputCosineBlockPart = 10,
};

// Scaling constants of the input types.
constexpr float ModulusDivisor = 3.5f;          // spectrum: (m - ModulusMean) / (3.5 DbScaleFactor)
constexpr float CosineDivisor = 400.0f;         // cosine types, "Scale" clear
constexpr float CosineDivisorScaled = 8.5f;     // cosine types, "Scale" ticked
constexpr float BlockDivisor = 4000.0f;         // block type, "Scale" clear
constexpr float BlockDivisorScaled = 85.0f;     // block type, "Scale" ticked
constexpr int MaxNormalizedPositions = 10304;   // band positions "cosine part normalized" can normalise

// What the computation reads from the window's state, already read from the controls.
struct InputSettings {
    int InputType = InputRawImage;     // item index of "Input type"
    float InputScaleValue = 1280.0f;   // "Input Scale:" read with "%f"
    float DbScaleFactor = 1000.0f;     // DbScaleFactorFor(database scale)
    int BlockSize = 8;                 // "block", read with "%d"
    int BandBegin = 0;                 // "begin"
    int BandEnd = 8;                   // "end"
    bool CtScale = false;              // "Scale" box: log compression and the smaller divisors
};

// What one image's vector is computed from.
enum class InputSource {
    Pixels,    // the image's grey values
    Fourier,   // FourierTransform2D of them: its modulus, then its argument, N values each
    Cosine,    // CosineTransform2D of them (N values), compressed as the database's were
};

// The settings a row's vectors depend on besides the database's scale factor (a saved network
// loads only where these agree).
enum InputReads : unsigned {
    ReadsInputScale = 1u,   // "Input Scale:"
    ReadsBand = 2u,         // "begin", "end"
    ReadsBlock = 4u,        // "block"
    ReadsCtScale = 8u,      // "Scale"
};

// One image as a row's function reads it.
struct ImageInput {
    int Width = 0, Height = 0;
    const unsigned char* Pixels = nullptr;   // Width x Height grey values
    const float* Data = nullptr;             // the data of the row's Source (null for Pixels)
};

// Figures of the whole database that scale every image's vector alike.
struct InputScaling {
    float RawScale = 1280.0f;   // (p - 128) / RawScale
    float ModulusMean = 0.0f;   // mean of every modulus value of the database's Fourier data
    float CosineMean = 0.0f;    // mean of every coefficient of the database's cosine data
};

struct InputTypeRow {
    const char* Text;    // the item text
    int Index;
    InputSource Source;
    unsigned Reads;      // InputReads
    const char* Help;
    // Vector length for images of width x height; nullptr for a type that computes no vectors.
    int (*Length)(int width, int height, const InputSettings& settings);
    // One image's vector comes in two steps, so that a database's vectors can be taken while
    // the figures that scale them (InputScaling's means) are summed over the same pass:
    // Select writes Length values for one image as its data hold them; Scale (nullptr: none)
    // turns them into the vector in place. Requires: the settings passed the refusal checks.
    bool (*Select)(const ImageInput& image, const InputSettings& settings, float* out);
    void (*Scale)(float* values, int length, const InputSettings& settings, const InputScaling& scaling);
    // A step over every image's vector of the database after Select (a normalisation by the
    // database itself), or nullptr. A type with one has no vector for an outside image.
    void (*Finish)(float* const* vectors, int count, int length);
    // Why the settings cannot be computed for width x height images, beyond what Source and
    // Reads already check; "" when they can. nullptr: nothing more to check.
    std::string (*Refusal)(int width, int height, const InputSettings& settings);
    const char* ScalingText;   // status once every image's values are selected, before they are scaled; or nullptr
    const char* ImageText;     // per image: "Calculating <ImageText> input for <class> - <sample>...", or nullptr
    // Status when the vectors are in place.
    std::string (*DoneText)(int width, int height, const InputSettings& settings);
    bool WritesRawInput;       // the vectors go to RawInput (the views' picture of the pixels), else TransformInput
    bool KeptUntilChanged;     // computed again only when the block edits or "Scale" changed, or the data did

    bool Provided() const { return Length != nullptr && Select != nullptr; }
    bool PerImage() const { return Provided() && Finish == nullptr; }
};

std::span<const InputTypeRow> InputTypeTable();
// The row of an index; nullptr outside the table.
const InputTypeRow* FindInputType(int index);
// The row whose vectors are RawInput.
const InputTypeRow& RawInputRow();
// The item texts in index order.
const std::vector<const char*>& InputTypeTexts();
// The index of an item text, or of a decimal index; -1 for anything else.
int InputTypeFromText(const std::string& text);
// The texts of the rows for which keep(row) holds, quoted and separated by ", ".
std::string QuotedInputTypes(bool (*keep)(const InputTypeRow&));

// Values of one image's Source data: 2N for Fourier, N for Cosine, 0 for Pixels.
int SourceLength(InputSource source, int width, int height);
// Computes the Source data of one image into out (SourceLength values); cosine coefficients
// are log-compressed when compress is set. False when the transform refuses the size.
bool ComputeSourceData(InputSource source, int width, int height, const unsigned char* pixels, bool compress,
                       float* out);
// One image's vector by row, from its pixels alone: its Source data are computed for it
// (cosine coefficients compressed when cosineCompressed, as the database's were), then the
// row's Select and Scale. False, out untouched, when the row has no per-image vector or a transform
// refuses the size.
bool ComputeImageInput(const InputTypeRow& row, int width, int height, const unsigned char* pixels,
                       const InputSettings& settings, const InputScaling& scaling, bool cosineCompressed, float* out);

// "Block size = 43  Sample size = 7224  Image size = 10304" for the given settings.
std::string BlockStatusText(int a, int b, int blockSize, int begin, int end);
