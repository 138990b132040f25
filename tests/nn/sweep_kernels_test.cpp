// The lane-parallel kernels against their plain references, written straight from the
// formulas one scalar at a time: sums, weights left in memory and the scalar sums beside the
// lanes equal bit for bit, for every mode, every kernel width, ranges that start and end on
// every kind of block boundary, and the split between two threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "nn/sweep.h"
#include "nn/sweep_helper.h"

namespace {

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Floats of both signs and several magnitudes, with signed zeros among them.
std::vector<float> Values(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned kind = gen() % 16;
        v[i] = kind == 0 ? 0.0f : kind == 1 ? -0.0f : value(gen) * (kind < 8 ? 1.0f : 1e-3f);
    }
    return v;
}

// The plain sweep of lanes from..to-1: what SweepNeurons promises.
void PlainSweep(int mode, const SweepArgs& g, int from, int to) {
    float b = 0.0f, sa = 0.0f, sc = 0.0f;
    for (int j = from; j < to; ++j) {
        float a = 0.0f;
        for (int k = 0; k < g.Count; ++k) {
            float& stored = g.M[static_cast<std::size_t>(k) * static_cast<std::size_t>(g.Stride) + static_cast<std::size_t>(j)];
            float w = stored;
            if (mode != ReadOnly) w = w - g.E[j] * g.Xp[k];
            if (mode == ApplyTwo) w = w - g.E2[j] * g.Xq[k];
            a = a + g.In[k] * w;
            if (mode == ApplyOne || mode == ApplyTwo) stored = w;
        }
        g.Out[j] = a;
    }
    if (from != 0) return;
    for (int k = 0; k < g.Count; ++k) {
        b = b + g.In[k] * g.In[k];
        if (g.Terms != nullptr) {
            sa = sa + g.Terms[2 * k];
            sc = sc + g.Terms[2 * k + 1];
        }
    }
    if (g.Norm != nullptr) *g.Norm = b;
    if (g.Terms != nullptr) {
        *g.SumA = sa;
        *g.SumC = sc;
    }
}

// A matrix of `count` lines with its inputs, two pending updates and the terms beside the
// lanes; Args() points a SweepArgs at the copies of one run.
struct SweepData {
    int Count, Stride;
    std::vector<float> M, In, E, Xp, E2, Xq, Terms, Out;
    float Norm = 7.0f, SumA = 7.0f, SumC = 7.0f;
    SweepData(int count, int stride, unsigned seed)
        : Count(count), Stride(stride), M(Values(static_cast<std::size_t>(count) * static_cast<std::size_t>(stride), seed)),
          In(Values(static_cast<std::size_t>(count), seed + 1)), E(Values(static_cast<std::size_t>(stride), seed + 2)),
          Xp(Values(static_cast<std::size_t>(count), seed + 3)), E2(Values(static_cast<std::size_t>(stride), seed + 4)),
          Xq(Values(static_cast<std::size_t>(count), seed + 5)), Terms(Values(2 * static_cast<std::size_t>(count), seed + 6)),
          Out(static_cast<std::size_t>(stride), 7.0f) {}
    SweepArgs Args(int beside) {
        SweepArgs g;
        g.M = M.data();
        g.Stride = Stride;
        g.In = In.data();
        g.Count = Count;
        g.Out = Out.data();
        g.E = E.data();
        g.Xp = Xp.data();
        g.E2 = E2.data();
        g.Xq = Xq.data();
        if (beside == 1) g.Norm = &Norm;
        if (beside == 2) {
            g.Terms = Terms.data();
            g.SumA = &SumA;
            g.SumC = &SumC;
        }
        return g;
    }
};

struct SweepCase {
    int Mode;
    int Lanes;   // kernel width
    int Count;   // lines
    int Stride;
    int From, To;
    int Beside;   // 0 nothing, 1 the sum of squares, 2 the two term sums
};

std::string SweepName(const ::testing::TestParamInfo<SweepCase>& info) {
    static const char* const modes[] = {"ReadOnly", "ApplyOne", "ApplyHeld", "ApplyTwo"};
    static const char* const beside[] = {"", "_norm", "_terms"};
    const SweepCase& c = info.param;
    return std::string(modes[c.Mode]) + "_lanes" + std::to_string(c.Lanes) + "_" + std::to_string(c.Count) + "x" +
           std::to_string(c.Stride) + "_" + std::to_string(c.From) + "to" + std::to_string(c.To) + beside[c.Beside];
}

class SweepKernel : public ::testing::TestWithParam<SweepCase> {
protected:
    void TearDown() override { SetKernelLanes(0); }
};

