#include "experiments/run_scores.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

struct Image {
    int Class, Sample;
};

bool Covered(const CFaceDB& db, int c, int s, ScoredImages images) {
    const ClassRecord& cls = db.Classes[c];
    const SampleRecord& sample = cls.Samples[s];
    if (!sample.Training && sample.Mirrored) return false;   // the run skips these
    switch (images) {
        case ScoredImages::Test: return !sample.Training;
        case ScoredImages::All: return true;
        case ScoredImages::Training: return sample.Training && cls.Authorized;
    }
    return false;
}

// The outside image's slot holds an image that was brought in and given its input vectors.
bool OutsideLoaded(const Lab& lab, const CClassSet<float>* input) {
    const int c = lab.FaceDB.ClassCount;
    return lab.Tree.UnknownNode != nullptr && lab.Tree.UnknownNode->Data == c &&
           static_cast<std::size_t>(c) < lab.FaceDB.Classes.size() && lab.FaceDB.Classes[c].SampleCount == 1 &&
           input != nullptr && input->At(c, 0) != nullptr;
}

std::string OutsideRealId(const CFaceDB& db) {
    for (int c = 0; c < db.ClassCount; ++c)
        if (std::string(db.Classes[c].Name) == "unknown") return "unknown/";
    return "unknown";
}

}  // namespace

ScoredImages ScoredImagesOf(const FaceTree& tree, const FaceTreeNode* node) {
    if (node != nullptr && node == tree.AllNode) return ScoredImages::All;
    if (node != nullptr && node == tree.TrainingNode) return ScoredImages::Training;
    return ScoredImages::Test;
}

namespace {

// The probe images and the taught persons of a run.
void ImagesAndPersons(const Lab& lab, const ScoreOptions& options, std::vector<Image>& images,
                      std::vector<int>& enrolled) {
    const CFaceDB& db = lab.FaceDB;
    const bool metric = lab.MethodIndex == MethodNpcaMetric;
    for (int c = 0; c < db.ClassCount; ++c)
        if (db.Classes[c].Authorized && !db.Classes[c].Negative) enrolled.push_back(c);
    for (int c = 0; c < db.ClassCount; ++c)
        for (int s = 0; s < db.Classes[c].SampleCount; ++s)
            if (Covered(db, c, s, options.Images)) images.push_back(Image{c, s});
    const CClassSet<float>* input = metric ? &lab.NetInput : lab.MLP.Inputs;
    if (options.OutsideImage && OutsideLoaded(lab, input)) images.push_back(Image{db.ClassCount, 0});
}

}  // namespace

std::uint64_t ComparisonCount(const Lab& lab, const ScoreOptions& options) {
    std::vector<Image> images;
    std::vector<int> enrolled;
    ImagesAndPersons(lab, options, images, enrolled);
    return static_cast<std::uint64_t>(images.size()) * static_cast<std::uint64_t>(enrolled.size());
}

bool VisitScores(Lab& lab, const ScoreOptions& options, bool decisions, std::string* why,
                 const std::function<void(const ProbeComparisons&)>& visit) {
    auto refuse = [&](const std::string& text) {
        if (why) *why = text;
        return false;
    };
    const bool metric = !RanksClasses(lab.Method());
    const bool metricNetwork = metric && IsNetworkMetric(lab.MetricIndex);
    if (metric || lab.MLP.Inputs == &lab.NetInput) {
        if (lab.ComponentsPending) return refuse("Cannot compare scores: the main components are not up to date");
    }
    if (!metric || metricNetwork) {
        CMLP& net = metric ? static_cast<CMLP&>(lab.NNMetric) : lab.MLP;
        const std::string notReady = lab.NotReadyText(net, "compare scores");
        if (!notReady.empty()) return refuse(notReady);
    }

    const CFaceDB& db = lab.FaceDB;
    std::vector<int> enrolled;
    std::vector<Image> images;
    ImagesAndPersons(lab, options, images, enrolled);
    std::vector<float> scores(enrolled.size());
    for (const Image& image : images) {
        if (!metric) {
            // The run's ranking: SetInput and Forward, then the output of each class's neuron.
            lab.MLP.SetInput(image.Class, image.Sample);
            lab.MLP.Forward();
        }
        ProbeComparisons probe{image.Class, image.Sample, enrolled, scores, ProbeDecision{}};
        ProbeDecision& decision = probe.Decision;
        decision.Known = image.Class < db.ClassCount && db.Classes[image.Class].Authorized &&
                         !db.Classes[image.Class].Negative;
        if (decisions && !metric) {
            decision.Accepted = !lab.MLP.Decide();
            decision.Identified = decision.Accepted && lab.MLP.Winner == image.Class;
        }
        for (std::size_t k = 0; k < enrolled.size(); ++k) {
            const int person = enrolled[k];
            float score;
            if (!metric) {
                score = lab.MLP.Outputs[lab.MLP.LastLayer][person];
            } else {
                // The nearest training image: the first of the smallest distances, a NaN distance
                // only when every one is (the run sorts NaN last).
                float nearest = std::numeric_limits<float>::quiet_NaN();
                bool any = false;
                for (int s = 0; s < db.Classes[person].SampleCount; ++s) {
                    if (!db.Classes[person].Samples[s].Training) continue;
                    if (person == image.Class && s == image.Sample) continue;
                    const float d = lab.MetricDistance(image.Class, image.Sample, person, s);
                    if (!any || d < nearest || (std::isnan(nearest) && !std::isnan(d))) nearest = d;
                    any = true;
                }
                score = any ? -nearest : -std::numeric_limits<float>::infinity();
            }
            scores[k] = score;
        }
        if (decisions && metric) {
            // The highest score, the first (lowest class) among equals; NaN and -infinity name no one.
            std::size_t best = 0;
            for (std::size_t k = 1; k < scores.size(); ++k)
                if (scores[k] > scores[best] || (std::isnan(scores[best]) && !std::isnan(scores[k]))) best = k;
            decision.Accepted = best < scores.size() && !std::isnan(scores[best]) &&
                                scores[best] != -std::numeric_limits<float>::infinity();
            decision.Identified = decision.Accepted && enrolled[best] == image.Class;
        }
        visit(probe);
    }
    return true;
}

bool ExtractScores(Lab& lab, const ScoreOptions& options, ScoreRecords* records, std::string* why,
                   std::vector<ProbeDecision>* decisions) {
    const CFaceDB& db = lab.FaceDB;
    const std::string outsideId = OutsideRealId(db);
    ScoreRecords out;
    out.reserve(ComparisonCount(lab, options));
    std::vector<ProbeDecision> decided;
    const bool ran = VisitScores(lab, options, decisions != nullptr, why, [&](const ProbeComparisons& probe) {
        const std::string realId = probe.Class == db.ClassCount ? outsideId : db.Classes[probe.Class].Name;
        const std::string sampleName = db.Classes[probe.Class].Samples[probe.Sample].Name;
        for (std::size_t k = 0; k < probe.Scores.size(); ++k)
            out.push_back(ScoreRecord{db.Classes[probe.Enrolled[k]].Name, realId, sampleName, probe.Scores[k]});
        if (decisions) decided.push_back(probe.Decision);
    });
    if (!ran) return false;
    *records = std::move(out);
    if (decisions) *decisions = std::move(decided);
    return true;
}
