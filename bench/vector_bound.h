#pragma once
// The ceiling the processor that runs the benchmark puts on a training step, measured on that
// core, so that a kernel's fraction of it means the same on any processor.
//
// A step is made of sweeps. A sweep runs over a matrix of `Lines` lines of `Stride` floats
// (one layer's weights, one lane per neuron); for every line and every vector of the
// kernel's width it needs a multiply and an add for the sums, and where it also applies the
// pending update of those weights (the forward sweeps) a multiply and a subtract more; it
// loads every line, and the one or two inputs the line is multiplied by, broadcast. The
// probe does exactly that work on a block of the matrix's size, as fast as the core allows:
// the same loads, the same multiplies and adds at the kernel's width, but no operation waits
// for another (its sums go to several accumulators in turn, where a sweep's lane adds to one
// in order) and nothing is stored. Its time is the sweep's ceiling (never below the
// multiplies and adds alone at the core's peak rate of independent vector multiplies and
// adds, equal numbers of each, the sweeps' own mix). Where the block stays in the first-level
// cache the load ports and the arithmetic share the pace; where it does not, the rate at
// which the next level delivers it sets it. The loads alone are timed too and printed beside
// it; they do not raise the ceiling (a probe that only loads can run slower than one that
// also computes, and the sweep needs both).
//
// The count is the least the formulas need: vectors = ceil(neurons / width) per line (a
// padding lane is free unless it needs a vector of its own), one update per weight and step
// (the training keeps a second, transposed copy of a hidden layer for the backward sweep: its
// update is the kernel's cost, not the formula's), no stores (the weights must be stored, but
// a kernel may store them less often), no chain of dependent adds (a lane's sum is one). Work
// outside the sweeps (tanh, error terms, adaptive steps) counts nothing.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "nn/sweep.h"

