// The distance kernels against the plain metrics' own functions: every entry of a block, bit
// for bit, for every plain metric of the table, on random vectors of many lengths (odd ones
// and those around the lane count included), blocks of probes of every size up to beyond one
// register block, and values that make the scalar loops branch (zeros, -0, differences at the
// L0 threshold exactly, infinities, NaN).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "case_names.h"
#include "experiments/distance_kernels.h"
#include "experiments/metrics.h"

namespace {

std::uint32_t Bits(float v) {
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// How the vectors are drawn.
enum class Values {
    Random,    // uniform in [-2, 2]
    Special,   // mostly random, with zeros, -0, +-inf, NaN, exact threshold steps and repeats
};

struct KernelCase {
    const char* Name;
    int Length, Candidates, Probes;
    Values Draw;
};

const KernelCase Cases[] = {
    {"no_components", 0, 5, 3, Values::Random},
    {"one_component", 1, 17, 2, Values::Random},
    {"three_components_one_probe", 3, 1, 1, Values::Random},
    {"seven_components", 7, 16, 8, Values::Random},
    {"twenty_components_block_and_tail", 20, 33, 11, Values::Random},
    {"fifteen_components", 15, 15, 9, Values::Random},
    {"sixteen_components", 16, 47, 16, Values::Random},
    {"seventeen_components", 17, 48, 17, Values::Random},
    {"hundred_and_one_components", 101, 31, 5, Values::Random},
    {"special_values_short", 5, 40, 13, Values::Special},
    {"special_values_long", 64, 19, 7, Values::Special},
};

std::vector<float> Draw(std::mt19937& gen, std::size_t n, Values how, float threshold) {
    std::uniform_real_distribution<float> uniform(-2.0f, 2.0f);
    // Never empty: a vector of no components is still there (its storage is not null).
    std::vector<float> v(n > 0 ? n : 1);
    for (float& x : v) x = uniform(gen);
    if (how == Values::Special) {
        const float specials[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                                  threshold, -threshold, 1e-40f, 3e38f};
        std::uniform_int_distribution<int> pick(0, 11);
        for (float& x : v)
            if (const int k = pick(gen); k < static_cast<int>(std::size(specials))) x = specials[k];
    }
    return v;
}

class DistanceKernelTest : public ::testing::TestWithParam<std::tuple<KernelCase, int>> {};

TEST_P(DistanceKernelTest, EveryEntryIsTheMetricsOwnDistance) {
    const auto& [c, metricIndex] = GetParam();
    const MetricRow& metric = MetricTable()[metricIndex];
    ASSERT_NE(metric.BlockDistances, nullptr) << metric.Text;
    const float threshold = 0.25f;   // a power of two: x - y lands on it exactly for chosen values
    std::mt19937 gen(static_cast<unsigned>(1000 * c.Length + c.Candidates));
    const std::size_t m = static_cast<std::size_t>(c.Length);
    std::vector<std::vector<float>> candidates, probes;
    for (int k = 0; k < c.Candidates; ++k) candidates.push_back(Draw(gen, m, c.Draw, threshold));
    for (int p = 0; p < c.Probes; ++p) probes.push_back(Draw(gen, m, c.Draw, threshold));
    if (c.Draw == Values::Special && c.Candidates > 3 && c.Probes > 1 && m > 0) {
        // A candidate equal to a probe, and one all zeros (no direction for the cosine).
        candidates[1] = probes[0];
        std::fill(candidates[2].begin(), candidates[2].end(), 0.0f);
        candidates[3][m - 1] = -0.0f;
        // A difference of exactly the threshold does not count for L0.
        if (m > 0) {
            probes[1][0] = 1.25f;
            candidates[0][0] = 1.0f;
        }
    }
    std::vector<const float*> y, x;
    for (const auto& v : candidates) y.push_back(v.data());
    for (const auto& v : probes) x.push_back(v.data());

    ComponentBlock block;
    block.Assign(y.data(), c.Candidates, c.Length);
    ASSERT_EQ(block.Count(), c.Candidates);
    ASSERT_GE(block.PaddedCount(), c.Candidates);
    ASSERT_EQ(block.PaddedCount() % ComponentBlock::Lanes(), 0);
    EXPECT_TRUE(block.Missing().empty());
    const std::size_t stride = static_cast<std::size_t>(block.PaddedCount()) + 3;   // rows need not touch
    std::vector<float> out(stride * static_cast<std::size_t>(c.Probes), -7.0f);
    metric.BlockDistances(BlockArgs{x.data(), c.Probes, block, threshold, out.data(), stride});

    int differences = 0, nans = 0;
    for (int p = 0; p < c.Probes; ++p)
        for (int k = 0; k < c.Candidates; ++k) {
            const float expected = metric.Distance(x[p], y[k], c.Length, threshold);
            // Not a number is one NaN, whatever NaN the operations gave: the same in every build.
            if (expected != expected && Bits(expected) != Bits(std::numeric_limits<float>::quiet_NaN())) ++nans;
            const float got = out[static_cast<std::size_t>(p) * stride + static_cast<std::size_t>(k)];
            if (Bits(got) != Bits(expected) && differences++ < 5)
                ADD_FAILURE() << metric.Text << " probe " << p << " candidate " << k << ": " << got << " (0x"
                              << std::hex << Bits(got) << ") instead of " << expected << " (0x" << Bits(expected)
                              << std::dec << ")";
        }
    EXPECT_EQ(differences, 0);
    EXPECT_EQ(nans, 0);
    // Between the rows nothing is written.
    for (int p = 0; p < c.Probes; ++p)
        for (std::size_t k = static_cast<std::size_t>(block.PaddedCount()); k < stride; ++k)
            EXPECT_EQ(out[static_cast<std::size_t>(p) * stride + k], -7.0f);
}

std::vector<int> PlainMetrics() {
    std::vector<int> plain;
    for (const MetricRow& row : MetricTable())
        if (row.Kind == MetricKind::Plain) plain.push_back(row.Index);
    return plain;
}

INSTANTIATE_TEST_SUITE_P(PlainMetrics, DistanceKernelTest,
                         ::testing::Combine(::testing::ValuesIn(Cases), ::testing::ValuesIn(PlainMetrics())),
                         [](const auto& info) {
                             return zarvik_test::ParamName(MetricTable()[std::get<1>(info.param)].Text) + "__" +
                                    std::get<0>(info.param).Name;
                         });

// Every plain metric has its lane form, so that no run of a plain metric falls back to
// measuring pair by pair.
TEST(DistanceKernels, EveryPlainMetricHasItsLaneForm) {
    for (const MetricRow& row : MetricTable())
        EXPECT_EQ(row.BlockDistances != nullptr, row.Kind == MetricKind::Plain) << row.Text;
}

// Candidates without a vector are listed, and the others keep their places.
TEST(DistanceKernels, MissingCandidatesAreListedAndTheOthersKeepTheirPlaces) {
    const float a[2] = {1.0f, 2.0f}, b[2] = {4.0f, 6.0f};
    const float* y[4] = {nullptr, a, nullptr, b};
    ComponentBlock block;
    block.Assign(y, 4, 2);
    EXPECT_EQ(block.Missing(), (std::vector<int>{0, 2}));
    const float probe[2] = {1.0f, 2.0f};
    const float* x[1] = {probe};
    std::vector<float> out(static_cast<std::size_t>(block.PaddedCount()));
    distance_kernels::Euclidian(BlockArgs{x, 1, block, 0.07f, out.data(), out.size()});
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[3], 5.0f);
}

}  // namespace

