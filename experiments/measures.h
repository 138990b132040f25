#pragma once
// Verification and identification measures over comparison scores, one small function per
// measure, named for it as the biometrics toolkits name theirs. A score is "higher = more
// likely the same person"; genuine scores compare an image with its own person, impostor
// scores with someone else.
//
// Conventions shared by every function here:
//   - A comparison is accepted at threshold t when score >= t.
//   - NaN is a comparison that gave no number: it is accepted at no threshold (a genuine NaN
//     is a false rejection everywhere, an impostor NaN a true rejection) and ranks below every
//     number. Nothing NaN reaches a sort, so every order is a strict one.
//   - +infinity is accepted at every threshold, -infinity at -infinity only.
//   - A measure that has no value (an empty genuine or impostor set, a rate asked for outside
//     [0, 1], a spread of 0) returns std::nullopt or an empty curve; never a made-up number.
//   - Rates are counts divided by the size of their whole set (NaN scores included), as
//     doubles; sums run in index order, so every result repeats bit for bit.
//   - Memory is the inputs' size plus one point per distinct score: nothing grows further.

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// ---- Verification (genuine against impostor scores) ----

struct FarFrr {
    std::optional<double> Far;   // impostors accepted / impostors (none without impostors)
    std::optional<double> Frr;   // genuine comparisons rejected / genuine ones (none without any)
};
FarFrr FarFrrAt(std::span<const float> genuine, std::span<const float> impostor, float threshold);

// One operating point of the whole curve.
struct VerificationPoint {
    float Threshold = 0.0f;
    double Far = 0.0;
    double Frr = 0.0;
};
// Every operating point, thresholds ascending: each distinct score (-0 taken as 0), then one
// just above the largest, which accepts no finite score. The first point accepts every score
// that is not NaN. Empty when either set is empty.
std::vector<VerificationPoint> VerificationCurve(std::span<const float> genuine, std::span<const float> impostor);

// The equal-error point of a curve: the index where |FAR - FRR| is smallest, the first (lowest
// threshold) such. rates(point) gives the pair (FAR, FRR). None for a curve without points.
// The acceptance curve of the classifier's rejection picks its point by the same rule.
template <class Point, class Rates>
std::optional<std::size_t> EqualErrorIndex(const std::vector<Point>& points, Rates rates) {
    std::optional<std::size_t> best;
    double bestGap = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::pair<double, double> r = rates(points[i]);
        const double gap = r.first > r.second ? r.first - r.second : r.second - r.first;
        if (!best || gap < bestGap) {
            best = i;
            bestGap = gap;
        }
    }
    return best;
}
// (FAR + FRR) / 2 at an equal-error point.
inline double EqualErrorRate(double far, double frr) { return (far + frr) / 2.0; }

// The threshold of the equal-error point of VerificationCurve, and the rate there.
std::optional<float> EerThreshold(std::span<const float> genuine, std::span<const float> impostor);
std::optional<double> Eer(std::span<const float> genuine, std::span<const float> impostor);

struct RocPoint {
    float Threshold = 0.0f;
    double Far = 0.0;
    double Tar = 0.0;   // 1 - FRR
};
// The points of VerificationCurve as FAR against TAR (thresholds ascending, so FAR falls).
std::vector<RocPoint> Roc(std::span<const float> genuine, std::span<const float> impostor);

// The lowest threshold whose FAR is at most `far`: the one that accepts the most genuine
// comparisons while keeping FAR <= far. -infinity when every impostor may be accepted. None
// without impostors, for a far below 0 or NaN, and when +infinite impostor scores alone
// exceed it (no threshold rejects them).
std::optional<float> FarThreshold(std::span<const float> impostor, double far);
// The genuine acceptance rate at FarThreshold(impostor, far).
std::optional<double> TarAtFar(std::span<const float> genuine, std::span<const float> impostor, double far);

// Area under the ROC curve: the probability that a genuine score ranks above an impostor score,
// ties counted one half (NaN ranking below every number and tying with NaN). None when either
// set is empty.
std::optional<double> Auc(std::span<const float> genuine, std::span<const float> impostor);

struct DetPoint {
    float Threshold = 0.0f;
    double Far = 0.0;
    double Frr = 0.0;
    double FarProbit = 0.0;   // Probit(Far)
    double FrrProbit = 0.0;   // Probit(Frr)
};
// The points of VerificationCurve on normal-deviate axes.
std::vector<DetPoint> Det(std::span<const float> genuine, std::span<const float> impostor);

