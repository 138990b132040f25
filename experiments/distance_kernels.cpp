#include "experiments/distance_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// Without 512-bit (or 256-bit) registers the compiler notes that returning such vectors
// changes the calling convention; these helpers are internal and inlined, so it never matters.
#pragma GCC diagnostic ignored "-Wpsabi"

#if defined(__AVX512F__)
constexpr int W = 16;
#elif defined(__AVX__)
constexpr int W = 8;
#else
constexpr int W = 4;
#endif
typedef float V __attribute__((vector_size(W * sizeof(float))));
typedef std::int32_t U __attribute__((vector_size(W * sizeof(float))));
typedef std::uint32_t K __attribute__((vector_size(W * sizeof(float))));
// Half a register of floats, and the same lanes in double precision.
typedef float H __attribute__((vector_size(W / 2 * sizeof(float))));
typedef double D __attribute__((vector_size(W / 2 * sizeof(double))));

// Probes of a block measured against a group while it is in the registers.
constexpr int MaxProbes = 8;

inline V Load(const float* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// x in every lane. (x - 0 is x for every float, -0 included; x + 0 would turn -0 into +0.)
inline V Splat(float x) { return x - V{}; }
// |v| lane by lane: the sign bit cleared, as std::fabs does.
inline V Abs(V v) { return reinterpret_cast<V>(reinterpret_cast<U>(v) & 0x7FFFFFFF); }

// sqrt lane by lane (a register at a time: see the build's note on this file).
inline D Sqrt(D v) {
    double lanes[W / 2];
    std::memcpy(lanes, &v, sizeof lanes);
    for (double& x : lanes) x = std::sqrt(x);
    std::memcpy(&v, lanes, sizeof v);
    return v;
}

// OneNaN lane by lane.
inline V OneNaNs(V v) { return v != v ? Splat(std::numeric_limits<float>::quiet_NaN()) : v; }
inline H OneNaNs(H v) { return v != v ? H{} + std::numeric_limits<float>::quiet_NaN() : v; }

// Each metric in lane form: Sums are a lane's running sums (the scalar function's locals),
// Probe prepares what a probe alone contributes, AddToGroup what a group of candidates alone
// contributes, Step adds component i of one probe against the group, and Finish turns a lane's
// sums into the distance, exactly as the scalar function does.

// What a metric needs of neither the probe nor the group alone; the metrics whose only sum is
// one per lane (Value) write it as their distance.
struct OneSumPerLane {
    struct Sums {
        V Value{};
    };
    struct GroupSums {};
    struct ProbeSums {};
    static ProbeSums Probe(const float*, int) { return {}; }
    static void AddToGroup(GroupSums&, V) {}
    static void Finish(const Sums& a, const GroupSums&, const ProbeSums&, float* out) {
        const V value = OneNaNs(a.Value);
        std::memcpy(out, &value, sizeof value);
    }
};

// sqrt(sum_i d_i^2), d_i = x_i - y_i
struct EuclidianLanes : OneSumPerLane {
    static void Step(Sums& a, float x, V y, float) {
        const V d = Splat(x) - y;
        a.Value += d * d;
    }
    static void Finish(const Sums& a, const GroupSums&, const ProbeSums&, float* out) {
        float sum[W];
        std::memcpy(sum, &a.Value, sizeof sum);
        for (int j = 0; j < W; ++j) sum[j] = static_cast<float>(std::sqrt(static_cast<double>(sum[j])));
        V root;
        std::memcpy(&root, sum, sizeof root);
        root = OneNaNs(root);
        std::memcpy(out, &root, sizeof root);
    }
};

// #{i : |d_i| > threshold}
struct L0Lanes : OneSumPerLane {
    static void Step(Sums& a, float x, V y, float threshold) {
        const V d = Abs(Splat(x) - y);
        a.Value = d > threshold ? a.Value + 1.0f : a.Value;
    }
};

// sum_i |d_i|
struct HammingLanes : OneSumPerLane {
    static void Step(Sums& a, float x, V y, float) { a.Value += Abs(Splat(x) - y); }
};

// max_i |d_i|, 0 for m = 0 (a NaN difference is never larger)
struct ChessLanes : OneSumPerLane {
    static void Step(Sums& a, float x, V y, float) {
        const V d = Abs(Splat(x) - y);
        a.Value = d > a.Value ? d : a.Value;
    }
};

// 1 - sum_i x_i y_i / sqrt(sum_i x_i^2 sum_i y_i^2), clamped to [0, 2]; 1 when either vector
// is all zeros. sum x_i^2 belongs to the probe, sum y_i^2 to the candidate: each is summed once,
// in the same ascending order as the scalar function sums it beside the dot product.
struct CosineLanes {
    struct Sums {
        V Dot{};
    };
    struct GroupSums {
        V Yy{};
    };
    struct ProbeSums {
        float Xx = 0.0f;
    };
    static ProbeSums Probe(const float* x, int m) {
        ProbeSums p;
        for (int i = 0; i < m; ++i) p.Xx += x[i] * x[i];
        return p;
    }
    static void AddToGroup(GroupSums& g, V y) { g.Yy += y * y; }
    static void Step(Sums& a, float x, V y, float) { a.Dot += Splat(x) * y; }
    static void Finish(const Sums& a, const GroupSums& g, const ProbeSums& p, float* out) {
        // Lane by lane in double precision, half a register of floats at a time, without
        // branches: a zero vector's quotient is computed too and then not taken.
        float dot[W], yy[W];
        std::memcpy(dot, &a.Dot, sizeof dot);
        std::memcpy(yy, &g.Yy, sizeof yy);
        const double xx = p.Xx;
        for (int h = 0; h < W; h += W / 2) {
            H dotHalf, yyHalf;
            std::memcpy(&dotHalf, dot + h, sizeof dotHalf);
            std::memcpy(&yyHalf, yy + h, sizeof yyHalf);
            const D lengths = Sqrt(xx * __builtin_convertvector(yyHalf, D));
            const D distance = 1.0 - __builtin_convertvector(dotHalf, D) / lengths;
            // std::clamp(distance, 0.0, 2.0), with its comparisons
            const D low = D{}, high = D{} + 2.0;
            const D clamped = distance < low ? low : high < distance ? high : distance;
            const H cosine = __builtin_convertvector(clamped, H);
            const H one = H{} + 1.0f;
            const H result = ((yyHalf == 0.0f) | (H{} + p.Xx == 0.0f)) ? one : OneNaNs(cosine);
            std::memcpy(out + h, &result, sizeof result);
        }
    }
};

// P probes against every group: for each group, the P lanes' sums in registers while the
// group's components are read once, i = 0, 1, ..., m - 1.
template <class M, int P>
void ProbeBlock(const float* const* probes, const ComponentBlock& b, float threshold, float* out, std::size_t stride) {
    const int m = b.Length();
    const float* x[P];
    typename M::ProbeSums probeSums[P];
    for (int p = 0; p < P; ++p) {
        x[p] = probes[p];
        probeSums[p] = M::Probe(x[p], m);
    }
    // The sums of the P probes must stay in registers: the loops over p are unrolled whole.
    const float* group = b.Group(0);
    for (int g = 0; g < b.Groups(); ++g, group += static_cast<std::size_t>(m) * W) {
        typename M::Sums sums[P];
        typename M::GroupSums groupSums;
        for (int i = 0; i < m; ++i) {
            const V y = Load(group + static_cast<std::size_t>(i) * W);
            M::AddToGroup(groupSums, y);
#pragma GCC unroll 8
            for (int p = 0; p < P; ++p) M::Step(sums[p], x[p][i], y, threshold);
        }
#pragma GCC unroll 8
        for (int p = 0; p < P; ++p)
            M::Finish(sums[p], groupSums, probeSums[p], out + static_cast<std::size_t>(p) * stride + static_cast<std::size_t>(g) * W);
    }
}

// Blocks of MaxProbes probes, the last block as many as are left.
template <class M>
void Distances(const BlockArgs& a) {
    using Block = void (*)(const float* const*, const ComponentBlock&, float, float*, std::size_t);
    static constexpr Block blocks[MaxProbes + 1] = {
        nullptr,
        ProbeBlock<M, 1>,
        ProbeBlock<M, 2>,
        ProbeBlock<M, 3>,
        ProbeBlock<M, 4>,
        ProbeBlock<M, 5>,
        ProbeBlock<M, 6>,
        ProbeBlock<M, 7>,
        ProbeBlock<M, 8>,
    };
    static_assert(MaxProbes == 8);
    for (int first = 0; first < a.ProbeCount; first += MaxProbes) {
        const int n = std::min(MaxProbes, a.ProbeCount - first);
        blocks[n](a.Probes + first, a.Candidates, a.L0Threshold, a.Out + static_cast<std::size_t>(first) * a.Stride,
                  a.Stride);
    }
}

// CandidateKey lane by lane.
inline K Keys(V v) {
    const V z = v == 0.0f ? V{} : v;
    const K bits = reinterpret_cast<K>(z);
    const K sign = bits & 0x80000000u;
    const K key = sign != 0u ? ~bits : bits | 0x80000000u;
    return z != z ? K{} + 0xFFFFFFFFu : key;
}

}  // namespace