TEST_P(SweepKernel, EqualsThePlainSweep) {
    const SweepCase& c = GetParam();
    ASSERT_TRUE(SetKernelLanes(c.Lanes));
    SweepData fast(c.Count, c.Stride, 40u + static_cast<unsigned>(c.Count));
    SweepData plain(c.Count, c.Stride, 40u + static_cast<unsigned>(c.Count));
    SweepNeurons(c.Mode, fast.Args(c.Beside), c.From, c.To);
    PlainSweep(c.Mode, plain.Args(c.Beside), c.From, c.To);
    EXPECT_TRUE(SameBits(fast.Out, plain.Out)) << "sums (lanes outside the range must stay as they were)";
    EXPECT_TRUE(SameBits(fast.M, plain.M)) << "weights in memory";
    EXPECT_TRUE(SameBits(fast.Norm, plain.Norm)) << fast.Norm << " " << plain.Norm;
    EXPECT_TRUE(SameBits(fast.SumA, plain.SumA)) << fast.SumA << " " << plain.SumA;
    EXPECT_TRUE(SameBits(fast.SumC, plain.SumC)) << fast.SumC << " " << plain.SumC;
}

std::vector<SweepCase> SweepCases() {
    // (lines, stride, from, to): one block, blocks of 8 and 16 that do not fill a group, more
    // than one group, parts of a line as the two threads take them, no lines at all.
    const int shapes[][4] = {{5, 8, 0, 8},       {9, 24, 0, 24},     {3, 40, 0, 40},   {4, 32, 0, 32},
                             {7, 48, 16, 48},    {6, 32, 16, 32},    {11, 112, 0, 112}, {13, 112, 32, 112},
                             {2, 160, 0, 160},   {0, 16, 0, 16},     {1, 56, 0, 56},    {17, 64, 0, 32}};
    std::vector<SweepCase> cases;
    for (int mode : {ReadOnly, ApplyOne, ApplyHeld, ApplyTwo})
        for (int lanes : {16, 8, 1})
            for (const auto& s : shapes) cases.push_back({mode, lanes, s[0], s[1], s[2], s[3], s[2] == 0 ? 1 : 0});
    // The sums beside the lanes with every mode the backward and forward passes use.
    for (int lanes : {16, 8, 1}) {
        cases.push_back({ApplyOne, lanes, 40, 32, 0, 32, 2});
        cases.push_back({ReadOnly, lanes, 9, 24, 0, 24, 2});
        cases.push_back({ApplyTwo, lanes, 30, 48, 0, 48, 1});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, SweepKernel, ::testing::ValuesIn(SweepCases()), SweepName);

// The two-thread sweep gives the bits of one thread, job after job (the part of the helper
// goes to whichever thread claims it first, so both ways are taken in a long run).
TEST(SweepHelperSplit, ManyJobsEqualOneThread) {
    auto helper = std::make_unique<SweepHelper>();
    for (int job = 0; job < 300; ++job) {
        const int mode = job % 4;
        const int count = 1 + job % 37;
        const int theirs = job % 3 == 0 ? 48 : 16;
        const unsigned seed = 100u + static_cast<unsigned>(job);
        SweepData mine2(count, 16, seed), theirs2(count, theirs, seed + 50);
        SweepData mine1(count, 16, seed), theirs1(count, theirs, seed + 50);
        helper->SweepSplit(mode, mine2.Args(1), 16, theirs2.Args(0), theirs);
        SweepNeurons(mode, mine1.Args(1), 0, 16);
        SweepNeurons(mode, theirs1.Args(0), 0, theirs);
        ASSERT_TRUE(SameBits(mine2.Out, mine1.Out) && SameBits(theirs2.Out, theirs1.Out)) << "job " << job;
        ASSERT_TRUE(SameBits(mine2.M, mine1.M) && SameBits(theirs2.M, theirs1.M)) << "job " << job;
        ASSERT_TRUE(SameBits(mine2.Norm, mine1.Norm)) << "job " << job;
    }
}

// The small kernels of the step against their formulas, over lengths around the padding.
class StepKernels : public ::testing::TestWithParam<int> {};

TEST_P(StepKernels, EqualTheFormulas) {
    const int n = GetParam();
    const std::size_t lanes = static_cast<std::size_t>(PadLanes(n));
    const std::size_t size = lanes + 16;
    // Error terms and outputs as the layer holds them: values below n, zeros in the padding;
    // some outputs at +-1 exactly and some error terms 0, where the quotient is skipped.
    std::vector<float> d = Values(size, 3), y = Values(size, 4);
    for (std::size_t j = static_cast<std::size_t>(n); j < size; ++j) d[j] = y[j] = 0.0f;
    for (int j = 0; j < n; j += 5) y[static_cast<std::size_t>(j)] = j % 2 == 0 ? 1.0f : -1.0f;
    for (int j = 1; j < n; j += 7) d[static_cast<std::size_t>(j)] = 0.0f;

    std::vector<float> pairs(2 * size, 7.0f), plainPairs(2 * size, 7.0f);
    StepTerms(d.data(), y.data(), n, pairs.data());
    for (std::size_t j = 0; j < lanes; ++j) {
        const float d2 = j < static_cast<std::size_t>(n) ? d[j] * d[j] : 0.0f;
        plainPairs[2 * j] = d2 > 0.0f ? d2 / (1.0f - y[j] * y[j]) : 0.0f;
        plainPairs[2 * j + 1] = d2;
    }
    EXPECT_TRUE(SameBits(pairs, plainPairs));

    std::vector<float> e(size, 7.0f), plainE(size, 7.0f);
    ScaleErrors(0.37f, d.data(), n, e.data());
    for (std::size_t j = 0; j < lanes; ++j) plainE[j] = j < static_cast<std::size_t>(n) ? 0.37f * d[j] : 0.0f;
    EXPECT_TRUE(SameBits(e, plainE));

    std::vector<float> slope = d, plainSlope = d;
    ApplySlope(slope.data(), y.data(), n);
    for (std::size_t j = 0; j < lanes; ++j) plainSlope[j] = d[j] * (1.0f - y[j] * y[j]);
    EXPECT_TRUE(SameBits(slope, plainSlope));

    // The slope and the terms of the new error terms in one pass: the two kernels' bits.
    std::vector<float> both = d, bothPairs(2 * size, 7.0f), slopePairs(2 * size, 7.0f);
    SlopeAndTerms(both.data(), y.data(), n, bothPairs.data());
    StepTerms(slope.data(), y.data(), n, slopePairs.data());
    EXPECT_TRUE(SameBits(both, slope));
    EXPECT_TRUE(SameBits(bothPairs, slopePairs));

    // Differences read the target only up to n: it is exactly n long here.
    const std::vector<float> t = Values(static_cast<std::size_t>(n), 5);
    std::vector<float> diff(size, 7.0f), plainDiff(size, 7.0f), shifted(size, 7.0f), plainShifted(size, 7.0f);
    Differences(y.data(), t.data(), n, diff.data());
    Differences(y.data(), -1.0f, n, shifted.data());
    for (std::size_t j = 0; j < static_cast<std::size_t>(n); ++j) {
        plainDiff[j] = y[j] - t[j];
        plainShifted[j] = y[j] - -1.0f;
    }
    EXPECT_TRUE(SameBits(diff, plainDiff));
    EXPECT_TRUE(SameBits(shifted, plainShifted));
}

INSTANTIATE_TEST_SUITE_P(Lengths, StepKernels, ::testing::Values(0, 1, 7, 8, 9, 20, 30, 40, 57, 644),
                         [](const ::testing::TestParamInfo<int>& info) { return "n" + std::to_string(info.param); });

// UpdateLines against m[k][j] -= e[j] * x[k], for every kernel width.
class UpdateKernel : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { SetKernelLanes(0); }
};

