#include "nn/sweep.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>
#include <type_traits>
#include <utility>

namespace {

// Without 512-bit (or 256-bit) registers the compiler notes that returning such vectors
// changes the calling convention; these helpers are internal and inlined, so it never matters.
#pragma GCC diagnostic ignored "-Wpsabi"

template <int W>
using Vec = LaneVector<W>;
static_assert(sizeof(Vec<16>) == 16 * sizeof(float) && sizeof(Vec<8>) == 8 * sizeof(float) &&
              sizeof(Vec<1>) == sizeof(float));

template <int W>
inline Vec<W> Load(const float* p) {
    Vec<W> v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <int W>
inline void Store(float* p, Vec<W> v) {
    std::memcpy(p, &v, sizeof v);
}
// x in every lane. (x - 0 is x for every float, -0 included; x + 0 would turn -0 into +0.)
template <int W>
inline Vec<W> Splat(float x) {
    return x - Vec<W>{};
}

// Lane masks of 8-lane comparisons, and each lane's index.
typedef int Lanes __attribute__((vector_size(8 * sizeof(int))));
inline Lanes LaneIndex() { return Lanes{0, 1, 2, 3, 4, 5, 6, 7}; }
static_assert(KernelPad == 8);

int DefaultLanes() {
#if defined(__AVX512F__)
    return 16;
#else
    return 8;
#endif
}
int ChosenLanes = 0;   // 0: DefaultLanes()

// Blocks of lanes one pass over the lines carries: six accumulators, the updates and the
// weights of two pending updates still fit in the 32 vector registers of AVX-512.
constexpr int MaxBlocks = 6;

// What runs beside the lanes of a sweep.
enum Beside : int { Nothing = 0, SquareSum = 1, TermSums = 2 };

// f(0), f(1), ..., f(B - 1) with the index a constant, so that arrays of B vectors indexed by
// it stay in registers.
template <int B, typename F>
inline void ForBlocks(F f) {
    [&]<int... I>(std::integer_sequence<int, I...>) { (f(std::integral_constant<int, I>{}), ...); }(
        std::make_integer_sequence<int, B>{});
}

// The weights of U lines by B blocks of W lanes, as one round of a sweep holds them.
template <int W, int B, int U>
struct Round {
    Vec<W> w[U][B];
};

// One sweep over B * W lanes starting at lane j (see SweepNeurons). A round takes U lines:
// their loads first, then their updates and sums in line order, then their stores, so that
// no load of a round waits behind a store of the same round. Two lines a round where the
// weights of two lines fit in registers beside the accumulators and updates.
template <int W, int B, int Mode, int Chains>
void Sweep(const SweepArgs& g, int j) {
    static_assert(B >= 1 && B <= MaxBlocks);
    constexpr bool Apply = Mode == ApplyOne || Mode == ApplyHeld || Mode == ApplyTwo;
    constexpr bool Second = Mode == ApplyTwo;
    constexpr bool Write = Mode == ApplyOne || Mode == ApplyTwo;
    constexpr int Lines = B <= 3 ? 2 : 1;
    using V = Vec<W>;
    float* const m = g.M + j;
    const int stride = g.Stride;
    const float* const in = g.In;
    const float* const xp = g.Xp;
    const float* const xq = g.Xq;
    const float* const terms = g.Terms;
    V a[B] = {}, e[B] = {}, e2[B] = {};
    if constexpr (Apply) ForBlocks<B>([&](auto i) { e[i] = Load<W>(g.E + j + i * W); });
    if constexpr (Second) ForBlocks<B>([&](auto i) { e2[i] = Load<W>(g.E2 + j + i * W); });
    float b = 0.0f;
    Vec<2> sums = {};   // (A, C), each lane its own chain
    const int count = g.Count;
    // m[k][j] -= e[j] xp[k] (then -= e2[j] xq[k]); a[j] += in[k] m[k][j], k ascending
    auto round = [&](int k, auto lines) __attribute__((always_inline)) {
        constexpr int U = lines;
        Round<W, B, U> r;
        ForBlocks<U>([&](auto u) {
            const float* col = m + At(k + u, stride);
            ForBlocks<B>([&](auto i) { r.w[u][i] = Load<W>(col + i * W); });
        });
        ForBlocks<U>([&](auto u) {
            // products of one lane each, so e * xp = xp * e
            if constexpr (Apply) {
                const V s = Splat<W>(xp[k + u]);
                ForBlocks<B>([&](auto i) { r.w[u][i] = r.w[u][i] - e[i] * s; });
            }
            if constexpr (Second) {
                const V s = Splat<W>(xq[k + u]);
                ForBlocks<B>([&](auto i) { r.w[u][i] = r.w[u][i] - e2[i] * s; });
            }
            const V x = Splat<W>(in[k + u]);
            ForBlocks<B>([&](auto i) { a[i] = a[i] + x * r.w[u][i]; });
            if constexpr (Chains == SquareSum) b = b + in[k + u] * in[k + u];
            if constexpr (Chains == TermSums) sums = sums + Load<2>(terms + 2 * At(k + u, 1));
        });
        if constexpr (Write)
            ForBlocks<U>([&](auto u) {
                float* col = m + At(k + u, stride);
                ForBlocks<B>([&](auto i) { Store<W>(col + i * W, r.w[u][i]); });
            });
    };
    int k = 0;
    for (; k + Lines <= count; k += Lines) round(k, std::integral_constant<int, Lines>{});
    for (; k < count; ++k) round(k, std::integral_constant<int, 1>{});
    ForBlocks<B>([&](auto i) { Store<W>(g.Out + j + i * W, a[i]); });
    if constexpr (Chains == SquareSum) *g.Norm = b;
    if constexpr (Chains == TermSums) {
        *g.SumA = sums[0];
        *g.SumC = sums[1];
    }
}

template <int W, int B, int Mode>
void SweepGroup(const SweepArgs& g, int j) {
    if (j == 0 && g.Norm != nullptr)
        Sweep<W, B, Mode, SquareSum>(g, j);
    else if (j == 0 && g.Terms != nullptr)
        Sweep<W, B, Mode, TermSums>(g, j);
    else
        Sweep<W, B, Mode, Nothing>(g, j);
}

// Sweep over lanes from..to-1 (to - from a multiple of W), up to MaxBlocks blocks of W lanes
// at a time.
template <int W, int Mode>
void SweepAll(const SweepArgs& g, int from, int to) {
    int j = from;
    for (; j + MaxBlocks * W <= to; j += MaxBlocks * W) SweepGroup<W, MaxBlocks, Mode>(g, j);
    switch ((to - j) / W) {
        case 5: SweepGroup<W, 5, Mode>(g, j); break;
        case 4: SweepGroup<W, 4, Mode>(g, j); break;
        case 3: SweepGroup<W, 3, Mode>(g, j); break;
        case 2: SweepGroup<W, 2, Mode>(g, j); break;
        case 1: SweepGroup<W, 1, Mode>(g, j); break;
        default: break;
    }
}

// Sixteen lanes at a time where the lines keep them within cache lines, else eight. A single
// block of 16 lanes goes eight at a time unless it applies two updates: one 16-lane
// accumulator waits for its previous sum (four cycles for 512-bit adds where 256-bit ones
// take two), which only the longer work of two updates covers.
template <int Mode>
void SweepLanes(const SweepArgs& g, int from, int to) {
    switch (CurrentKernelLanes()) {
        case 16:
            if (from % 16 == 0 && to % 16 == 0 && (to - from >= 32 || Mode == ApplyTwo) && g.Stride % 16 == 0)
                SweepAll<16, Mode>(g, from, to);
            else
                SweepAll<8, Mode>(g, from, to);
            break;
        case 8: SweepAll<8, Mode>(g, from, to); break;
        default: SweepAll<1, Mode>(g, from, to); break;
    }
}

template <int W>
void UpdateAll(float* m, int stride, int count, int width, const float* e, const float* x) {
    // m[k * stride + j] -= e[j] * x[k], k < count, j < width
    for (int k = 0; k < count; ++k) {
        float* col = m + At(k, stride);
        const Vec<W> xk = Splat<W>(x[k]);
        for (int j = 0; j < width; j += W) Store<W>(col + j, Load<W>(col + j) - Load<W>(e + j) * xk);
    }
}

using V8 = Vec<8>;

// The 8 x 8 block r[0..8) (r[i] lane j) turned into its transpose (r[j] lane i).
inline void Transpose8(V8* r) {
    V8 t[8], u[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shufflevector(r[i], r[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[i + 1] = __builtin_shufflevector(r[i], r[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int i = 0; i < 8; i += 4) {
        u[i] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 1] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[i + 2] = __builtin_shufflevector(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 3] = __builtin_shufflevector(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int i = 0; i < 4; ++i) {
        r[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

}  // namespace

int CurrentKernelLanes() { return ChosenLanes != 0 ? ChosenLanes : DefaultLanes(); }

namespace {

std::atomic<int> HeldMode{-1};

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Times the two ways on a block of `lines` lines of `lanes` floats (at most CalibrationFloats
// of it: a larger layer is timed on its first lines, past every cache as it is): sweeps that
// apply one update and store it, against pairs that hold one and then apply both. Best of
// several turns, each way timed in every turn, so that a busy spell hurts both; holding must
// win clearly.
constexpr std::size_t CalibrationFloats = std::size_t{1} << 22;

bool HoldingPays(int lines, int lanes) {
    constexpr int Sweeps = 16, Inputs = 4;
    if (static_cast<std::size_t>(lines) * static_cast<std::size_t>(lanes) > CalibrationFloats)
        lines = static_cast<int>(CalibrationFloats / static_cast<std::size_t>(lanes));
    AlignedFloats m(At(lines, lanes), 1e-3f);
    AlignedFloats x(At(lines, Inputs)), e(static_cast<std::size_t>(lanes), 1e-6f), e2(e.size(), -1e-6f), out(e.size());
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i % 97) * 1e-3f;
    auto run = [&](bool hold) {
        const double start = ThreadSeconds();
        for (int s = 0; s < Sweeps; ++s) {
            SweepArgs g;
            g.M = m.data();
            g.Stride = lanes;
            g.In = x.data() + At(s % Inputs, lines);
            g.Count = lines;
            g.Out = out.data();
            g.E = e.data();
            g.Xp = x.data() + At((s + 1) % Inputs, lines);
            g.E2 = e2.data();
            g.Xq = x.data() + At((s + 2) % Inputs, lines);
            SweepNeurons(hold ? (s % 2 == 0 ? ApplyHeld : ApplyTwo) : ApplyOne, g, 0, lanes);
        }
        return ThreadSeconds() - start;
    };
    double writing = 1e30, holding = 1e30;
    for (int turn = 0; turn < 5; ++turn) {
        writing = std::min(writing, run(false));
        holding = std::min(holding, run(true));
    }
    return holding < 0.95 * writing;
}

// The answers so far, by sweep size.
std::mutex HoldingMutex;
std::map<std::pair<int, int>, bool> HoldingChoice;

}  // namespace

bool SetHeldUpdates(int mode) {
    if (mode < -1 || mode > 1) return false;
    HeldMode.store(mode, std::memory_order_relaxed);
    return true;
}

bool HeldUpdates(int lines, int lanes) {
    const int mode = HeldMode.load(std::memory_order_relaxed);
    if (mode >= 0) return mode == 1;
    if (lines <= 0 || lanes <= 0 || lanes % KernelPad != 0) return false;
    const std::lock_guard<std::mutex> lock(HoldingMutex);
    const auto key = std::make_pair(lines, lanes);
    const auto it = HoldingChoice.find(key);
    if (it != HoldingChoice.end()) return it->second;
    const bool pays = HoldingPays(lines, lanes);
    HoldingChoice.emplace(key, pays);
    return pays;
}

bool SetKernelLanes(int lanes) {
    if (lanes != 0 && lanes != 16 && lanes != 8 && lanes != 1) return false;
    ChosenLanes = lanes;
    return true;
}

void SweepNeurons(int mode, const SweepArgs& g, int from, int to) {
    switch (mode) {
        case ApplyOne: SweepLanes<ApplyOne>(g, from, to); break;
        case ApplyHeld: SweepLanes<ApplyHeld>(g, from, to); break;
        case ApplyTwo: SweepLanes<ApplyTwo>(g, from, to); break;
        default: SweepLanes<ReadOnly>(g, from, to); break;
    }
}

void UpdateLines(float* m, int stride, int count, int width, const float* e, const float* x) {
    switch (CurrentKernelLanes()) {
        case 16:
            if (width % 16 == 0 && stride % 16 == 0)
                UpdateAll<16>(m, stride, count, width, e, x);
            else
                UpdateAll<8>(m, stride, count, width, e, x);
            break;
        case 8: UpdateAll<8>(m, stride, count, width, e, x); break;
        default: UpdateAll<1>(m, stride, count, width, e, x); break;
    }
}

namespace {

// pairs[2j..2j+15] = (q_j, c_j) for the 8 lanes from j: q = d^2 / (1 - y^2) where d^2 > 0 and
// c = d^2, both 0 beyond n.
inline void StoreTerms(Vec<KernelPad> dj, Vec<KernelPad> yj, int j, int n, float* pairs) {
    const Vec<KernelPad> d2 = dj * dj;
    const Vec<KernelPad> quotient = d2 / (1.0f - yj * yj);
    const Lanes inside = LaneIndex() + j < n;
    const Vec<KernelPad> q = (inside & (d2 > 0.0f)) ? quotient : Vec<KernelPad>{};
    const Vec<KernelPad> c = inside ? d2 : Vec<KernelPad>{};
    Store<KernelPad>(pairs + 2 * j, __builtin_shufflevector(q, c, 0, 8, 1, 9, 2, 10, 3, 11));
    Store<KernelPad>(pairs + 2 * j + KernelPad, __builtin_shufflevector(q, c, 4, 12, 5, 13, 6, 14, 7, 15));
}

}  // namespace

void StepTerms(const float* d, const float* y, int n, float* pairs) {
    // pairs: (q_j, d_j^2), q_j = d_j^2 / (1 - y_j^2) where d_j^2 > 0; 0 beyond n
    const int lanes = PadLanes(n);
    for (int j = 0; j < lanes; j += KernelPad) StoreTerms(Load<KernelPad>(d + j), Load<KernelPad>(y + j), j, n, pairs);
}

void SlopeAndTerms(float* d, const float* y, int n, float* pairs) {
    // d_j = d_j * (1 - y_j^2), then the pairs of the new d_j
    const int lanes = PadLanes(n);
    for (int j = 0; j < lanes; j += KernelPad) {
        const Vec<KernelPad> yj = Load<KernelPad>(y + j);
        const Vec<KernelPad> dj = Load<KernelPad>(d + j) * (1.0f - yj * yj);
        Store<KernelPad>(d + j, dj);
        StoreTerms(dj, yj, j, n, pairs);
    }
}

void ScaleErrors(float eta, const float* d, int n, float* e) {
    // e_j = eta * d_j, 0 beyond n
    const int lanes = PadLanes(n);
    for (int j = 0; j < lanes; j += KernelPad) {
        const Vec<KernelPad> scaled = eta * Load<KernelPad>(d + j);
        Store<KernelPad>(e + j, LaneIndex() + j < n ? scaled : Vec<KernelPad>{});
    }
}

void ApplySlope(float* d, const float* y, int n) {
    // d_j = d_j * (1 - y_j^2)
    const int lanes = PadLanes(n);
    for (int j = 0; j < lanes; j += KernelPad) {
        const Vec<KernelPad> yj = Load<KernelPad>(y + j);
        Store<KernelPad>(d + j, Load<KernelPad>(d + j) * (1.0f - yj * yj));
    }
}

void Differences(const float* y, const float* t, int n, float* d) {
    // d_j = y_j - t_j
    int j = 0;
    for (; j + KernelPad <= n; j += KernelPad) Store<KernelPad>(d + j, Load<KernelPad>(y + j) - Load<KernelPad>(t + j));
    for (; j < n; ++j) d[j] = y[j] - t[j];
}

void Differences(const float* y, float t, int n, float* d) {
    // d_j = y_j - t
    int j = 0;
    for (; j + KernelPad <= n; j += KernelPad) Store<KernelPad>(d + j, Load<KernelPad>(y + j) - t);
    for (; j < n; ++j) d[j] = y[j] - t;
}

void LandAndTranspose(float* m, int stride, int count, int width, const float* e1, const float* x1, const float* e2,
                      const float* x2, float* rows, int rowStride, int neurons, int from) {
    // m[k][j0..j0+7] -= e1[j] x1[k], then -= e2[j] x2[k]; stored and returned
    auto land = [&](int k, int j0) {
        float* line = m + At(k, stride) + j0;
        V8 w = Load<8>(line);
        if (e1 != nullptr) w = w - Load<8>(e1 + j0) * Splat<8>(x1[k]);
        if (e2 != nullptr) w = w - Load<8>(e2 + j0) * Splat<8>(x2[k]);
        Store<8>(line, w);
        return w;
    };
    // Tiles of 8 lines by 8 lanes: the updates land, then rows[j][k] = m[k][j]
    for (int k0 = 0; k0 < count; k0 += 8) {
        const int lines = count - k0 < 8 ? count - k0 : 8;
        int j0 = 0;
        for (; j0 < width && from + j0 < neurons; j0 += 8) {
            V8 tile[8];
            for (int i = 0; i < lines; ++i) tile[i] = land(k0 + i, j0);
            const int lanes = neurons - from - j0 < 8 ? neurons - from - j0 : 8;
            if (lines == 8) {
                Transpose8(tile);
                for (int j = 0; j < lanes; ++j) Store<8>(rows + At(from + j0 + j, rowStride) + k0, tile[j]);
            } else {
                for (int j = 0; j < lanes; ++j)
                    for (int i = 0; i < lines; ++i) rows[At(from + j0 + j, rowStride) + static_cast<std::size_t>(k0 + i)] = tile[i][j];
            }
        }
        // Lanes of no neuron with a row still take the updates.
        for (; j0 < width; j0 += 8)
            for (int i = 0; i < lines; ++i) land(k0 + i, j0);
    }
}
