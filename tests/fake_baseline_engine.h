#pragma once
// A stand-in for the classical baselines' engine, so that the core's handling of a baseline
// (training on the right pictures, candidates, rejection, scores, verdicts, refusals) is tested
// without OpenCV and with distances known by hand.
//
//   FakeBaselineEngine   distance = the sum of |p - q| over the pixels (as a double), or what
//                        Distance gives; keeps the pictures and parameters of the last
//                        training; refuses with Refusal when that is set.
//   ScopedBaselineEngine registers an engine for a scope and puts back what was there.
//
// Requires: nothing. Ensures: nothing is kept between tests beyond the scope's registration.

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "experiments/baseline_engine.h"

namespace zarvik_test {

class FakeBaselineEngine : public BaselineEngine {
public:
    // The distance from a probe to a trained picture, both of `size` pixels; L1 when empty.
    std::function<double(const unsigned char* probe, const unsigned char* trained, int size)> Distance;
    std::string Refusal;                    // when not empty, Train refuses with it
    mutable int Trainings = 0;
    mutable int Baseline = NoBaseline;      // what the last training was asked for
    mutable BaselineParameters Parameters;
    mutable std::vector<int> Labels;
    mutable std::vector<std::vector<unsigned char>> Pictures;

    std::unique_ptr<BaselineModel> Train(int baseline, const BaselineParameters& parameters,
                                         const BaselinePictures& pictures, std::string* why) const override {
        if (!Refusal.empty()) {
            if (why) *why = Refusal;
            return nullptr;
        }
        ++Trainings;
        Baseline = baseline;
        Parameters = parameters;
        Labels = pictures.Labels;
        Pictures.clear();
        const int size = pictures.Width * pictures.Height;
        for (const unsigned char* p : pictures.Pixels) Pictures.emplace_back(p, p + size);
        return std::make_unique<Model>(*this, size);
    }

private:
    class Model : public BaselineModel {
    public:
        Model(const FakeBaselineEngine& engine, int size) : engine_(engine), pictures_(engine.Pictures), size_(size) {}
        bool Distances(const unsigned char* pixels, std::vector<double>& out, std::string*) const override {
            out.clear();
            for (const std::vector<unsigned char>& trained : pictures_) out.push_back(Between(pixels, trained.data()));
            return true;
        }
        double Between(const unsigned char* probe, const unsigned char* trained) const {
            if (engine_.Distance) return engine_.Distance(probe, trained, size_);
            double d = 0.0;
            for (int k = 0; k < size_; ++k) d += std::abs(static_cast<int>(probe[k]) - static_cast<int>(trained[k]));
            return d;
        }
        bool PairDistances(const std::vector<PicturePair>& pairs, std::vector<double>& out,
                           std::string*) const override {
            out.clear();
            for (const auto& [a, b] : pairs) out.push_back(Between(a, b));
            return true;
        }
        std::string Summary() const override { return "fake"; }

    private:
        const FakeBaselineEngine& engine_;
        std::vector<std::vector<unsigned char>> pictures_;
        int size_;
    };
};

class ScopedBaselineEngine {
public:
    explicit ScopedBaselineEngine(const BaselineEngine* engine) : before_(RegisteredBaselineEngine()) {
        RegisterBaselineEngine(engine);
    }
    ScopedBaselineEngine(const ScopedBaselineEngine&) = delete;
    ScopedBaselineEngine& operator=(const ScopedBaselineEngine&) = delete;
    ~ScopedBaselineEngine() { RegisterBaselineEngine(before_); }

private:
    const BaselineEngine* before_;
};

}  // namespace zarvik_test