namespace {

// The plain reading of "the first of the smallest": a stable sort by CandidateKey, the entry
// skip passed over.
int FirstOfSmallestByHand(const std::vector<float>& values, int skip) {
    int best = static_cast<int>(values.size());
    for (int k = 0; k < static_cast<int>(values.size()); ++k) {
        if (k == skip) continue;
        if (best == static_cast<int>(values.size()) || CandidateKey(values[k]) < CandidateKey(values[best])) best = k;
    }
    return best;
}

struct SmallestCase {
    const char* Name;
    int Length;
    Values Draw;
    int Levels;   // > 0: values drawn from this many levels (many ties)
};

class FirstOfSmallestTest : public ::testing::TestWithParam<SmallestCase> {};

TEST_P(FirstOfSmallestTest, IsTheEntryAStableSortPutsFirst) {
    const SmallestCase& c = GetParam();
    std::mt19937 gen(static_cast<unsigned>(c.Length * 7 + c.Levels));
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<float> v = Draw(gen, static_cast<std::size_t>(c.Length), c.Draw, 0.25f);
        v.resize(static_cast<std::size_t>(c.Length));
        if (c.Levels > 0)
            for (float& x : v) x = static_cast<float>(std::uniform_int_distribution<int>(0, c.Levels - 1)(gen)) - 1.0f;
        if (trial == 1) std::fill(v.begin(), v.end(), std::numeric_limits<float>::quiet_NaN());
        if (trial == 2 && c.Length > 1) v[v.size() / 2] = -0.0f, v[0] = 0.0f;
        for (int skip : {-1, 0, c.Length / 2, c.Length - 1})
            EXPECT_EQ(FirstOfSmallest(v.data(), c.Length, skip), FirstOfSmallestByHand(v, skip))
                << "trial " << trial << " skip " << skip;
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, FirstOfSmallestTest,
                         ::testing::Values(SmallestCase{"empty", 0, Values::Random, 0},
                                           SmallestCase{"one", 1, Values::Random, 0},
                                           SmallestCase{"below_a_register", 7, Values::Random, 0},
                                           SmallestCase{"whole_registers", 64, Values::Random, 0},
                                           SmallestCase{"registers_and_a_tail", 53, Values::Special, 0},
                                           SmallestCase{"ties", 100, Values::Random, 3},
                                           SmallestCase{"zeros_of_both_signs", 40, Values::Random, 2}),
                         zarvik_test::ByName{});

}  // namespace
