#include "experiments/run_scores.h"

#include <algorithm>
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

// The outside image's slot holds an image that was brought in and given what the method reads
// (its input vectors; its pixels for a baseline).
template <class T>
bool OutsideLoaded(const Lab& lab, const CClassSet<T>* input) {
    const int c = lab.FaceDB.ClassCount;
    return lab.Tree.UnknownNode != nullptr && lab.Tree.UnknownNode->Data == c &&
           static_cast<std::size_t>(c) < lab.FaceDB.Classes.size() && lab.FaceDB.Classes[c].SampleCount == 1 &&
           input != nullptr && input->At(c, 0) != nullptr;
}

// Ascending by distance, NaN last (as the runs sort).
bool Nearer(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

// A distance as the float the runs rank.
float DistanceValue(double d) {
    return d > std::numeric_limits<float>::max() ? std::numeric_limits<float>::infinity() : static_cast<float>(d);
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
    const bool outside = IsBaseline(lab.Method()) ? OutsideLoaded(lab, &lab.RawImages) : OutsideLoaded(lab, input);
    if (options.OutsideImage && outside) images.push_back(Image{db.ClassCount, 0});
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
    const bool baseline = IsBaseline(lab.Method());
    const bool metric = !RanksClasses(lab.Method()) && !baseline;
    const bool metricNetwork = metric && IsNetworkMetric(lab.MetricIndex);
    if (baseline) {
        if (const std::string notReady = lab.BaselineNotReadyText("compare scores"); !notReady.empty())
            return refuse(notReady);
    }
    if (metric || lab.MLP.Inputs == &lab.NetInput) {
        if (lab.ComponentsPending) return refuse("Cannot compare scores: the main components are not up to date");
    }
    if ((!metric && !baseline) || metricNetwork) {
        CMLP& net = metric ? static_cast<CMLP&>(lab.NNMetric) : lab.MLP;
        const std::string notReady = lab.NotReadyText(net, "compare scores");
        if (!notReady.empty()) return refuse(notReady);
    }

    const CFaceDB& db = lab.FaceDB;
    std::vector<int> enrolled;
    std::vector<Image> images;
    ImagesAndPersons(lab, options, images, enrolled);
    std::vector<float> scores(enrolled.size());
    // A baseline's nearest trained picture of each person, by class.
    std::vector<double> nearestOf(static_cast<std::size_t>(baseline ? db.ClassCount : 0));
    std::vector<unsigned char> anyOf(nearestOf.size());
    for (const Image& image : images) {
        if (baseline) {
            std::string failure;
            const std::vector<double>* distances = lab.BaselineDistances(image.Class, image.Sample, &failure);
            if (distances == nullptr) return refuse("Cannot compare scores: " + failure);
            // The nearest of each person's trained pictures: the first of the smallest distances,
            // the image itself never its own reference.
            std::fill(anyOf.begin(), anyOf.end(), 0);
            const std::vector<Lab::TrainedPicture>& pictures = lab.BaselineTrainedPictures();
            for (std::size_t k = 0; k < pictures.size(); ++k) {
                const Lab::TrainedPicture& p = pictures[k];
                const std::size_t at = static_cast<std::size_t>(p.Class);
                if ((p.Class == image.Class && p.Sample == image.Sample) || at >= nearestOf.size()) continue;
                if (!anyOf[at] || Nearer((*distances)[k], nearestOf[at])) nearestOf[at] = (*distances)[k];
                anyOf[at] = 1;
            }
        } else if (!metric) {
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
            if (baseline) {
                const std::size_t at = static_cast<std::size_t>(person);
                score = anyOf[at] ? -DistanceValue(nearestOf[at]) : -std::numeric_limits<float>::infinity();
            } else if (!metric) {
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
        if (decisions && baseline) {
            // The nearest person overall (the lowest class among equal distances), accepted when
            // that distance is below the threshold, as the run decides.
            int best = -1;
            for (int person : enrolled) {
                const std::size_t at = static_cast<std::size_t>(person);
                if (anyOf[at] && (best < 0 || Nearer(nearestOf[at], nearestOf[static_cast<std::size_t>(best)])))
                    best = person;
            }
            decision.Accepted = best >= 0 && nearestOf[static_cast<std::size_t>(best)] < lab.Baseline.Threshold;
            decision.Identified = decision.Accepted && best == image.Class;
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