int FirstOfSmallest(const float* values, int n, int skip) {
    // Per lane the smallest key and the first index holding it, then the smallest key of all
    // with the smallest index among equals.
    K least = K{} + 0xFFFFFFFFu, at = K{} + 0xFFFFFFFFu;
    K index;
    for (int j = 0; j < W; ++j) index[j] = static_cast<std::uint32_t>(j);
    int k = 0;
    for (; k + W <= n; k += W, index += static_cast<std::uint32_t>(W)) {
        K key = Keys(Load(values + k));
        key = index == static_cast<std::uint32_t>(skip) ? K{} + 0xFFFFFFFFu : key;
        const K nearer = key < least || (key == least && at == 0xFFFFFFFFu && index != static_cast<std::uint32_t>(skip));
        least = nearer ? key : least;
        at = nearer ? index : at;
    }
    std::uint64_t best = ~std::uint64_t{0};
    for (int j = 0; j < W; ++j)
        if (at[j] != 0xFFFFFFFFu) best = std::min(best, std::uint64_t{least[j]} << 32 | at[j]);
    for (; k < n; ++k)
        if (k != skip) best = std::min(best, std::uint64_t{CandidateKey(values[k])} << 32 | static_cast<std::uint32_t>(k));
    return best == ~std::uint64_t{0} ? n : static_cast<int>(best & 0xFFFFFFFFu);
}

