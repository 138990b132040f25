/*
 * Trains OpenCV's Eigenfaces, Fisherfaces and LBPH recognisers and reads distances from them
 * instead of a predicted label. Train checks the parameters and the memory need, wraps the
 * caller's pixels in Mat headers, trains, and hands the recogniser to an OpenCvModel together with
 * the picture size and count. The model then measures a probe against the whole training set
 * through a collector, or given pairs of pictures by themselves. Refusals and OpenCV's exceptions
 * from training and comparing come back as null or false, with a text in why when the caller
 * passed one.
 */
#include "baselines/opencv_baselines.h"

#include <opencv2/core.hpp>
#include <opencv2/face.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "facedb/memory_budget.h"
#include "facedb/text_format.h"

namespace {

// Every training picture's distance, in the order the recogniser keeps them (its training order).
class AllDistances : public cv::face::PredictCollector {
public:
    explicit AllDistances(std::vector<double>* out) : out_(out) {}
    // Clearing here lets one vector serve many predict calls: each run starts empty and holds its
    // own distances alone.
    void init(size_t size) override {
        out_->clear();
        out_->reserve(size);
    }
    // The label is ignored, since the position in the vector already identifies the training
    // picture. Returning true asks for the next one; false would end the collection early.
    bool collect(int, double distance) override {
        out_->push_back(distance);
        return true;
    }

private:
    // Not owned: the vector must outlive the predict call that fills it.
    std::vector<double>* out_;
};

// A trained recogniser with what is needed to use it: probes must have the width and height it was
// trained on, and count_ is the number of distances a complete answer has.
class OpenCvModel : public BaselineModel {
public:
    OpenCvModel(cv::Ptr<cv::face::FaceRecognizer> recognizer, int width, int height, std::size_t count,
                std::string summary)
        : recognizer_(std::move(recognizer)), width_(width), height_(height), count_(count),
          summary_(std::move(summary)) {}