TEST_P(UpdateKernel, EqualsTheFormula) {
    ASSERT_TRUE(SetKernelLanes(GetParam()));
    for (const int stride : {8, 24, 32, 48, 656}) {
        const int count = 13;
        std::vector<float> m = Values(static_cast<std::size_t>(count * stride), 8), plain = m;
        const std::vector<float> e = Values(static_cast<std::size_t>(stride), 9), x = Values(static_cast<std::size_t>(count), 10);
        UpdateLines(m.data(), stride, count, stride, e.data(), x.data());
        for (int k = 0; k < count; ++k)
            for (int j = 0; j < stride; ++j) {
                float& w = plain[static_cast<std::size_t>(k * stride + j)];
                w = w - e[static_cast<std::size_t>(j)] * x[static_cast<std::size_t>(k)];
            }
        EXPECT_TRUE(SameBits(m, plain)) << "stride " << stride;
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, UpdateKernel, ::testing::Values(16, 8, 1),
                         [](const ::testing::TestParamInfo<int>& info) { return "lanes" + std::to_string(info.param); });

// LandAndTranspose against the updates and the copy into the rows one value at a time: lines
// that fill whole tiles of 8 and do not, neurons that end inside a tile and before the last
// lanes of the panel, a second panel (rows from its first lane on), no update, one, two.
struct LandCase {
    int Count, Width, Neurons, From;
    bool First, Second;
};

class LandKernel : public ::testing::TestWithParam<LandCase> {};

TEST_P(LandKernel, EqualsTheUpdatesAndTheCopy) {
    const LandCase& c = GetParam();
    const std::size_t cells = static_cast<std::size_t>(c.Count) * static_cast<std::size_t>(c.Width);
    std::vector<float> m = Values(cells, 21), plain = m;
    const std::vector<float> e1 = Values(static_cast<std::size_t>(c.Width), 22), x1 = Values(static_cast<std::size_t>(c.Count), 23);
    const std::vector<float> e2 = Values(static_cast<std::size_t>(c.Width), 24), x2 = Values(static_cast<std::size_t>(c.Count), 25);
    const int rowStride = c.Count + 3;
    std::vector<float> rows(static_cast<std::size_t>(c.Neurons * rowStride), 7.0f), plainRows = rows;
    LandAndTranspose(m.data(), c.Width, c.Count, c.Width, c.First ? e1.data() : nullptr, x1.data(),
                     c.Second ? e2.data() : nullptr, x2.data(), rows.data(), rowStride, c.Neurons, c.From);
    for (int k = 0; k < c.Count; ++k)
        for (int j = 0; j < c.Width; ++j) {
            float& w = plain[static_cast<std::size_t>(k * c.Width + j)];
            if (c.First) w = w - e1[static_cast<std::size_t>(j)] * x1[static_cast<std::size_t>(k)];
            if (c.Second) w = w - e2[static_cast<std::size_t>(j)] * x2[static_cast<std::size_t>(k)];
            if (c.From + j < c.Neurons) plainRows[static_cast<std::size_t>((c.From + j) * rowStride + k)] = w;
        }
    EXPECT_TRUE(SameBits(m, plain)) << "column copy";
    EXPECT_TRUE(SameBits(rows, plainRows)) << "rows (the floats beyond each row's lines must stay)";
}

INSTANTIATE_TEST_SUITE_P(Table, LandKernel,
                         ::testing::Values(LandCase{16, 32, 30, 0, true, true}, LandCase{13, 32, 30, 0, true, false},
                                           LandCase{5, 8, 3, 0, false, true}, LandCase{24, 24, 20, 0, false, false},
                                           LandCase{17, 16, 30, 16, true, true}, LandCase{9, 16, 20, 16, true, true},
                                           LandCase{8, 16, 10, 16, true, true}, LandCase{0, 16, 5, 0, true, true}),
                         [](const ::testing::TestParamInfo<LandCase>& info) {
                             const LandCase& c = info.param;
                             return std::to_string(c.Count) + "x" + std::to_string(c.Width) + "_neurons" +
                                    std::to_string(c.Neurons) + "_from" + std::to_string(c.From) +
                                    (c.First ? "_first" : "") + (c.Second ? "_second" : "");
                         });

// Padding: with 512-bit vectors to 16 lanes, one vector; without them to 8 lanes where that
// saves an eighth of the lanes or more, else to 16.
TEST(PadLanes, SixteenWithWideVectorsElseEightWhereItSavesAnEighth) {
#if defined(__AVX512F__)
    const int cases[][2] = {{0, 0}, {1, 16}, {8, 16}, {9, 16}, {20, 32}, {30, 32}, {40, 48}, {56, 64}, {57, 64}, {72, 80}, {644, 656}};
#else
    const int cases[][2] = {{0, 0}, {1, 8}, {8, 8}, {9, 16}, {20, 24}, {30, 32}, {40, 40}, {56, 56}, {57, 64}, {72, 80}, {644, 656}};
#endif
    for (const auto& c : cases) EXPECT_EQ(PadLanes(c[0]), c[1]) << c[0];
}

// Holding updates: forced either way, or decided once for each size of sweep and kept.
TEST(HeldUpdates, ForcedOrDecidedOncePerSize) {
    EXPECT_FALSE(SetHeldUpdates(2));
    ASSERT_TRUE(SetHeldUpdates(1));
    EXPECT_TRUE(HeldUpdates(100, 32));
    ASSERT_TRUE(SetHeldUpdates(0));
    EXPECT_FALSE(HeldUpdates(100, 32));
    ASSERT_TRUE(SetHeldUpdates(-1));
    const bool first = HeldUpdates(100, 32);
    EXPECT_EQ(HeldUpdates(100, 32), first);
    EXPECT_FALSE(HeldUpdates(0, 32));   // no sweep: nothing to hold
}

}  // namespace
