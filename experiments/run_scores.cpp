#include "experiments/run_scores.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The nearest of the distances d seen so far: the first of the smallest, a NaN distance only
// when every one is (the run sorts NaN last).
inline void TakeNearer(float d, float& nearest, bool& any) {
    if (!any || d < nearest || (std::isnan(nearest) && !std::isnan(d))) nearest = d;
    any = true;
}
// A person's score from its nearest training image; -infinity without one.
inline float NearestScore(float nearest, bool any) { return any ? -nearest : -std::numeric_limits<float>::infinity(); }

std::uint32_t BitsOf(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

struct Image {
    int Class, Sample;
};

bool Covered(const CFaceDB& db, int c, int s, ScoredImages images) {
    const ClassRecord& cls = db.Classes[c];
    const SampleRecord& sample = cls.Samples[s];
    // This comes before the switch so that a mirrored test image is left out under All too;
    // mirrored training images stay in.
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
    // The null check keeps a null node from matching a tree whose own node pointer is null; a null
    // node means the test images.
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
    enrolled = EnrolledPersons(db);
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
    } else if (metric || lab.MLP.Inputs == &lab.NetInput) {
        if (lab.ComponentsPending) return refuse("Cannot compare scores: the main components are not up to date");
    }
    if ((!metric && !baseline) || metricNetwork) {
        CMLP& net = metric ? static_cast<CMLP&>(lab.NNMetric) : lab.MLP;
        const std::string notReady = lab.NotReadyText(net, "compare scores");
        if (!notReady.empty()) return refuse(notReady);
    }

    const CFaceDB& db = lab.FaceDB;
    const bool reuse = lab.Kept.Holds(ScoreBasisOf(lab));
    std::vector<int> enrolled;
    std::vector<Image> images;
    ImagesAndPersons(lab, options, images, enrolled);
    std::vector<float> scores(enrolled.size());
    // A baseline's nearest trained picture of each person, by class.
    std::vector<double> nearestOf(static_cast<std::size_t>(baseline ? db.ClassCount : 0));
    std::vector<unsigned char> anyOf(nearestOf.size());
    for (const Image& image : images) {
        // A baseline keeps its distances itself (Lab::BaselineDistances), no run's rows.
        const KeptScores::Row kept = reuse && !baseline ? lab.Kept.Find(image.Class, image.Sample) : KeptScores::Row{};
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
        } else if (!metric && kept.Scores == nullptr) {
            // The run's ranking: SetInput and Forward, then the output of each class's neuron.
            lab.MLP.SetInput(image.Class, image.Sample);
            lab.MLP.Forward();
        }
        ProbeComparisons probe{image.Class, image.Sample, enrolled, scores, ProbeDecision{}};
        ProbeDecision& decision = probe.Decision;
        decision.Known = image.Class < db.ClassCount && db.Classes[image.Class].Authorized &&
                         !db.Classes[image.Class].Negative;
        if (decisions && !metric) {
            decision.Accepted = kept.Scores != nullptr ? kept.Accepted : !lab.MLP.Decide();
            decision.Identified =
                kept.Scores != nullptr ? kept.Identified : decision.Accepted && lab.MLP.Winner == image.Class;
        }
        for (std::size_t k = 0; k < enrolled.size(); ++k) {
            const int person = enrolled[k];
            float score;
            if (baseline) {
                const std::size_t at = static_cast<std::size_t>(person);
                score = anyOf[at] ? -DistanceValue(nearestOf[at]) : -std::numeric_limits<float>::infinity();
            } else if (kept.Scores != nullptr) {
                score = kept.Scores[k];
            } else if (!metric) {
                score = lab.MLP.Outputs[lab.MLP.LastLayer][person];
            } else {
                float nearest = 0.0f;
                bool any = false;
                for (int s = 0; s < db.Classes[person].SampleCount; ++s) {
                    if (!db.Classes[person].Samples[s].Training) continue;
                    if (person == image.Class && s == image.Sample) continue;
                    TakeNearer(lab.MetricDistance(image.Class, image.Sample, person, s), nearest, any);
                }
                score = NearestScore(nearest, any);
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

std::vector<int> EnrolledPersons(const CFaceDB& db) {
    std::vector<int> enrolled;
    for (int c = 0; c < db.ClassCount; ++c)
        if (db.Classes[c].Authorized && !db.Classes[c].Negative) enrolled.push_back(c);
    return enrolled;
}

ScoreBasis ScoreBasisOf(const Lab& lab) {
    ScoreBasis b;
    const bool metric = !RanksClasses(lab.Method());
    b.Method = lab.MethodIndex;
    b.Metric = lab.MetricIndex;
    b.L0ThresholdBits = BitsOf(lab.L0Threshold);
    b.RejectThresholdBits = BitsOf(lab.MLP.RejectThreshold);
    const CClassSet<float>* components = metric ? &lab.NetInput : lab.MLP.Inputs;
    b.Components = components;
    if (components != nullptr) {
        b.ComponentsGeneration = components->Generation;
        b.ComponentLength = components->VectorLength;
    }
    const CMLP* net = !metric ? static_cast<const CMLP*>(&lab.MLP)
                      : IsNetworkMetric(lab.MetricIndex) ? static_cast<const CMLP*>(&lab.NNMetric)
                                                          : nullptr;
    if (net != nullptr) {
        b.NetworkShape = {net->Ready, net->LayerCount, net->LastLayer, static_cast<int>(BitsOf(net->TargetLow)),
                          static_cast<int>(BitsOf(net->TargetHigh)), net == &lab.NNMetric ? lab.NNMetric.PairMode : 0};
        for (int l = 0; l <= net->LastLayer && l < MaxLayers; ++l) b.NetworkShape.push_back(net->Sizes[l]);
        // w[l][j][k] bit for bit: -0 and NaN weights too give the outputs they give
        b.NetworkBits.resize(static_cast<std::size_t>(net->ConnectionCount()));
        std::uint32_t* to = b.NetworkBits.data();
        for (int l = 1; l <= net->LastLayer && l < MaxLayers; ++l)
            for (int j = 0; j < net->Sizes[l]; ++j, to += net->Sizes[l - 1])
                if (const float* row = net->Weights[l][j]; row != nullptr)
                    std::memcpy(to, row, static_cast<std::size_t>(net->Sizes[l - 1]) * sizeof(float));
    }
    const CFaceDB& db = lab.FaceDB;
    b.Marks.reserve(static_cast<std::size_t>(1 + 3 * std::max(db.ClassCount, 0) + std::max(db.ImageCount, 0)));
    b.Marks.push_back(db.ClassCount);
    for (int c = 0; c < db.ClassCount; ++c) {
        const ClassRecord& cls = db.Classes[c];
        b.Marks.push_back(cls.SampleCount);
        b.Marks.push_back(cls.Authorized);
        b.Marks.push_back(cls.Negative);
        for (int s = 0; s < cls.SampleCount; ++s) b.Marks.push_back(cls.Samples[s].Training | cls.Samples[s].Mirrored << 1);
    }
    return b;
}

void BeginKeepingScores(Lab& lab, std::size_t images) {
    lab.Kept.Begin(ScoreBasisOf(lab), EnrolledPersons(lab.FaceDB), lab.FaceDB, images);
}

namespace {

// KeepComparisons on the row of a run's distances: the same nearest images (the first of the
// smallest distances, NaN only when every one is: the order of CandidateKey) found through the
// plan of where each person's training images stand.
void KeepNearestOfRow(KeptScores& kept, const RunDistances& run, float* row) {
    KeptScores::CandidatePlan& plan = kept.Plan;
    const std::size_t persons = kept.Enrolled().size();
    if (!plan.Ready) {
        std::vector<std::vector<int>> of(persons);
        const std::vector<ImageRef>& candidates = run.Candidates();
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            const ImageRef& e = candidates[k];
            const int p = kept.PersonOf(e.Class);
            if (p >= 0 && e.Sample < kept.Samples(e.Class) && kept.TrainingMarks(e.Class)[e.Sample])
                of[static_cast<std::size_t>(p)].push_back(static_cast<int>(k));
        }
        plan.Start.assign(1, 0);
        plan.Entries.clear();
        for (const std::vector<int>& entries : of) {
            plan.Entries.insert(plan.Entries.end(), entries.begin(), entries.end());
            plan.Start.push_back(plan.Entries.size());
        }
        plan.Ready = true;
    }
    const float* values = run.ServedRow();
    const int self = run.ServedSelf();
    for (std::size_t p = 0; p < persons; ++p) {
        std::uint64_t least = ~std::uint64_t{0};
        int nearest = -1;
        for (std::size_t e = plan.Start[p]; e < plan.Start[p + 1]; ++e) {
            const int k = plan.Entries[e];
            if (k == self) continue;
            if (const std::uint32_t key = CandidateKey(values[k]); key < least) {
                least = key;
                nearest = k;
            }
        }
        row[p] = nearest < 0 ? NearestScore(0.0f, false) : NearestScore(values[nearest], true);
    }
}

}  // namespace

void KeepComparisons(Lab& lab, int c, int s, int n) {
    KeptScores& kept = lab.Kept;
    // A baseline's candidates come in the order of their distances, and it keeps its distances itself.
    if (!kept.Open() || IsBaseline(lab.Method())) return;
    float* row = kept.NewRow(c, s);
    if (row == nullptr) return;
    const std::size_t persons = kept.Enrolled().size();
    const Candidate* list = lab.CandidateList.data();
    if (RanksClasses(lab.Method())) {
        // The output of each person's neuron: entry i is class i's and holds minus it
        // (negation is exact).
        const std::vector<int>& enrolled = kept.Enrolled();
        for (std::size_t k = 0; k < persons; ++k) {
            const int i = enrolled[k];
            if (i >= n || list[i].Class != i) {
                kept.DropLastRow();   // not one entry per class in class order
                return;
            }
            row[k] = -list[i].Value;
        }
        const bool accepted = !lab.MLP.Rejected;
        kept.SetDecision(accepted, accepted && lab.MLP.Winner == c);
        return;
    }
    if (const RunDistances& run = lab.Distances; run.Served(c, s) && n == static_cast<int>(run.Candidates().size())) {
        KeepNearestOfRow(kept, run, row);
        return;
    }
    // Per person its nearest training image other than (c, s), as ExtractScores finds it: the
    // entries of a class come together, in ascending sample order.
    for (std::size_t k = 0; k < persons; ++k) row[k] = NearestScore(0.0f, false);
    int previous = -1;
    for (int k = 0; k < n;) {
        const int i = list[k].Class;
        const int samples = kept.Samples(i);
        if (i <= previous || samples == 0) {
            kept.DropLastRow();   // not the order the scores take their nearest in
            return;
        }
        previous = i;
        const int p = kept.PersonOf(i);
        const unsigned char* training = kept.TrainingMarks(i);
        const int self = i == c ? s : -1;
        float nearest = 0.0f;
        bool any = false;
        int lastSample = -1;
        for (; k < n && list[k].Class == i; ++k) {
            const int j = list[k].Sample;
            if (j <= lastSample || j >= samples) {
                kept.DropLastRow();
                return;
            }
            lastSample = j;
            if (p >= 0 && training[j] && j != self) TakeNearer(list[k].Value, nearest, any);
        }
        if (p >= 0) row[p] = NearestScore(nearest, any);
    }
}