    // Expects width x height grey bytes without gaps between the rows. After a false, out may hold
    // an incomplete answer and is not to be used.
    bool Distances(const unsigned char* pixels, std::vector<double>& out, std::string* why) const override {
        // A header over the pixels: OpenCV reads them where they are.
        const cv::Mat picture(height_, width_, CV_8UC1, const_cast<unsigned char*>(pixels));
        out.clear();
        try {
            recognizer_->predict(picture, cv::makePtr<AllDistances>(&out));
        } catch (const cv::Exception& e) {
            if (why) *why = "OpenCV: " + e.err;
            return false;
        }
        // Callers match distances to training pictures by position, so a shorter or longer answer
        // is refused instead of being paired wrongly.
        if (out.size() != count_) {
            if (why) *why = Format("OpenCV gave %zu distances for %zu training pictures", out.size(), count_);
            return false;
        }
        return true;
    }
    // Gives one distance per pair, in the order of pairs, without needing the pictures to be in
    // the training set. Eigenfaces and Fisherfaces share the projection branch; LBPH has no basis
    // and takes the second one.
    bool PairDistances(const std::vector<PicturePair>& pairs, std::vector<double>& out,
                       std::string* why) const override {
        out.clear();
        out.reserve(pairs.size());
        auto picture = [this](const unsigned char* p) {
            return cv::Mat(height_, width_, CV_8UC1, const_cast<unsigned char*>(p));
        };
        try {
            if (const auto* basis = dynamic_cast<const cv::face::BasicFaceRecognizer*>(recognizer_.get())) {
                // Each picture projected once, as predict projects a probe and as training
                // projected b; then the Euclidean distance predict takes between them.
                const cv::Mat w = basis->getEigenVectors(), mean = basis->getMean();
                // Keyed by the pixel address, so the work is done once per picture and not per
                // pair: (p, q), (p, r), (q, r) ask for six projections and compute three. The map
                // lives for this call only.
                std::map<const unsigned char*, cv::Mat> projected;
                // Returns a reference into the map. Two of them are in use at once in cv::norm,
                // which works because std::map does not move its elements when another is added.
                auto projection = [&](const unsigned char* p) -> const cv::Mat& {
                    auto [it, added] = projected.try_emplace(p);
                    // The basis works on row vectors, so the picture is reshaped to one row: 100 x
                    // 100 pixels become 1 x 10000.
                    if (added) it->second = cv::LDA::subspaceProject(w, mean, picture(p).reshape(1, 1));
                    return it->second;
                };
                for (const auto& [a, b] : pairs) out.push_back(cv::norm(projection(b), projection(a), cv::NORM_L2));
                return true;
            }
            // LBPH compares histograms: b's as a trained one (a model of b alone, with this
            // model's parameters), a's as the probe's.
            const auto* lbph = dynamic_cast<const cv::face::LBPHFaceRecognizer*>(recognizer_.get());
            if (lbph == nullptr) {
                if (why) *why = "the recogniser compares no pairs";
                return false;
            }
            // Only b needs a trained model, so the map is keyed by b: the pairs (p, r) and (q, r)
            // train one model and predict twice.
            std::map<const unsigned char*, cv::Ptr<cv::face::LBPHFaceRecognizer>> alone;
            std::vector<double> one;
            for (const auto& [a, b] : pairs) {
                auto [it, added] = alone.try_emplace(b);
                if (added) {
                    it->second = cv::face::LBPHFaceRecognizer::create(lbph->getRadius(), lbph->getNeighbors(),
                                                                      lbph->getGridX(), lbph->getGridY());
                    // The label 0 is only there because train wants one per picture; the collector
                    // never looks at it.
                    it->second->train(std::vector<cv::Mat>{picture(b)}, std::vector<int>{0});
                }
                it->second->predict(picture(a), cv::makePtr<AllDistances>(&one));
                // A model of one picture must answer with one distance. The collector clears the
                // vector at each predict, so a value left from the previous pair cannot pass for
                // this one.
                if (one.size() != 1) {
                    if (why) *why = "OpenCV gave no distance for a pair";
                    return false;
                }
                out.push_back(one[0]);
            }
            return true;
        } catch (const cv::Exception& e) {
            if (why) *why = "OpenCV: " + e.err;
            return false;
        }
    }
    std::string Summary() const override { return summary_; }

private:
    cv::Ptr<cv::face::FaceRecognizer> recognizer_;
    int width_, height_;
    std::size_t count_;
    std::string summary_;
};

// Why OpenCV's LBPH cannot take the parameters for pictures of width x height, or "".
std::string LbphProblem(const BaselineParameters& p, int width, int height, std::size_t pictures) {
    // The order of the checks matters: radius and neighbours are bounded before they enter the
    // sizes and the shift further down.
    if (p.Radius < 1) return Format("the radius is 1 or more, %d given", p.Radius);
    if (p.Neighbors < 1 || p.Neighbors > MaxLbphNeighbors)
        return Format("the neighbours are 1 to %d, %d given", MaxLbphNeighbors, p.Neighbors);
    if (p.GridX < 1 || p.GridY < 1) return Format("the grid is 1 x 1 cells or more, %d x %d given", p.GridX, p.GridY);
    // The patterns cover the picture less the radius at every border, and each cell must hold one.
    const long long patternWidth = width - 2LL * p.Radius, patternHeight = height - 2LL * p.Radius;
    // A 5 x 5 picture with radius 2 leaves 5 - 4 = 1 pattern each way and passes; radius 3 leaves
    // -1 and is refused, naming (5 - 1) / 2 = 2 as the largest radius.
    if (patternWidth < 1 || patternHeight < 1)
        return Format("a radius of %d leaves no pattern in a %d x %d picture (at most %d)", p.Radius, width, height,
                      (std::min(width, height) - 1) / 2);
    if (p.GridX > patternWidth || p.GridY > patternHeight)
        return Format("a grid of %d x %d cells is finer than the %lld x %lld patterns of the picture", p.GridX,
                      p.GridY, patternWidth, patternHeight);
    // Computed in double, so a large grid cannot overflow the product. With 8 neighbours and 8 x 8
    // cells a histogram takes 256 * 64 * 4 = 65536 bytes; 399 pictures and the one added make 400
    // of them, or 25 MiB.
    const double bytes = static_cast<double>(1LL << p.Neighbors) * p.GridX * p.GridY * sizeof(float) *
                         static_cast<double>(pictures + 1);
    if (bytes > MaxLbphHistogramBytes)
        return Format("histograms of 2^%d bins in %d x %d cells would take %lld MiB for these pictures, "
                    "more than the 1024 MiB allowed: lower the neighbours or the grid",
                    p.Neighbors, p.GridX, p.GridY, static_cast<long long>(bytes / (1024.0 * 1024.0)));
    return "";
}

// Holds no state of its own, so Train is const and each call builds a separate model.
class OpenCvEngine : public BaselineEngine {
public:
    std::unique_ptr<BaselineModel> Train(int baseline, const BaselineParameters& p, const BaselinePictures& pictures,
                                         std::string* why) const override {
        // Each refusal goes through here, so a null result comes with its reason whenever the
        // caller passed why.
        auto refuse = [why](const std::string& text) -> std::unique_ptr<BaselineModel> {
            if (why) *why = text;
            return nullptr;
        };
        const std::size_t count = pictures.Pixels.size();
        // The label count must equal the picture count, because the label matrix below is laid
        // over count integers of the caller's vector.
        if (count == 0 || pictures.Labels.size() != count) return refuse("no training picture");
        if (pictures.Width < 1 || pictures.Height < 1)
            return refuse(Format("pictures of %d x %d pixels", pictures.Width, pictures.Height));
        // A set, because the number of different persons matters and not that of labels: labels 3,
        // 3, 7 are two persons. Fisherfaces separates persons from each other and has nothing to
        // separate with one.
        const std::set<int> persons(pictures.Labels.begin(), pictures.Labels.end());
        cv::Ptr<cv::face::FaceRecognizer> recognizer;
        switch (baseline) {
            case BaselineEigenfaces:
            case BaselineFisherfaces:
                if (p.Components < 0)
                    return refuse(Format("components are 0 (all) or more, %d given", p.Components));
                if (baseline == BaselineFisherfaces && persons.size() < 2)
                    return refuse(Format("it needs training pictures of 2 persons or more, %zu found", persons.size()));
                if (baseline == BaselineEigenfaces)
                    recognizer = cv::face::EigenFaceRecognizer::create(p.Components);
                else
                    recognizer = cv::face::FisherFaceRecognizer::create(p.Components);
                break;
            case BaselineLbph:
                // Run before the recogniser is created and before the memory estimate, which
                // shifts by the number of neighbours.
                if (const std::string problem = LbphProblem(p, pictures.Width, pictures.Height, count); !problem.empty())
                    return refuse(problem);
                recognizer = cv::face::LBPHFaceRecognizer::create(p.Radius, p.Neighbors, p.GridX, p.GridY);
                break;
            default: return refuse(Format("no baseline of index %d", baseline));
        }
        // What OpenCV will take, checked before it takes it: for Eigenfaces and Fisherfaces the
        // pictures as rows of doubles, their centred copy and the basis (about three times the
        // pictures in doubles) and the projections; for LBPH the pattern pictures and the
        // histograms.
        const double pixels = static_cast<double>(pictures.Width) * pictures.Height;
        const double n = static_cast<double>(count);
        // For 200 pictures of 100 x 100 in the Eigenfaces case: 3 * 200 * 10000 * 8 = 48,000,000
        // bytes plus 2 * 200 * 200 * 8 = 640,000, so 48,640,000 in all.
        const double bytes = baseline == BaselineLbph
                                 ? n * pixels * sizeof(int) + (n + 1) * static_cast<double>(1 << p.Neighbors) *
                                                                  p.GridX * p.GridY * sizeof(float)
                                 : 3.0 * n * pixels * sizeof(double) + 2.0 * n * n * sizeof(double);
        if (const std::string shortage =
                MemoryShortage(static_cast<std::uint64_t>(bytes), std::string("its training data"));
            !shortage.empty())
            return refuse(shortage);
        // Headers over the database's pixels; OpenCV copies what it keeps.
        std::vector<cv::Mat> mats;
        mats.reserve(count);
        for (const unsigned char* pixels : pictures.Pixels)
            mats.emplace_back(pictures.Height, pictures.Width, CV_8UC1, const_cast<unsigned char*>(pixels));
        // A column of one int per picture, laid over the caller's labels without copying; row i
        // belongs to mats[i].
        const cv::Mat labels(static_cast<int>(count), 1, CV_32SC1, const_cast<int*>(pictures.Labels.data()));
        try {
            recognizer->train(mats, labels);
        } catch (const cv::Exception& e) {
            return refuse("OpenCV: " + e.err);
        }
        std::string summary;
        if (baseline == BaselineLbph) {
            summary = Format("%d x %d cells of %d bins", p.GridX, p.GridY, 1 << p.Neighbors);
        } else {
            const auto* basis = dynamic_cast<const cv::face::BasicFaceRecognizer*>(recognizer.get());
            // Counted from the trained basis and not taken from the parameter, where 0 stands for
            // all and the number kept can differ from the number asked for.
            const long long components = basis != nullptr ? basis->getEigenVectors().cols : 0;
            summary = Format(components == 1 ? "%lld component" : "%lld components", components);
        }
        return std::make_unique<OpenCvModel>(recognizer, pictures.Width, pictures.Height, count, summary);
    }
};

}  // namespace

// The engine is built at the first call and lives until the program ends, so its address stays
// valid for whoever keeps it, as the registration below requires.
const BaselineEngine& OpenCvBaselineEngine() {
    static const OpenCvEngine engine;
    return engine;
}

void RegisterOpenCvBaselines() { RegisterBaselineEngine(&OpenCvBaselineEngine()); }
