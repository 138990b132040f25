#pragma once
// The comparison scores behind a recognition run: for every image a run covers and every
// enrolled person, how strongly the method says "this is that person", higher meaning more
// likely. They are the values the run ranks, computed by the same float operations:
//
//   "MLP", "NPCA + MLP"   the classifier's output of the person's neuron for the image (the
//                         run ranks classes by these outputs; the arg-max is its answer).
//   "NPCA + Metric"       minus the distance, under the chosen metric, from the image's main
//                         components to the nearest training image of the person (the run's
//                         candidates when it recognises against training images only, as
//                         "Recognize training" does). The image is never its own reference;
//                         a person without another training image scores -infinity.
//   a baseline            minus its distance from the image's pictures to the nearest picture
//                         of the person it was trained on (the same exclusions).
//
// Enrolled persons are the taught ones: classes marked Authorized and not Negative, in class
// order. Every image keeps its own person's name as its real id, also when that person is not
// taught (an alien, a negative class); the outside image's real id is "unknown" ("unknown/"
// when a database class is itself named "unknown", a name no directory can have), its sample
// name the file's path.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "experiments/lab.h"
#include "experiments/score_records.h"

// The images of a run, by the tree node it recognised.
enum class ScoredImages {
    Test,       // every image that is not a training image ("test")
    All,        // every image ("all")
    Training,   // every training image of an Authorized class ("training")
};

// The images of a run on node: "all", "training", else (the test node, a person, an image) the
// test images.
ScoredImages ScoredImagesOf(const FaceTree& tree, const FaceTreeNode* node);

struct ScoreOptions {
    ScoredImages Images = ScoredImages::Test;
    // Also the outside image, when one is loaded (after "Open & Recognize Unknown Image").
    bool OutsideImage = true;
};

// What the method decides for one probe image at the rejection threshold in force, as a run
// decides: the classifier's Decide (its winner among all classes, rejected when the
// uncertainty exceeds RejectThreshold); for "NPCA + Metric" the taught person of the highest
// score, never rejected (accepted only when some score is finite or +infinity); for a
// baseline the nearest person, accepted when that distance is below the baseline's threshold.
struct ProbeDecision {
    bool Known = false;        // the image's person is taught (else a stranger)
    bool Accepted = false;     // not rejected: the method names someone
    bool Identified = false;   // accepted as the image's own person
};

// The records, image by image in the run's order (classes and samples ascending, the outside
// image last) and, per image, person by person in class order. Mirrored test images are left
// out, as the run leaves them out.
//
// The scores of an image the last recognition run recognised are those it kept (lab.Kept),
// when nothing they rest on has changed since (ScoreBasisOf); the others are computed here,
// with the same float operations, so either way the records are the same bit for bit.
//
// Requires: the method's networks trained for the data, as for a recognition run.
// Ensures: true with the records, or false with why (records untouched) when the network the
// method reads is not ready for the data or the main components are not up to date. Changes
// no weight and no counter; the classifier's or metric network's outputs are left as those of
// the last image compared here, or as the run left them.
// With decisions given, also one decision per image, in the same order.
bool ExtractScores(Lab& lab, const ScoreOptions& options, ScoreRecords* records, std::string* why,
                   std::vector<ProbeDecision>* decisions = nullptr);

// One probe image's comparisons, as VisitScores hands them on: Scores[k] compares it with
// Enrolled[k]; the comparison is genuine where Enrolled[k] == Class (never for the outside
// image, whose Class is the database's ClassCount).
struct ProbeComparisons {
    int Class = 0, Sample = 0;
    const std::vector<int>& Enrolled;
    const std::vector<float>& Scores;
    ProbeDecision Decision;
};

// The comparisons of ExtractScores without keeping them: visit sees each probe's in the same
// order and with the same values, one probe at a time (the decision filled only with
// decisions set). False with why, nothing visited, when ExtractScores would refuse.
bool VisitScores(Lab& lab, const ScoreOptions& options, bool decisions, std::string* why,
                 const std::function<void(const ProbeComparisons&)>& visit);

// The number of comparisons ExtractScores would give: probe images times taught persons.
std::uint64_t ComparisonCount(const Lab& lab, const ScoreOptions& options);

// ---- What a recognition run keeps for the scores (experiments/kept_scores.h) ----
// The taught persons, in class order: classes Authorized and not Negative.
std::vector<int> EnrolledPersons(const CFaceDB& db);
// What the scores of lab's method rest on at this moment.
ScoreBasis ScoreBasisOf(const Lab& lab);
// Starts lab.Kept for a run that recognises up to `images` images.
void BeginKeepingScores(Lab& lab, std::size_t images);
// Keeps the scores of image (c, s) from the first n entries of CandidateList as the method
// filled them, before sorting: the classifier's outputs (the entries hold minus them) and its
// decision, or the nearest training image of every taught person. Requires: the entries of a
// method of images in ascending class and sample order (otherwise nothing is kept for it).
void KeepComparisons(Lab& lab, int c, int s, int n);
