/*
 * Scores image pairs by one of three routes, each a negated distance so that nearer pairs score
 * higher. ScorePairs checks every pair first, then sends a baseline to ScoreBaselinePairs,
 * measures main components for the metric method, or compares classifier layer outputs for the
 * rest. Scores are gathered in a local vector and moved out at the end, so a refusal leaves the
 * caller's vector alone.
 */
#include "experiments/pair_scores.h"

#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace {

bool Inside(const Lab& lab, const ImageRef& image) {
    return image.Class >= 0 && image.Class < lab.FaceDB.ClassCount && image.Sample >= 0 &&
           image.Sample < lab.FaceDB.Classes[image.Class].SampleCount;
}

// A baseline measures the first image of a pair against the second as against a picture it
// learned.
bool ScoreBaselinePairs(Lab& lab, const std::vector<ImagePair>& pairs, std::vector<float>* scores, std::string* why) {
    if (!lab.BaselineReadyFor("score pairs")) {
        *why = lab.LastRefusal;
        return false;
    }
    std::vector<Lab::ImagePairRef> refs;
    refs.reserve(pairs.size());
    for (const ImagePair& p : pairs) refs.push_back({p.A.Class, p.A.Sample, p.B.Class, p.B.Sample});
    std::vector<double> distances;
    std::string failure;
    if (!lab.BaselinePairDistances(refs, distances, &failure)) {
        *why = "Cannot score pairs: " + (failure.empty() ? std::string("the recogniser failed") : failure);
        return false;
    }
    std::vector<float> out;
    out.reserve(pairs.size());
    // Converting a double beyond float's range is undefined, so such a distance becomes minus
    // infinity, the lowest score; 3.5 becomes -3.5.
    for (double d : distances)
        out.push_back(d > std::numeric_limits<float>::max() ? -std::numeric_limits<float>::infinity()
                                                            : -static_cast<float>(d));
    *scores = std::move(out);
    return true;
}

}  // namespace

bool ScorePairs(Lab& lab, const std::vector<ImagePair>& pairs, std::vector<float>* scores, std::string* why) {
    for (const ImagePair& pair : pairs)
        if (!Inside(lab, pair.A) || !Inside(lab, pair.B)) {
            *why = "a pair names an image outside the database";
            return false;
        }
    if (IsBaseline(lab.Method())) return ScoreBaselinePairs(lab, pairs, scores, why);
    const bool metric = lab.MethodIndex == MethodNpcaMetric;
    CMLP& net = metric ? static_cast<CMLP&>(lab.NNMetric) : static_cast<CMLP&>(lab.MLP);
    const bool networkMetric = metric && IsNetworkMetric(lab.MetricIndex);
    if (metric && !lab.ComputeMainComponents()) {
        *why = lab.LastRefusal;
        return false;
    }
    // A plain metric runs no network, so only the classifier or a network metric has to be ready.
    if ((!metric || networkMetric) && !lab.ReadyFor(net, "score pairs")) {
        *why = lab.LastRefusal;
        return false;
    }
    std::vector<float> out;
    out.reserve(pairs.size());
    if (metric) {
        for (const ImagePair& p : pairs) out.push_back(-lab.MetricDistance(p.A.Class, p.A.Sample, p.B.Class, p.B.Sample));
        *scores = std::move(out);
        return true;
    }
    // Each image's output vector once, however many pairs it is in.
    std::map<std::pair<int, int>, std::vector<float>> outputs;
    // References into a std::map survive later insertions, so x below stays valid while the second
    // image is added.
    auto outputsOf = [&](const ImageRef& image) -> const std::vector<float>& {
        auto [it, added] = outputs.try_emplace({image.Class, image.Sample});
        if (added) {
            lab.MLP.SetInput(image.Class, image.Sample);
            lab.MLP.Forward();
            // With three layers LastLayer is 2 and layer 1 is read; with two there is no hidden
            // layer, so the output layer 1 is.
            const int layer = lab.MLP.LastLayer > 1 ? lab.MLP.LastLayer - 1 : lab.MLP.LastLayer;
            const float* y = lab.MLP.Outputs[layer];
            // Copied, because the next Forward overwrites the layer.
            it->second.assign(y, y + lab.MLP.Sizes[layer]);
        }
        return it->second;
    };
    for (const ImagePair& p : pairs) {
        const std::vector<float>& x = outputsOf(p.A);
        const std::vector<float>& y = outputsOf(p.B);
        // sqrt(sum_i (x_i - y_i)^2), i ascending
        float sum = 0.0f;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const float d = x[i] - y[i];
            sum += d * d;
        }
        out.push_back(-static_cast<float>(std::sqrt(static_cast<double>(sum))));
    }
    *scores = std::move(out);
    return true;
}
