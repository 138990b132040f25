#pragma once
// Classical baselines: recognisers from outside the workbench (OpenCV's Eigenfaces,
// Fisherfaces and LBPH) trained on the database's own 8-bit pictures at the loaded scale and
// asked, for a picture, its distance to every training picture. The core knows them only
// through this interface, so that it never links the library that does the work: a program
// (zarvik-cli, the window, the Python module) registers an engine when it starts, and where
// none is registered the baselines are listed as unavailable, with BaselineUnavailableText.
//
// Distances are dissimilarities: 0 for a picture equal to a training picture, larger for
// pictures further apart. A baseline's answer is the training picture at the smallest
// distance (the first of equals, in training order), rejected unless that distance is below
// the threshold, as OpenCV's predict decides; the default threshold rejects nothing.
//
// Requires: nothing. Ensures: the registry holds one engine or none; the engine outlives its
// registration (the programs register a static one).

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The baselines, in the order of their method rows.
enum BaselineId : int { BaselineEigenfaces = 0, BaselineFisherfaces = 1, BaselineLbph = 2 };
constexpr int NoBaseline = -1;
constexpr int BaselineCount = 3;

// LBPH's histograms have 2^Neighbors bins per cell.
constexpr int MaxLbphNeighbors = 16;

// The baselines' names, as their method items and messages write them.
const char* BaselineName(int baseline);

// The recognisers' parameters, with OpenCV's defaults.
struct BaselineParameters {
    int Components = 0;   // Eigenfaces, Fisherfaces: components kept; 0 all the training gives
    int Radius = 1;       // LBPH: radius of the circular neighbourhood
    int Neighbors = 8;    // LBPH: sample points on it (2^Neighbors histogram bins)
    int GridX = 8;        // LBPH: cells across and down the picture, one histogram each
    int GridY = 8;
    // A distance must be below it to be accepted; the largest double (OpenCV's DBL_MAX) is none.
    double Threshold = std::numeric_limits<double>::max();

    bool HasThreshold() const { return Threshold != std::numeric_limits<double>::max(); }
    // Whether a model trained with `trained` is what these parameters ask of `baseline`: the
    // parameters it reads at training agree (the threshold is read at every recognition).
    bool TrainsLike(const BaselineParameters& trained, int baseline) const;
};

// The training pictures: Width x Height bytes each, rows top first, and the label of each
// (the class index of its person).
struct BaselinePictures {
    int Width = 0, Height = 0;
    std::vector<const unsigned char*> Pixels;
    std::vector<int> Labels;
};

class BaselineModel {
public:
    virtual ~BaselineModel() = default;
    // Requires: pixels of the training pictures' size.
    // Ensures: true with out holding one distance per training picture, in training order, or
    // false with why when the recogniser failed (out is then unspecified).
    virtual bool Distances(const unsigned char* pixels, std::vector<double>& out, std::string* why) const = 0;
    // Pairs of pictures of the training pictures' size (the same address is the same picture
    // throughout the call, so that each is described once).
    using PicturePair = std::pair<const unsigned char*, const unsigned char*>;
    // Ensures: true with out holding, per pair (a, b), the distance the recogniser measures from
    // a to b with b in the place of a picture it was trained on (for b a training picture, the
    // distance Distances gives it for a); or false with why when the recogniser failed.
    virtual bool PairDistances(const std::vector<PicturePair>& pairs, std::vector<double>& out,
                               std::string* why) const = 0;
    // What the training kept, for the status line ("199 components", "64 histograms of 256 bins").
    virtual std::string Summary() const = 0;
};

class BaselineEngine {
public:
    virtual ~BaselineEngine() = default;
    // Requires: at least one picture, all of pictures.Width x pictures.Height.
    // Ensures: the trained model, or nullptr with why: a refusal that names what was expected
    // and what was found (too few persons, parameters the picture size cannot take, ...).
    virtual std::unique_ptr<BaselineModel> Train(int baseline, const BaselineParameters& parameters,
                                                 const BaselinePictures& pictures, std::string* why) const = 0;
};

// The engine in use; registering nullptr removes it.
void RegisterBaselineEngine(const BaselineEngine* engine);
const BaselineEngine* RegisteredBaselineEngine();
// "" when an engine is registered; otherwise why the baselines cannot run in this program.
std::string BaselineUnavailableText();