int ComponentBlock::Lanes() { return W; }

void ComponentBlock::Assign(const float* const* vectors, int count, int length) {
    count_ = count > 0 ? count : 0;
    length_ = length > 0 ? length : 0;
    groups_ = (count_ + W - 1) / W;
    // values_[(g * m + i) * W + j] = component i of candidate g * W + j, 0 for the padding
    values_.assign(static_cast<std::size_t>(groups_) * static_cast<std::size_t>(length_) * W, 0.0f);
    missing_.clear();
    for (int k = 0; k < count_; ++k) {
        const float* y = vectors[k];
        if (y == nullptr) {
            missing_.push_back(k);
            continue;
        }
        float* lane = values_.data() + static_cast<std::size_t>(k / W) * static_cast<std::size_t>(length_) * W + k % W;
        for (int i = 0; i < length_; ++i) lane[static_cast<std::size_t>(i) * W] = y[i];
    }
}

namespace distance_kernels {

void Euclidian(const BlockArgs& args) { Distances<EuclidianLanes>(args); }
void L0(const BlockArgs& args) { Distances<L0Lanes>(args); }
void Hamming(const BlockArgs& args) { Distances<HammingLanes>(args); }
void Chess(const BlockArgs& args) { Distances<ChessLanes>(args); }
void Cosine(const BlockArgs& args) { Distances<CosineLanes>(args); }

}  // namespace distance_kernels
