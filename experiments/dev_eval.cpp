/*
 * Picks a decision threshold on development scores and measures the error rates it gives on
 * separate evaluation scores. A rule is parsed from text, turned into a threshold from the
 * development genuine and impostor scores alone, and then applied unchanged to both sets. Records
 * are first divided by person, then into genuine and impostor scores. A score at or above the
 * threshold counts as accepted.
 */
#include "experiments/dev_eval.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The correct decisions at a curve point: genuine accepted plus impostors rejected. The
// rates are counts over their set's size, so the counts come back exactly.
long long CorrectAt(const VerificationPoint& point, std::size_t genuine, std::size_t impostor) {
    // Rounding undoes the division: 1 reject among 3 genuine scores gives Frr 0.333..., times 3
    // rounds to 1, so 2 are correct.
    const long long g = static_cast<long long>(genuine), i = static_cast<long long>(impostor);
    return (g - std::llround(point.Frr * static_cast<double>(g))) + (i - std::llround(point.Far * static_cast<double>(i)));
}

}  // namespace

std::string ThresholdRule::Text() const {
    switch (Rule) {
        case Kind::Eer: return "eer";
        case Kind::Accuracy: return "accuracy";
        case Kind::Far: {
            char text[64];
            std::snprintf(text, sizeof text, "far=%.17g", Far);
            // The shortest text that reads back as the same number.
            for (int digits = 1; digits <= 17; ++digits) {
                // 0.1 prints as 0.10000000000000001 with 17 digits, but one digit already reads
                // back equal, so the result is "far=0.1".
                char shorter[64];
                std::snprintf(shorter, sizeof shorter, "%.*g", digits, Far);
                if (std::strtod(shorter, nullptr) == Far) return std::string("far=") + shorter;
            }
            return text;
        }
    }
    return "";
}

std::optional<ThresholdRule> ParseThresholdRule(const std::string& text) {
    ThresholdRule rule;
    if (text == "eer") return rule;
    if (text == "accuracy") {
        rule.Rule = ThresholdRule::Kind::Accuracy;
        return rule;
    }
    if (text.rfind("far=", 0) != 0 || text.size() == 4) return std::nullopt;
    const std::string number = text.substr(4);
    // strtod skips leading blanks, so "far= 0.1" would otherwise pass.
    if (number.find_first_of(" \t\n") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double far = std::strtod(number.c_str(), &end);
    // The end check refuses trailing text such as "0.1x"; isfinite refuses "nan", which both range
    // comparisons would let through.
    if (end == nullptr || *end != 0 || !std::isfinite(far) || far < 0.0 || far > 1.0) return std::nullopt;
    rule.Rule = ThresholdRule::Kind::Far;
    rule.Far = far;
    return rule;
}

std::optional<double> AccuracyAt(std::span<const float> genuine, std::span<const float> impostor, float threshold) {
    const std::size_t all = genuine.size() + impostor.size();
    if (all == 0) return std::nullopt;
    std::size_t correct = 0;
    // NaN is accepted at no threshold: a genuine NaN is an error, an impostor NaN is not.
    for (float g : genuine) correct += g >= threshold ? 1 : 0;
    // Written as the negation of acceptance: with i < threshold a NaN impostor would count as an
    // error.
    for (float i : impostor) correct += i >= threshold ? 0 : 1;
    return static_cast<double>(correct) / static_cast<double>(all);
}

std::optional<float> ChooseThreshold(const ThresholdRule& rule, std::span<const float> genuine,
                                     std::span<const float> impostor) {
    switch (rule.Rule) {
        case ThresholdRule::Kind::Eer: return EerThreshold(genuine, impostor);
        case ThresholdRule::Kind::Far:
            // FarThreshold reads the impostor scores only, so the missing genuine scores must be
            // caught here.
            if (genuine.empty()) return std::nullopt;
            return FarThreshold(impostor, rule.Far);
        case ThresholdRule::Kind::Accuracy: {
            const std::vector<VerificationPoint> curve = VerificationCurve(genuine, impostor);
            std::optional<std::size_t> best;
            long long bestCorrect = -1;
            for (std::size_t k = 0; k < curve.size(); ++k) {
                const long long correct = CorrectAt(curve[k], genuine.size(), impostor.size());
                // Strictly greater keeps the first of equally good points in curve order; starting
                // from -1 lets even a point with no correct decision be chosen.
                if (correct > bestCorrect) {
                    bestCorrect = correct;
                    best = k;
                }
            }
            if (!best) return std::nullopt;
            return curve[*best].Threshold;
        }
    }
    return std::nullopt;
}

DevEvalRates DevEval(const ThresholdRule& rule, const GenuineImpostor& dev, const GenuineImpostor& eval) {
    DevEvalRates r;
    r.DevGenuine = static_cast<int>(dev.Genuine.size());
    r.DevImpostor = static_cast<int>(dev.Impostor.size());
    r.EvalGenuine = static_cast<int>(eval.Genuine.size());
    r.EvalImpostor = static_cast<int>(eval.Impostor.size());
    r.Threshold = ChooseThreshold(rule, dev.Genuine, dev.Impostor);
    // Without a threshold the four counts are still reported, and the rates keep their initial
    // values.
    if (!r.Threshold) return r;
    r.Dev = FarFrrAt(dev.Genuine, dev.Impostor, *r.Threshold);
    r.Eval = FarFrrAt(eval.Genuine, eval.Impostor, *r.Threshold);
    r.DevHter = Hter(dev.Genuine, dev.Impostor, *r.Threshold);
    r.EvalHter = Hter(eval.Genuine, eval.Impostor, *r.Threshold);
    return r;
}

DevEvalRates DevEvalOfRecords(const ThresholdRule& rule, const ScoreRecords& records,
                              const std::set<std::string>& devPersons) {
    ScoreRecords dev, eval;
    // RealId alone decides the side, so one person's records never fall on both; with devPersons
    // empty, every record goes to eval.
    for (const ScoreRecord& record : records) (devPersons.count(record.RealId) > 0 ? dev : eval).push_back(record);
    return DevEval(rule, SplitScores(dev), SplitScores(eval));
}