// The inverse of the standard normal distribution function. A rate of 0 or 1 has no finite
// deviate: p is clamped to [eps, 1 - eps] (eps the double epsilon, about -8.1 and +8.1), so the
// ends of a DET curve stay on the chart. NaN gives NaN.
double Probit(double p);

// Half total error rate (FAR + FRR) / 2 at a threshold. None when either set is empty.
std::optional<double> Hter(std::span<const float> genuine, std::span<const float> impostor, float threshold);

// d' = |mean_g - mean_i| / sqrt((var_g + var_i) / 2), variances over the whole set (divided by
// n). None when either set is empty, holds a non-finite score, or both spreads are 0.
std::optional<double> DPrime(std::span<const float> genuine, std::span<const float> impostor);

// ---- Identification (one ranked list per probe image) ----

// The comparisons of one probe image with every enrolled person, in a fixed order (the order
// of the persons). Genuine[k] marks the comparisons with the probe's own person; a probe
// without any is a stranger (an untaught person, an outside image).
struct ProbeScores {
    std::vector<float> Scores;
    std::vector<unsigned char> Genuine;   // same length as Scores
};
// Ranking order of a probe's list: higher scores first, NaN last, equal scores in list order
// (as the recognition run's candidate list ranks equal values: the lower class first).
// The probe's rank is that of its first-ranked genuine comparison: 1 + the impostor
// comparisons ranked before it. 0 for a stranger.
int ProbeRank(const ProbeScores& probe);

// Identification rate per rank: entry r - 1 is the share of the probes with a genuine
// comparison whose rank is at most r, for r = 1 .. the longest such list. Empty when no probe
// has a genuine comparison. Strangers are left out.
std::vector<double> Cmc(std::span<const ProbeScores> probes);

// Open-set identification: the detection-and-identification rate at a false-alarm rate. The
// strangers' best scores (their highest, NaN when all are) set FarThreshold(best, far); a
// known probe counts as detected and identified when it has rank 1 and its genuine score is
// at least that threshold. None without strangers, without known probes, or without a
// threshold.
std::optional<double> DirAtFar(std::span<const ProbeScores> probes, double far);

// ---- The same measures from what each probe contributes ----
// For scores that are never all held at once (a run of thousands of probes and persons, whose
// lists are made and dropped one by one): the figures equal those of the functions above for
// the same scores in the same order, bit for bit.

// Cmc from the probes' ranks (ProbeRank, 0 for a stranger) and the length of the longest list
// of a probe with a genuine comparison.
std::vector<double> CmcOfRanks(std::span<const int> ranks, std::size_t longestList);

// What one probe tells DirAtFar: a stranger's best score, or whether a known probe has rank 1
// and its first-ranked genuine score.
struct OpenSetProbe {
    bool Stranger = true;
    float Best = 0.0f;           // a stranger's highest score, NaN when all are
    bool RankOne = false;
    float GenuineScore = 0.0f;
};
OpenSetProbe OpenSetProbeOf(const ProbeScores& probe);
std::optional<double> DirAtFarOf(std::span<const OpenSetProbe> probes, double far);

// d' of genuine and impostor scores given in two passes over the same scores in the same
// order: every score to AddToMeans, then every score again to AddToSpreads; Value as DPrime.
class DPrimeSums {
public:
    void AddToMeans(float score, bool genuine);
    void AddToSpreads(float score, bool genuine);
    std::optional<double> Value() const;

private:
    double Sum[2] = {0.0, 0.0};      // impostor, genuine
    double Spread[2] = {0.0, 0.0};
    std::size_t Count[2] = {0, 0};
    bool Finite = true;
};

// The verification figures of a set-up's scores, computed together from the caller's vectors,
// sorted in place (no copy of a few million scores is made) and walked once per figure: the
// values Eer, EerThreshold, TarAtFar (at 1 % and 0.1 %) and Auc give for the same scores.
struct VerificationFigures {
    std::optional<double> Eer;
    std::optional<float> EerThreshold;
    std::optional<double> TarAtFar1Percent, TarAtFar01Percent;
    std::optional<double> Auc;
    std::size_t GenuinePairs = 0, ImpostorPairs = 0;
};
VerificationFigures VerificationFiguresOf(std::vector<float>&& genuine, std::vector<float>&& impostor);