namespace vector_bound {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

template <int W>
using Vec = LaneVector<W>;

inline double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The clock of this core now, in cycles per second: a chain of dependent integer adds, one a
// cycle on every x86 core (three readings of about 15 microseconds each; within a few per
// cent). A core on a shared machine changes its clock as its neighbours' load changes;
// timings taken between two of these readings are turned into cycles, which the figures
// compare, so that a faster or slower spell of the clock moves the kernels and the probes
// alike. Elsewhere 1: the figures stay in seconds.
inline double CoreHz() {
#if defined(__x86_64__)
    // The fastest of three readings: an interruption only slows one down.
    constexpr long Adds = 1L << 16;
    double hz = 0.0;
    for (int reading = 0; reading < 3; ++reading) {
        long chain = 0;
        const double start = ThreadSeconds();
        for (long i = 0; i < Adds; i += 8)
            asm volatile("add $1, %0\n add $1, %0\n add $1, %0\n add $1, %0\n"
                         "add $1, %0\n add $1, %0\n add $1, %0\n add $1, %0\n"
                         : "+r"(chain));
        hz = std::max(hz, static_cast<double>(Adds) / (ThreadSeconds() - start));
    }
    return hz;
#else
    return 1.0;
#endif
}

// Cycles of a timing: seconds() run between two readings of the clock, times their mean.
template <typename F>
double Cycles(F seconds) {
    const double before = CoreHz();
    const double s = seconds();
    return s * 0.5 * (before + CoreHz());
}

template <int N, typename F>
inline void Repeat(F f) {
    [&]<int... I>(std::integer_sequence<int, I...>) { (f(std::integral_constant<int, I>{}), ...); }(
        std::make_integer_sequence<int, N>{});
}

// Cycles per vector operation: C multiply chains and C add chains of width W side by side,
// each chain waiting only for itself (x * 1 and x + 0 keep every value as it was).
template <int W, int C>
double CyclesPerOperation() {
    Vec<W> m[C], a[C];
    Vec<W> one = 1.0f - Vec<W>{}, zero = Vec<W>{};
    Repeat<C>([&](auto i) {
        m[i] = static_cast<float>(i + 1) - Vec<W>{};
        a[i] = static_cast<float>(i) - Vec<W>{};
    });
    // The factors are unknown to the compiler: it keeps every multiply and add.
    asm volatile("" : "+x"(one), "+x"(zero));
    constexpr long Rounds = 1L << 21;
    double best = std::numeric_limits<double>::infinity();
    // The chains stay in registers only in a loop of their own (not inside a timed lambda).
    for (int attempt = 0; attempt < 5; ++attempt) {
        const double before = CoreHz();
        const double start = ThreadSeconds();
        for (long r = 0; r < Rounds; ++r)
            Repeat<C>([&](auto i) {
                m[i] = m[i] * one;
                a[i] = a[i] + zero;
            });
        const double seconds = ThreadSeconds() - start;
        best = std::min(best, seconds * 0.5 * (before + CoreHz()));
    }
    Vec<W> sum{};
    Repeat<C>([&](auto i) { sum = sum + m[i] + a[i]; });
    asm volatile("" : : "x"(sum));
    return best / (2.0 * C * Rounds);
}

// The width of this build's vector registers in floats, the kernels' unit of work: 16 with
// 512-bit vectors (32 registers), 8 with 256-bit ones, 4 with 128-bit ones (16 registers).
constexpr int Width() {
#if defined(__AVX512F__)
    return 16;
#elif defined(__AVX__)
    return 8;
#else
    return 4;   // a portable build: the kernels' 8 lanes are two 128-bit operations
#endif
}

// The peak: the fastest of a few chain counts, enough to cover the latency of a multiply and
// of an add on every pipe, few enough to stay in registers.
inline double PeakCyclesPerOperation() {
#if defined(__AVX512F__)
    return std::min({CyclesPerOperation<16, 8>(), CyclesPerOperation<16, 10>(), CyclesPerOperation<16, 12>()});
#else
    return std::min({CyclesPerOperation<Width(), 5>(), CyclesPerOperation<Width(), 6>(),
                     CyclesPerOperation<Width(), 7>()});
#endif
}

// One line of a probe pass (see ProbePass), its sums into the accumulators a.
template <int VB, bool Work, bool Update>
[[gnu::always_inline]] inline void ProbeLine(Vec<Width()>* a, const float* row, float x, float xp, const Vec<Width()>* e) {
    constexpr int W = Width();
    Vec<W> w[VB];
    Repeat<VB>([&](auto i) { std::memcpy(&w[i], row + i * W, sizeof w[i]); });
    const Vec<W> in = x - Vec<W>{};   // x - 0 is x: a plain broadcast
    const Vec<W> update = xp - Vec<W>{};
    if constexpr (!Work) {
        Repeat<VB>([&](auto i) { asm volatile("" : : "x"(w[i])); });
        asm volatile("" : : "x"(in));
        if constexpr (Update) asm volatile("" : : "x"(update));
    } else if constexpr (Update) {
        Repeat<VB>([&](auto i) { a[i] = a[i] + in * (w[i] - e[i] * update); });
    } else {
        Repeat<VB>([&](auto i) { a[i] = a[i] + in * w[i]; });
    }
}

// One pass over vectors v0 .. v0 + VB - 1 of every line of a block: each line's vectors
// loaded and its inputs broadcast; with Work also the sweep's arithmetic on them (Update:
// x_k * (w - e * x'_k), else x_k * w), summed into two sets of accumulators in turn, so that
// no add waits for the one before it. Without Work the loaded values are only kept.
template <int VB, bool Work, bool Update>
Vec<Width()> ProbePass(const float* block, int lines, int stride, int v0, const float* x, const float* xp,
                       Vec<Width()> e) {
    constexpr int W = Width();
    Vec<W> a[VB] = {}, b[VB] = {}, es[VB];
    // Each vector its own factors, as each block of neurons has its own error terms.
    Repeat<VB>([&](auto i) { es[i] = e * static_cast<float>(i + 1); });
    const std::size_t step = static_cast<std::size_t>(stride);
    const float* row = block + static_cast<std::size_t>(v0) * W;
    int k = 0;
    for (; k + 2 <= lines; k += 2, row += 2 * step) {
        ProbeLine<VB, Work, Update>(a, row, x[k], Update ? xp[k] : 0.0f, es);
        ProbeLine<VB, Work, Update>(b, row + step, x[k + 1], Update ? xp[k + 1] : 0.0f, es);
    }
    if (k < lines) ProbeLine<VB, Work, Update>(a, row, x[k], Update ? xp[k] : 0.0f, es);
    Vec<W> sum{};
    Repeat<VB>([&](auto i) { sum = sum + a[i] + b[i]; });
    return sum;
}

// Vectors per line of a sweep over `neurons` lanes.
inline int VectorsOf(int neurons) { return (neurons + Width() - 1) / Width(); }

// Cycles of one probe of a sweep (see ProbePass): the best of `attempts` attempts of about a
// millisecond each, the block warm in the caches first. Blocks of up to four vectors of every
// line at a time, as a kernel holds a few blocks of lanes in registers over its lines.
template <bool Work>
double ProbeCycles(int lines, int neurons, int stride, bool update, int attempts) {
    constexpr int W = Width();
    const int vectors = VectorsOf(neurons);
    // A last vector may reach past its line's stride: the block is long enough for it.
    const std::size_t floats = static_cast<std::size_t>(lines) * static_cast<std::size_t>(stride) + W;
    float* block = static_cast<float*>(std::aligned_alloc(64, (floats * sizeof(float) + 63) / 64 * 64));
    for (std::size_t i = 0; i < floats; ++i) block[i] = 0.25f;
    std::vector<float> in(2 * static_cast<std::size_t>(lines), 0.5f);
    const float* x = in.data();
    const float* xp = in.data() + lines;
    Vec<W> e = 1e-3f - Vec<W>{}, sink{};
    asm volatile("" : "+x"(e));
    auto pass = [&] {
        for (int v0 = 0; v0 < vectors; v0 += 4) {
            const int n = std::min(4, vectors - v0);
            auto run = [&](auto vb) {
                sink = sink + (update ? ProbePass<vb, Work, true>(block, lines, stride, v0, x, xp, e)
                                      : ProbePass<vb, Work, false>(block, lines, stride, v0, x, xp, e));
            };
            switch (n) {
                case 1: run(std::integral_constant<int, 1>{}); break;
                case 2: run(std::integral_constant<int, 2>{}); break;
                case 3: run(std::integral_constant<int, 3>{}); break;
                default: run(std::integral_constant<int, 4>{}); break;
            }
        }
    };
    const int passes = std::max(16, static_cast<int>(2e5 / (static_cast<double>(floats) + 64)));
    pass();
    pass();
    double best = std::numeric_limits<double>::infinity();
    for (int attempt = 0; attempt < attempts; ++attempt)
        best = std::min(best, Cycles([&] {
                            const double start = ThreadSeconds();
                            for (int p = 0; p < passes; ++p) pass();
                            return (ThreadSeconds() - start) / passes;
                        }));
    asm volatile("" : : "x"(sink));
    std::free(block);
    return best;
}

#pragma GCC diagnostic pop

// One sweep of a step: `lines` lines (the inputs of a forward sweep, the outputs of the layer
// above in a backward one), `neurons` lanes in use, stored `stride` floats apart; `update`
// when it applies a pending update of its weights.
struct Sweep {
    int Lines = 0;
    int Neurons = 0;
    int Stride = 0;
    bool Update = false;
};

// Cycles of a sweep's arithmetic alone at the peak rate, of its loads alone, of the probe
// doing both, and its ceiling, Limit: the probe doing both, or the arithmetic alone where that
// is longer (for a step, the sums over its sweeps).
struct Ceiling {
    double Arithmetic = 0;
    double Loads = 0;
    double Together = 0;
    double Limit = 0;
};

// The core's peak rate, measured once; the probes of each sweep's shape at first use, and
// again at every Refine, keeping the fastest: a machine shared with other work is timed best
// in short turns taken between the timings of the kernels they are compared with.
class Bound {
public:
    Bound() : PerOperation(PeakCyclesPerOperation()) {}

