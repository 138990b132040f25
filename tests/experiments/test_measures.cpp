// Verification and identification measures on tiny score sets whose every figure is worked out
// by hand: ties, all-equal scores, a single genuine score, no impostor, NaN and infinities.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "experiments/measure_csv.h"
#include "experiments/measures.h"
#include "experiments/per_person.h"

namespace {

// NaN fails every ordered comparison and differs even from itself, so a check on a NaN result has
// to use std::isnan instead of EXPECT_EQ.
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();
using Scores = std::vector<float>;

// ---- Verification ----

struct VerificationCase {
    const char* Name;
    Scores Genuine, Impostor;
    // An empty optional is an expectation too: the function must return no value for these sets,
    // which is not the same as returning 0.
    std::optional<double> Eer;
    std::optional<float> EerThreshold;
    std::optional<double> Auc;
    std::optional<double> DPrime;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages, instead of the raw bytes of the struct.
void PrintTo(const VerificationCase& c, std::ostream* os) { *os << c.Name; }

const VerificationCase VerificationCases[] = {
    // Thresholds 0.1 (FAR 1, FRR 0), 0.3 (1/2, 0), 0.6 (0, 0), 0.8 (0, 1/2), above (0, 1).
    {"separated", {0.6f, 0.8f}, {0.1f, 0.3f}, 0.0, 0.6f, 1.0, 5.000000130385153},
    // 0.2 (1, 0), 0.5 (1/2, 0), above (0, 1); a genuine 0.5 against the impostor 0.5 is a tie.
    {"ties", {0.5f, 0.5f}, {0.5f, 0.2f}, 0.25, 0.5f, 0.75, 1.414213562373095},
    // One group: 1 (1, 0) and above (0, 1) are equally far from equal: the lower one.
    {"all_equal", {1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 0.5, 1.0f, 0.5, std::nullopt},
    // 0.1 (1, 0), 0.5 (2/3, 0), 0.9 (1/3, 0), 0.95 (1/3, 1), above (0, 1).
    {"one_genuine", {0.9f}, {0.1f, 0.95f, 0.5f}, 1.0 / 6.0, 0.9f, 2.0 / 3.0, 1.5613416786285033},
    {"no_impostor", {0.5f, 0.7f}, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"no_genuine", {}, {0.5f}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    // NaN is accepted nowhere: 0.2 (1/2, 1/2), 0.8 (0, 1/2), above (0, 1).
    {"nan", {NaN, 0.8f}, {0.2f, NaN}, 0.5, 0.2f, 0.625, std::nullopt},
    // -inf (1, 0), 0.5 (1/2, 0), inf (1/2, 1/2): nothing lies above +inf.
    {"infinities", {Inf, 0.5f}, {-Inf, Inf}, 0.5, Inf, 0.625, std::nullopt},
    // -0 and 0 are one score.
    {"signed_zeros", {0.0f}, {-0.0f}, 0.5, 0.0f, 0.5, std::nullopt},
};

class VerificationTest : public ::testing::TestWithParam<VerificationCase> {};

// Both without a value, or both with values at most `tolerance` apart.
void ExpectFigure(const char* what, std::optional<double> got, std::optional<double> want, double tolerance) {
    // The assertion leaves only this helper, so the caller goes on to its next figure. It also
    // keeps an empty optional from being dereferenced below.
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (got) {
        EXPECT_NEAR(*got, *want, tolerance) << what;
    }
}

TEST_P(VerificationTest, HandComputedFigures) {
    const VerificationCase& c = GetParam();
    // The EER and AUC here are ratios of small counts, so they must agree almost to the last bit;
    // d' goes through sums and a square root and gets a wider tolerance.
    ExpectFigure("eer", Eer(c.Genuine, c.Impostor), c.Eer, 1e-15);
    ExpectFigure("auc", Auc(c.Genuine, c.Impostor), c.Auc, 1e-15);
    ExpectFigure("d'", DPrime(c.Genuine, c.Impostor), c.DPrime, 1e-12);
    const std::optional<float> t = EerThreshold(c.Genuine, c.Impostor);
    ASSERT_EQ(t.has_value(), c.EerThreshold.has_value());
    if (t) {
        EXPECT_EQ(*t, *c.EerThreshold);
        // EXPECT_EQ holds -0 and 0 to be equal, so the sign needs its own check. The
        // "signed_zeros" case, with an impostor of -0, is the one that reaches it.
        EXPECT_FALSE(std::signbit(*t) && *t == 0.0f) << "a threshold of -0";
    }
}

// Every point of the curve is what FarFrrAt counts at its threshold; thresholds rise strictly;
// there is at most one point per score and one more; the ROC and DET curves are the same points.
TEST_P(VerificationTest, CurvePointsAreTheRatesAtTheirThresholds) {
    const VerificationCase& c = GetParam();
    const std::vector<VerificationPoint> curve = VerificationCurve(c.Genuine, c.Impostor);
    // With one side empty, one of the two rates has no denominator, so all three curves must be
    // empty. Returning here also keeps the loop below from dereferencing a missing rate.
    if (c.Genuine.empty() || c.Impostor.empty()) {
        EXPECT_TRUE(curve.empty());
        EXPECT_TRUE(Roc(c.Genuine, c.Impostor).empty());
        EXPECT_TRUE(Det(c.Genuine, c.Impostor).empty());
        return;
    }
    ASSERT_FALSE(curve.empty());
    ASSERT_LE(curve.size(), c.Genuine.size() + c.Impostor.size() + 1);
    const std::vector<RocPoint> roc = Roc(c.Genuine, c.Impostor);
    const std::vector<DetPoint> det = Det(c.Genuine, c.Impostor);
    ASSERT_EQ(roc.size(), curve.size());
    ASSERT_EQ(det.size(), curve.size());
    for (std::size_t k = 0; k < curve.size(); ++k) {
        const VerificationPoint& p = curve[k];
        if (k > 0) {
            // The strict comparison fails for equal neighbours, so tied scores must share one
            // point, and it fails for NaN, so a NaN score cannot become a threshold next to
            // another point.
            EXPECT_LT(curve[k - 1].Threshold, p.Threshold);
        }
        const FarFrr at = FarFrrAt(c.Genuine, c.Impostor, p.Threshold);
        // Exact equality is intended: both sides should be the same count divided by the same set
        // size, with no rounding between them to allow for.
        EXPECT_EQ(p.Far, *at.Far) << p.Threshold;
        EXPECT_EQ(p.Frr, *at.Frr) << p.Threshold;
        EXPECT_EQ(roc[k].Threshold, p.Threshold);
        EXPECT_EQ(roc[k].Far, p.Far);
        EXPECT_EQ(roc[k].Tar, 1.0 - p.Frr);
        EXPECT_EQ(det[k].Frr, p.Frr);
        // The curve's ends have rates of 0 and 1, where the true deviate is infinite. Probit
        // clamps them, so these coordinates stay finite and can be compared.
        EXPECT_EQ(det[k].FarProbit, Probit(p.Far));
        EXPECT_EQ(det[k].FrrProbit, Probit(p.Frr));
    }
}

// The figures of the scores sorted in place are those of the functions that copy them: NaN,
// infinities, -0 and empty sets included.
TEST_P(VerificationTest, FiguresOfScoresSortedInPlaceAreTheSame) {
    const VerificationCase& c = GetParam();
    // The explicit copies are what gets sorted; the case itself belongs to a constant table and
    // goes on to serve the reference functions below in its original order.
    const VerificationFigures f = VerificationFiguresOf(Scores(c.Genuine), Scores(c.Impostor));
    EXPECT_EQ(f.Eer, Eer(c.Genuine, c.Impostor));
    EXPECT_EQ(f.EerThreshold.has_value(), EerThreshold(c.Genuine, c.Impostor).has_value());
    if (f.EerThreshold) {
        // The sign is compared separately because the equality on the next line cannot tell -0
        // from 0.
        EXPECT_EQ(std::signbit(*f.EerThreshold), std::signbit(*EerThreshold(c.Genuine, c.Impostor)));
        EXPECT_EQ(*f.EerThreshold, *EerThreshold(c.Genuine, c.Impostor));
    }
    // Comparing the optionals themselves also covers the empty sets: two missing values are equal,
    // while a missing one and a number are not.
    EXPECT_EQ(f.TarAtFar1Percent, TarAtFar(c.Genuine, c.Impostor, 0.01));
    EXPECT_EQ(f.TarAtFar01Percent, TarAtFar(c.Genuine, c.Impostor, 0.001));
    EXPECT_EQ(f.Auc, Auc(c.Genuine, c.Impostor));
    // NaN scores are counted as pairs as well, which agrees with their place in the denominators
    // of the rates.
    EXPECT_EQ(f.GenuinePairs, c.Genuine.size());
    EXPECT_EQ(f.ImpostorPairs, c.Impostor.size());
    ExpectFigure("eer", f.Eer, c.Eer, 1e-15);
    ExpectFigure("auc", f.Auc, c.Auc, 1e-15);
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique
// within the suite, so a new case needs a Name that keeps to this.
INSTANTIATE_TEST_SUITE_P(Sets, VerificationTest, ::testing::ValuesIn(VerificationCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The probability that a genuine score ranks above an impostor one, ties one half, NaN below
// every number: counted pair by pair.
double PairwiseAuc(const Scores& genuine, const Scores& impostor) {
    auto rank = [](float v) { return std::isnan(v) ? -Inf : v; };
    double wins = 0.0;
    for (float g : genuine)
        for (float i : impostor) {
            // NaN is settled before any comparison so that it stays below a real -inf: a genuine
            // -inf against an impostor NaN is a full win, not a tie.
            const bool gNan = std::isnan(g), iNan = std::isnan(i);
            if (gNan && iNan) wins += 0.5;
            else if (gNan) wins += 0.0;
            else if (iNan) wins += 1.0;
            else if (rank(g) > rank(i)) wins += 1.0;
            else if (rank(g) == rank(i)) wins += 0.5;
        }
    // Neither set may be empty, or this is 0 / 0. The caller below draws at least one score for
    // each.
    return wins / (static_cast<double>(genuine.size()) * static_cast<double>(impostor.size()));
}

TEST(Auc, AreaUnderTheCurveEqualsThePairwiseCountOnManyTiedSets) {
    // The fixed seed draws the same 200 rounds on each run, so a reported round number can be
    // reproduced.
    std::mt19937 random(7);
    // Few distinct values for up to 6 genuine and 9 impostor scores make ties frequent, and 0 and
    // -0 must tie with each other as well.
    const float values[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, NaN, -0.0f};
    for (int round = 0; round < 200; ++round) {
        Scores g(1 + random() % 6), i(1 + random() % 9);
        for (float& v : g) v = values[random() % 7];
        for (float& v : i) v = values[random() % 7];
        const std::optional<double> auc = Auc(g, i);
        ASSERT_TRUE(auc.has_value());
        EXPECT_NEAR(*auc, PairwiseAuc(g, i), 1e-12) << "round " << round;
    }
}

struct ThresholdCase {
    const char* Name;
    Scores Impostor;
    double Far;
    // No value means that no threshold keeps to the rate or that the question has no answer; -inf
    // means that every number may be accepted.
    std::optional<float> Threshold;
};

void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.Name; }

// A score at the threshold is accepted, so rejecting 0.2 takes the next float above it. At a rate
// of 0.5 the threshold stays there, since admitting both 0.2 would jump from 1/4 to 3/4. NaN
// counts in the denominator only: {0.3, NaN} at -inf accepts one of two, just within 0.5. An
// impostor of +inf is accepted even at a threshold of +inf, so a rate of 0 cannot be reached.
const ThresholdCase ThresholdCases[] = {
    // Impostors 0.9, 0.2, 0.2, 0.1: accepting 0.9 is FAR 1/4, the two 0.2 make it 3/4.
    {"far_0_above_the_largest", {0.1f, 0.2f, 0.2f, 0.9f}, 0.0, std::nextafter(0.9f, Inf)},
    {"far_quarter_just_above_the_tie", {0.1f, 0.2f, 0.2f, 0.9f}, 0.25, std::nextafter(0.2f, Inf)},
    {"far_half_a_tie_is_never_split", {0.1f, 0.2f, 0.2f, 0.9f}, 0.5, std::nextafter(0.2f, Inf)},
    {"far_three_quarters", {0.1f, 0.2f, 0.2f, 0.9f}, 0.75, std::nextafter(0.1f, Inf)},
    {"far_1_accepts_every_impostor", {0.1f, 0.2f, 0.2f, 0.9f}, 1.0, -Inf},
    {"nan_impostor_never_accepted", {0.3f, NaN}, 0.5, -Inf},
    {"below_zero", {0.3f}, -0.01, std::nullopt},
    {"nan_rate", {0.3f}, std::nan(""), std::nullopt},
    {"no_impostor", {}, 0.1, std::nullopt},
    {"infinite_impostor_cannot_be_rejected", {Inf, 0.3f}, 0.0, std::nullopt},
};

class FarThresholdTest : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(FarThresholdTest, LowestThresholdWithinTheRate) {
    const ThresholdCase& c = GetParam();
    const std::optional<float> t = FarThreshold(c.Impostor, c.Far);
    ASSERT_EQ(t.has_value(), c.Threshold.has_value());
    if (!t) return;
    EXPECT_EQ(*t, *c.Threshold);
    // Within the rate there, and above it at the next float down.
    const Scores none;
    EXPECT_LE(*FarFrrAt(none, c.Impostor, *t).Far, c.Far);
    // Below -inf there is no further float: nextafter would return -inf again, and the rate there
    // was just found to be within the limit.
    if (*t != -Inf) {
        EXPECT_GT(*FarFrrAt(none, c.Impostor, std::nextafter(*t, -Inf)).Far, c.Far);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, FarThresholdTest, ::testing::ValuesIn(ThresholdCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(TarAtFar, GenuineScoresAtTheThresholdOfTheRate) {
    // The impostors put the thresholds just above 0.9, 0.2 and 0.1 in turn. The genuine 0.2 equals
    // an impostor score, so at a rate of 0.25 it is rejected together with that tie, leaving 2 of
    // 4.
    const Scores impostor = {0.1f, 0.2f, 0.2f, 0.9f};
    const Scores genuine = {0.15f, 0.2f, 0.5f, 0.95f};
    EXPECT_EQ(TarAtFar(genuine, impostor, 0.0), 0.25);    // only 0.95 is above 0.9
    EXPECT_EQ(TarAtFar(genuine, impostor, 0.25), 0.5);    // 0.5 and 0.95 are above 0.2
    EXPECT_EQ(TarAtFar(genuine, impostor, 0.75), 1.0);    // above 0.1: all four
    EXPECT_EQ(TarAtFar({}, impostor, 0.25), std::nullopt);
    EXPECT_EQ(TarAtFar(genuine, {}, 0.25), std::nullopt);
}

TEST(FarFrrAt, RatesAndHalfTotalErrorAtAThreshold) {
    const Scores genuine = {0.6f, 0.8f, NaN}, impostor = {0.1f, 0.3f, 0.7f, NaN};
    // NaN is never accepted but still counts in its set: the impostors give 1 of 4, and the
    // genuine 0.6 and NaN are rejected, 2 of 3. The half total error is their mean, 11/24.
    const FarFrr at = FarFrrAt(genuine, impostor, 0.7f);   // accepted: 0.8 and 0.7
    EXPECT_EQ(at.Far, 0.25);
    EXPECT_EQ(at.Frr, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(*Hter(genuine, impostor, 0.7f), (0.25 + 2.0 / 3.0) / 2.0);
    // Each rate depends on its own set alone, so an empty set removes just that rate, whereas the
    // half total error needs both.
    EXPECT_EQ(FarFrrAt({}, impostor, 0.7f).Frr, std::nullopt);
    EXPECT_EQ(FarFrrAt(genuine, {}, 0.7f).Far, std::nullopt);
    EXPECT_EQ(Hter(genuine, {}, 0.7f), std::nullopt);
}

struct ProbitCase {
    const char* Name;
    double P, Expected;
};

void PrintTo(const ProbitCase& c, std::ostream* os) { *os << c.Name; }

// Deviates of the standard normal distribution (the centre, both tails and the region
// boundaries of the approximation), and the clamped ends.
const ProbitCase ProbitCases[] = {
    {"half", 0.5, 0.0},
    {"p975", 0.975, 1.9599639845400536},
    {"p03", 0.3, -0.5244005127080407},
    {"p001", 0.001, -3.090232306167813},
    {"near_region_edge_low", 0.02425, -1.9729610513118845},
    {"near_region_edge_high", 0.97575, 1.9729610513118847},
    {"far_tail", 1e-10, -6.361340902404056},
    {"farthest_tail", 1e-13, -7.3487961028006765},
    {"zero_is_clamped", 0.0, -8.125890664701906},
    {"one_is_clamped", 1.0, 8.125890664701906},
    {"below_zero_is_clamped", -0.5, -8.125890664701906},
};

class ProbitTest : public ::testing::TestWithParam<ProbitCase> {};

// The tolerance is absolute and holds in the far tails too, where a value near 7.3 leaves room for
// only about eleven steps of a double.
TEST_P(ProbitTest, InverseNormal) { EXPECT_NEAR(Probit(GetParam().P), GetParam().Expected, 1e-14); }

INSTANTIATE_TEST_SUITE_P(Values, ProbitTest, ::testing::ValuesIn(ProbitCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// NaN must not fall into the clamping of the ends, which would turn a missing rate into a
// plausible deviate.
TEST(Probit, NanStaysNan) { EXPECT_TRUE(std::isnan(Probit(std::nan("")))); }

// ---- Identification ----

ProbeScores Probe(Scores scores, std::vector<int> genuine) {
    ProbeScores p;
    p.Scores = std::move(scores);
    // Sized from p.Scores, because the parameter has just been moved from. Genuine holds one flag
    // per score, so the indices given must lie within the list; giving none makes the probe a
    // stranger.
    p.Genuine.assign(p.Scores.size(), 0);
    for (int k : genuine) p.Genuine[static_cast<std::size_t>(k)] = 1;
    return p;
}

struct RankCase {
    const char* Name;
    ProbeScores Probe;
    // Counted from 1; 0 stands for a probe without a genuine comparison.
    int Rank;
};

void PrintTo(const RankCase& c, std::ostream* os) { *os << c.Name; }

// The order behind these ranks is falling score, then place in the list, with NaN after all
// numbers; the rank is that of the first genuine entry. For {NaN, 0.1, NaN} with entry 0 genuine,
// 0.1 comes first and entry 0 leads the NaNs, so the rank is 2.
const RankCase RankCases[] = {
    {"clear_winner", Probe({0.2f, 0.9f, 0.1f}, {1}), 1},
    {"clear_third", Probe({0.2f, 0.1f, 0.9f}, {1}), 3},
    {"equal_score_earlier_in_the_list_ranks_first", Probe({0.5f, 0.5f, 0.1f}, {1}), 2},
    {"equal_score_later_in_the_list_ranks_after", Probe({0.5f, 0.5f, 0.1f}, {0}), 1},
    {"signed_zeros_are_equal", Probe({-0.0f, 0.0f}, {1}), 2},
    {"genuine_nan_ranks_below_numbers", Probe({NaN, 0.1f, NaN}, {0}), 2},
    {"impostor_nan_ranks_last", Probe({NaN, 0.1f}, {1}), 1},
    {"all_nan_in_list_order", Probe({NaN, NaN}, {1}), 2},
    {"best_of_two_genuine", Probe({0.1f, 0.7f, 0.9f}, {0, 2}), 1},
    {"stranger", Probe({0.3f, 0.4f}, {}), 0},
};

class RankTest : public ::testing::TestWithParam<RankCase> {};

TEST_P(RankTest, RankOfTheGenuineComparison) { EXPECT_EQ(ProbeRank(GetParam().Probe), GetParam().Rank); }

INSTANTIATE_TEST_SUITE_P(Lists, RankTest, ::testing::ValuesIn(RankCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Cmc, CumulativeRatesOverTheProbesWithAGenuineComparison) {
    // The first three probes have ranks 1, 2 and 3, so each rank adds one third. The fourth is a
    // stranger and is left out of the denominator; counted in, it would hold the last rate at 3/4.
    const std::vector<ProbeScores> probes = {Probe({0.9f, 0.1f, 0.2f}, {0}), Probe({0.5f, 0.6f, 0.1f}, {0}),
                                             Probe({0.1f, 0.6f, 0.2f}, {0}), Probe({0.9f, 0.1f, 0.2f}, {})};
    const std::vector<double> cmc = Cmc(probes);
    ASSERT_EQ(cmc.size(), 3u);
    EXPECT_DOUBLE_EQ(cmc[0], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(cmc[1], 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(cmc[2], 1.0);
    EXPECT_TRUE(Cmc(std::vector<ProbeScores>{Probe({0.9f}, {})}).empty());
    EXPECT_TRUE(Cmc(std::vector<ProbeScores>{}).empty());
    // The rates are written with nine significant digits and no trailing zeros, hence a plain 1 in
    // the last row.
    EXPECT_EQ(CmcCsv(cmc), "rank,identification_rate\n1,0.333333333\n2,0.666666667\n3,1\n");
}

// Known probes: A rank 1 at 0.9, B rank 2, C rank 1 at 0.5. Strangers' best scores 0.7 and 0.4.
const std::vector<ProbeScores> OpenSetProbes = {
    Probe({0.9f, 0.1f, 0.2f}, {0}), Probe({0.3f, 0.6f, 0.1f}, {0}), Probe({0.5f, 0.2f, 0.1f}, {0}),
    Probe({0.1f, 0.7f, NaN}, {}), Probe({0.4f, 0.2f, 0.3f}, {})};

struct DirCase {
    const char* Name;
    double Far;
    std::optional<double> Dir;
};

void PrintTo(const DirCase& c, std::ostream* os) { *os << c.Name; }

const DirCase DirCases[] = {
    {"far_0_above_every_stranger", 0.0, 1.0 / 3.0},   // threshold above 0.7: only A
    {"far_half", 0.5, 2.0 / 3.0},                     // above 0.4: A and C; B is not rank 1
    {"far_1", 1.0, 2.0 / 3.0},
    {"far_below_zero", -1.0, std::nullopt},
};

class DirAtFarTest : public ::testing::TestWithParam<DirCase> {};

TEST_P(DirAtFarTest, DetectedAndIdentifiedShare) {
    EXPECT_EQ(DirAtFar(OpenSetProbes, GetParam().Far), GetParam().Dir);
}

INSTANTIATE_TEST_SUITE_P(Rates, DirAtFarTest, ::testing::ValuesIn(DirCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(DirAtFar, NoValueWithoutStrangersOrWithoutKnownProbes) {
    // The split relies on the order of OpenSetProbes: three known probes first, then the
    // strangers. A probe added there has to respect this.
    const std::vector<ProbeScores> known(OpenSetProbes.begin(), OpenSetProbes.begin() + 3);
    const std::vector<ProbeScores> strangers(OpenSetProbes.begin() + 3, OpenSetProbes.end());
    EXPECT_EQ(DirAtFar(known, 0.1), std::nullopt);
    EXPECT_EQ(DirAtFar(strangers, 0.1), std::nullopt);
}

// ---- Per person ----

RecognitionRecord Record(int c, int winner, bool rejected) {
    RecognitionRecord r;
    r.Class = c;
    r.Winner = winner;
    r.Rejected = rejected;
    // Both flags are the same for all records, so the rows tested below differ only in class,
    // winner and rejection.
    r.Classifier = true;
    r.Authorized = true;
    return r;
}

TEST(PerPerson, ErrorsRejectionsAndTheMostConfusedPerson) {
    auto db = std::make_unique<CFaceDB>(nullptr);
    const char* names[] = {"ann", "bob", "cy", "alien", "neg"};
    // One entry for each of the five names, set before the loop below writes to Classes[0] through
    // Classes[4].
    db->SetShape({0, 0, 0, 0, 0});
    for (int c = 0; c < 5; ++c) {
        std::snprintf(db->Classes[c].Name, sizeof db->Classes[c].Name, "%s", names[c]);
        // The alien is unauthorized but not negative, and "neg" is negative but authorized, so
        // each is kept out of the rows by a different flag.
        db->Classes[c].Authorized = c != 3;
        db->Classes[c].Negative = c == 4;
    }
    const RecognitionRecords records = {
        Record(0, 0, false), Record(0, 1, false), Record(0, 0, true),   // ann: one wrong, one rejected
        Record(1, 2, false), Record(1, 0, false), Record(1, 1, false),  // bob: two wrong, equally often
        Record(3, 0, false),                                            // the alien is no row
        Record(5, 1, false),                                            // an outside image is no row
    };
    const std::vector<PersonResult> rows = PerPersonResults(records, *db);
    // An assertion rather than an expectation, because the lines below index rows[0] to rows[2].
    ASSERT_EQ(rows.size(), 3u);   // ann, bob, cy; not the alien, not the negative class
    EXPECT_EQ(rows[0].Tested, 3);
    // A rejection counts as an error even when the winner is right: ann has one wrong winner and
    // one rejected record, 2 of 3. The rejected one is also counted on its own, but adds nothing
    // to the confusion count, which stays 1.
    EXPECT_EQ(rows[0].Errors, 2);
    EXPECT_EQ(rows[0].Rejected, 1);
    EXPECT_DOUBLE_EQ(*rows[0].ErrorPercent, 200.0 / 3.0);
    EXPECT_DOUBLE_EQ(*rows[0].RejectedPercent, 100.0 / 3.0);
    EXPECT_EQ(rows[0].ConfusedName, "bob");
    EXPECT_EQ(rows[0].ConfusedCount, 1);
    EXPECT_EQ(rows[1].ConfusedName, "ann");   // ann and cy once each: the lower class
    EXPECT_EQ(rows[1].Errors, 2);
    EXPECT_EQ(rows[2].Tested, 0);
    // A person never tested keeps a row, but with no percentage instead of a misleading 0. In the
    // CSV the missing percentages and name become empty fields, while the counts are still written
    // as 0.
    EXPECT_EQ(rows[2].ErrorPercent, std::nullopt);
    EXPECT_EQ(rows[2].ConfusedWith, -1);
    EXPECT_EQ(PerPersonCsv(rows),
              "person,tested,errors,error_percent,rejected,rejected_percent,confused_with,confused_count\n"
              "ann,3,2,66.6666667,1,33.3333333,bob,1\n"
              "bob,3,2,66.6666667,0,0,ann,1\n"
              "cy,0,0,,0,,,0\n");
}

}  // namespace
