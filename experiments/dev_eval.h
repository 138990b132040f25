#pragma once
// The biometric rule for a threshold a paper may print: chosen on one set of comparison
// scores (development), applied unchanged to another (evaluation), whose FAR, FRR and HTER
// are the figures. Chosen on the evaluation scores themselves the same figures would be
// optimistic. Scores follow measures.h: higher is more alike, accepted when score >= t.

#include <optional>
#include <set>
#include <span>
#include <string>

#include "experiments/measures.h"
#include "experiments/score_records.h"

struct ThresholdRule {
    enum class Kind { Eer, Far, Accuracy };
    Kind Rule = Kind::Eer;
    double Far = 0.0;   // Kind::Far: the false-accept rate allowed
    // "eer", "far=0.01", "accuracy": as ParseThresholdRule reads it.
    std::string Text() const;
};

// "eer", "far=F" (0 <= F <= 1) or "accuracy"; nullopt for anything else.
std::optional<ThresholdRule> ParseThresholdRule(const std::string& text);

// The threshold the rule takes from the scores: the equal-error point's, the lowest one whose
// FAR is at most Far (FarThreshold), or the lowest one of the highest accuracy, (genuine
// accepted + impostors rejected) / all, over every distinct score and one above them all.
// None where the scores give none (an empty set; no threshold within the FAR).
std::optional<float> ChooseThreshold(const ThresholdRule& rule, std::span<const float> genuine,
                                     std::span<const float> impostor);

// (genuine accepted + impostors rejected) / all at the threshold; none for no scores.
std::optional<double> AccuracyAt(std::span<const float> genuine, std::span<const float> impostor, float threshold);

struct DevEvalRates {
    std::optional<float> Threshold;   // chosen on the development scores
    FarFrr Dev, Eval;                 // at that threshold
    std::optional<double> DevHter, EvalHter;
    int DevGenuine = 0, DevImpostor = 0, EvalGenuine = 0, EvalImpostor = 0;
};

// The rule applied to two score sets. Rates without a threshold are none.
DevEvalRates DevEval(const ThresholdRule& rule, const GenuineImpostor& dev, const GenuineImpostor& eval);

// The records split by the probe's own person (its real id): those of devPersons are the
// development set, every other person's the evaluation set.
DevEvalRates DevEvalOfRecords(const ThresholdRule& rule, const ScoreRecords& records,
                              const std::set<std::string>& devPersons);