    static constexpr int Lanes() { return Width(); }
    // Vector multiplies and adds per cycle at the peak.
    double OperationsPerCycle() const { return 1.0 / PerOperation; }

    // Multiplies and adds the formulas need for one sweep.
    static double Operations(const Sweep& s) {
        return static_cast<double>(s.Lines) * VectorsOf(s.Neurons) * (s.Update ? 4.0 : 2.0);
    }

    Ceiling Of(const Sweep& s) {
        Ceiling c;
        if (s.Lines <= 0 || s.Neurons <= 0) return c;
        c.Arithmetic = Operations(s) * PerOperation;
        const auto key = std::make_tuple(s.Lines, s.Neurons, s.Stride, s.Update);
        if (Probes.find(key) == Probes.end()) Probe(s, 3);
        const std::pair<double, double>& probes = Probes[key];
        c.Loads = probes.first;
        c.Together = probes.second;
        c.Limit = std::max(c.Arithmetic, c.Together);
        return c;
    }

    // One more attempt of every sweep's probes.
    void Refine(const std::vector<Sweep>& sweeps) {
        for (const Sweep& s : sweeps)
            if (s.Lines > 0 && s.Neurons > 0) Probe(s, 1);
    }

    Ceiling Of(const std::vector<Sweep>& sweeps) {
        Ceiling all;
        for (const Sweep& s : sweeps) {
            const Ceiling c = Of(s);
            all.Arithmetic += c.Arithmetic;
            all.Loads += c.Loads;
            all.Together += c.Together;
            all.Limit += c.Limit;
        }
        return all;
    }

private:
    void Probe(const Sweep& s, int attempts) {
        const auto key = std::make_tuple(s.Lines, s.Neurons, s.Stride, s.Update);
        const double loads = ProbeCycles<false>(s.Lines, s.Neurons, s.Stride, s.Update, attempts);
        const double both = ProbeCycles<true>(s.Lines, s.Neurons, s.Stride, s.Update, attempts);
        const auto it = Probes.find(key);
        if (it == Probes.end()) {
            Probes.emplace(key, std::make_pair(loads, both));
        } else {
            it->second.first = std::min(it->second.first, loads);
            it->second.second = std::min(it->second.second, both);
        }
    }

    double PerOperation;
    std::map<std::tuple<int, int, int, bool>, std::pair<double, double>> Probes;
};

// The sweeps of one training step of a network with layer sizes sizes[0..layers-1]: every
// layer's forward sweep with its update, then the backward sweeps over the layers above the
// first; strides as the kernels store them (PadLanes).
inline std::vector<Sweep> StepSweeps(const int* sizes, int layers) {
    std::vector<Sweep> sweeps;
    for (int l = 1; l < layers; ++l) sweeps.push_back({sizes[l - 1], sizes[l], PadLanes(sizes[l]), true});
    for (int l = layers - 2; l >= 1; --l) sweeps.push_back({sizes[l + 1], sizes[l], PadLanes(sizes[l]), false});
    return sweeps;
}

}  // namespace vector_bound
