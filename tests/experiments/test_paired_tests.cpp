// The paired tests of a grid against scipy.stats (1.10): wilcoxon(d) with its defaults and the
// t quantiles of the interval. The figures were printed by scipy for these differences; the
// Python tests compare many more, drawn at random, with scipy itself.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "case_names.h"
#include "experiments/paired_tests.h"

using zarvik_test::ByName;

namespace {

// One sample of paired differences with the figures expected for it. Statistic is the smaller of
// the two signed-rank sums, whichever sign it comes from; Exact tells whether P comes from the
// exact distribution or the normal approximation.
struct WilcoxonCase {
    const char* Name;
    std::vector<double> D;
    double Statistic, P;
    bool Exact;
};

class Wilcoxon : public ::testing::TestWithParam<WilcoxonCase> {};

TEST_P(Wilcoxon, AgreesWithScipy) {
    const WilcoxonCase& c = GetParam();
    const WilcoxonResult r = WilcoxonSignedRank(c.D);
    // Rank sums are whole or half numbers, which a double holds exactly, so equality is right
    // here; P gets a relative tolerance instead.
    EXPECT_EQ(r.Statistic, c.Statistic);
    ASSERT_TRUE(r.P.has_value());
    EXPECT_NEAR(*r.P, c.P, 1e-12 * c.P);
    EXPECT_EQ(r.Exact, c.Exact);
}

std::vector<double> LargeWithZeros() {
    std::vector<double> d;
    for (int i = 0; i < 60; ++i) d.push_back(((i * 37) % 23 - 9) * 0.5);
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    PairedTests, Wilcoxon,
    ::testing::Values(
        WilcoxonCase{"distinct_exact", {6, 8, 14, 16, 23, 24, 28, 29, 41, -48, 49, 56, 60, -67, 75}, 24.0,
                     0.041259765625, true},
        WilcoxonCase{"all_up", {1, 2, 3}, 0.0, 0.25, true},
        // Ties get average ranks; R+ = 24.5 is cut to 24 for the exact distribution.
        WilcoxonCase{"ties_exact", {1.5, -1.5, 2, 2, 3, -0.5, 4}, 3.5, 0.109375, true},
        WilcoxonCase{"centre_of_the_distribution", {1, -2, 3, -4, -5, 6, 7, -8}, 17.0, 0.9453125, true},
        // A zero sends scipy to the normal approximation, zeros dropped.
        WilcoxonCase{"zeros_approximate", {0, 0.5, -1, 2, 3, 0, 4, -0.25, 5, 6}, 4.0, 0.0499499764547464, false},
        WilcoxonCase{"more_than_50_with_ties_and_zeros", LargeWithZeros(), 595.0, 0.04353205576279501, false}),
    ByName());

// With no rank there is no distribution to compare with, so P stays empty rather than 0 or 1; the
// dropped zeros are still counted.
TEST(PairedTests, NoDifferenceToRankHasNoPValue) {
    EXPECT_FALSE(WilcoxonSignedRank(std::vector<double>{}).P.has_value());
    const WilcoxonResult zeros = WilcoxonSignedRank(std::vector<double>{0.0, 0.0, 0.0});
    EXPECT_FALSE(zeros.P.has_value());
    EXPECT_EQ(zeros.Zeros, 3);
}

// Df is the degrees of freedom, Quantile975 the point with 97.5% of the distribution below it, and
// CdfMinus13 the probability below -1.3.
struct QuantileCase {
    const char* Name;
    double Df, Quantile975, CdfMinus13;
};

class TQuantile : public ::testing::TestWithParam<QuantileCase> {};

TEST_P(TQuantile, AgreesWithScipy) {
    const QuantileCase& c = GetParam();
    EXPECT_NEAR(StudentTQuantile(0.975, c.Df), c.Quantile975, 1e-10 * c.Quantile975);
    // The distribution is symmetric about 0, so the lower quantile is the upper one negated; the
    // tolerance keeps the positive value, since a negative one could never be met.
    EXPECT_NEAR(StudentTQuantile(0.025, c.Df), -c.Quantile975, 1e-10 * c.Quantile975);
    EXPECT_NEAR(StudentTCdf(-1.3, c.Df), c.CdfMinus13, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(PairedTests, TQuantile,
                         ::testing::Values(QuantileCase{"df1", 1, 12.706204736432095, 0.20871440016015264},
                                           QuantileCase{"df2", 2, 4.302652729911275, 0.16162351590802027},
                                           QuantileCase{"df4", 4, 2.7764451051977987, 0.13172579823561206},
                                           QuantileCase{"df9", 9, 2.2621571627409915, 0.1129531863365247},
                                           QuantileCase{"df29", 29, 2.045229642132703, 0.10191959183101489}),
                         ByName());

// Five differences give 4 degrees of freedom: half is about 2.388, so the interval runs from about
// -0.588 to 4.188.
TEST(PairedTests, TheIntervalIsTheTIntervalOfTheDifferences) {
    const std::vector<double> d = {1.0, 2.0, 4.0, -1.0, 3.0};
    const MeanInterval m = MeanDifferenceInterval(d, 0.95);
    // mean 1.8, sd sqrt(3.7), t(0.975, 4) = 2.7764451051977987
    const double half = 2.7764451051977987 * std::sqrt(3.7) / std::sqrt(5.0);
    EXPECT_DOUBLE_EQ(m.Mean, 1.8);
    ASSERT_TRUE(m.Low && m.High);
    EXPECT_NEAR(*m.Low, 1.8 - half, 1e-12);
    EXPECT_NEAR(*m.High, 1.8 + half, 1e-12);
    // A single difference leaves 0 degrees of freedom and no standard deviation, so the interval
    // has no bounds.
    EXPECT_FALSE(MeanDifferenceInterval(std::vector<double>{2.0}, 0.95).Low.has_value());
}

}  // namespace
