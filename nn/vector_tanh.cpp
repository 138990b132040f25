#include "nn/vector_tanh.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include <immintrin.h>

namespace {

inline float ScalarTanh(float x) { return static_cast<float>(std::tanh(static_cast<double>(x))); }

void ScalarRun(const float* in, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = ScalarTanh(in[i]);
}

// The libmvec entry points take and return their vectors in registers, so their callers are
// compiled for the matching instruction set; they run only where the processor has it.
// Conversions: float to double is exact, double to float rounds to nearest, as a cast does.
using F8 = float __attribute__((vector_size(32)));
using F4 = float __attribute__((vector_size(16)));

// Functions compiled for an instruction set the build's target may lack.
#define FOR_AVX512 __attribute__((target("avx512f")))
#define FOR_AVX2 __attribute__((target("avx2")))

extern "C" FOR_AVX512 __m512d _ZGVeN8v_tanh(__m512d);

FOR_AVX512 inline F8 Tanh8(F8 x) {
    return __builtin_convertvector(_ZGVeN8v_tanh(__builtin_convertvector(x, __m512d)), F8);
}

FOR_AVX512 void Run8(const float* in, float* out, std::size_t n) {
    std::size_t i = 0;
    F8 x;
    for (; i + 8 <= n; i += 8) {
        std::memcpy(&x, in + i, sizeof x);
        x = Tanh8(x);
        std::memcpy(out + i, &x, sizeof x);
    }
    if (i < n) {
        x = F8{};
        for (std::size_t t = 0; t < n - i; ++t) x[t] = in[i + t];
        x = Tanh8(x);
        for (std::size_t t = 0; t < n - i; ++t) out[i + t] = x[t];
    }
}

extern "C" FOR_AVX2 __m256d _ZGVdN4v_tanh(__m256d);

FOR_AVX2 inline F4 Tanh4(F4 x) {
    return __builtin_convertvector(_ZGVdN4v_tanh(__builtin_convertvector(x, __m256d)), F4);
}

FOR_AVX2 void Run4(const float* in, float* out, std::size_t n) {
    std::size_t i = 0;
    F4 x;
    for (; i + 4 <= n; i += 4) {
        std::memcpy(&x, in + i, sizeof x);
        x = Tanh4(x);
        std::memcpy(out + i, &x, sizeof x);
    }
    if (i < n) {
        x = F4{};
        for (std::size_t t = 0; t < n - i; ++t) x[t] = in[i + t];
        x = Tanh4(x);
        for (std::size_t t = 0; t < n - i; ++t) out[i + t] = x[t];
    }
}

// ---- The guarded path -----------------------------------------------------------------
//
// Vector code for the build's target (with copies for AVX2 and AVX-512 in a build for a
// generic processor, see GuardedRunWidest): only IEEE double multiply, add, subtract,
// divide, compare, bit operations and table lookups, no fused multiply-add, so every
// processor and every copy computes the same a. u below is 2^-53, the bound of one rounding.
//
// Evaluation of a ~ tanh(t), t = |x| clamped to 20 (for every larger t, tanh(t) lies within
// 8.5e-18 of tanh(20) and of 1; float(tanh(t)) = 1 from t = 9.02 on):
//   2t = (16k + j) ln2/16 + r with m = 16k + j the integer nearest to 2t * 16/ln2 (0..923),
//     j = 0..15, |r| <= ln2/32 (+1e-14 when the product rounds across a half-integer).
//     m * Ln2Hi/16 is exact (32 + 10 significant bits) and so is 2t - m * Ln2Hi/16
//     (Sterbenz); r's error is below 2.5e-18, and r = 2t exactly when m = 0.
//   p = expm1(r) = r + r^2 (1/2! + r/3! + ... + r^5/7!) (Estrin's scheme): the Taylor
//     remainder is below 0.5u |p|, the roundings below 1.1u |p|.
//   E = expm1(2t) = 2^k 2^(j/16) (1 + p) - 1 = A + B p with A = 2^k M + (2^k - 1) and
//     B = 2^k T, where T = 2^(j/16) and M = T - 1 come correctly rounded from two tables
//     (A and B do not wait for p). For k = 0 and j = 0, E = p. For k = 0 and j >= 1, E >=
//     0.0219 (the worst case, j = 1 and r < 0) and E's error is below 7.8u E. For k >= 1,
//     E >= 0.489 2^k, 2^k - 1 is exact up to k = 52 (k reaches 57; beyond 52, where it
//     rounds, tanh's sensitivity to E is below 2^-51) and the error is below 7.2u E.
//   a = E / (E + 2): two more roundings; tanh's relative sensitivity to E is 2/(E + 2) <= 1.
// So |a - tanh(t)| <= 10u tanh(t) < 1.1e-15 tanh(t). Measured over all floats against the
// 80-bit tanhl: at most 4.2e-16 (3.8u).
//
// Guard. The C library's scalar result g lies within 1 ulp (2^-52 relative) of tanh(t),
// hence within 12u (1.4e-15) of a, relative. The guard rounds a (1 - 2^-43) and
// a (1 + 2^-43) to float: these products bracket every value within (2^-43 - 2^-52) a =
// 1.1e-13 a of a, both tanh(t) and g among them. When the two floats agree, rounding to
// float, being monotonic, sends everything between them to that same float: float(g), the
// scalar result, equals it, whatever the processor. Where they differ (a float midpoint lies
// within 1.1e-13 of a: about 3 in a million where tanh bends, 812 of all 2^32 floats), the
// lane takes the scalar call itself; so do NaN inputs, which make both products NaN (an
// infinite input is clamped to 20 like every large one, and gives 1 as the scalar call
// does). The sign goes back on at the end (tanh is odd, rounding to nearest symmetric;
// tanh(-0) = -0).

// Without AVX (the portable build) GCC notes that these vectors would be passed differently
// from code built with it; the functions are internal to this file, so nothing depends on it.
// (GCC reports it at the end of the file, so the note stays off from here on.)
#pragma GCC diagnostic ignored "-Wpsabi"

using D8 = double __attribute__((vector_size(64)));
using U8 = std::uint64_t __attribute__((vector_size(64)));
using M8 = std::int32_t __attribute__((vector_size(32)));   // lane masks of float compares
using B8 = std::uint32_t __attribute__((vector_size(32)));

// Every function of this path is inlined into its caller, so that the wider copies below
// compile all of it for their instruction set.
#define GUARDED_INLINE [[gnu::always_inline]] inline

template <typename To, typename From>
GUARDED_INLINE To BitCast(From v) {
    static_assert(sizeof(To) == sizeof(From));
    To r;
    std::memcpy(&r, &v, sizeof r);
    return r;
}

constexpr double Ln2Hi = 0x1.62e42feep-1;              // 32 significant bits of ln 2
constexpr double Ln2Lo = 0x1.a39ef35793c76p-33;       // ln 2 - Ln2Hi
constexpr double SixteenByLn2 = 0x1.71547652b82fep+4;
constexpr double Shifter = 0x1.8p52;                  // adding it rounds to an integer
constexpr double GuardBelow = 1.0 - 0x1p-43;
constexpr double GuardAbove = 1.0 + 0x1p-43;
constexpr std::uint64_t OneBits = 0x3ff0000000000000u;

// T = 2^(j/16) and M = 2^(j/16) - 1 for j = 0..15, correctly rounded, each in two halves.
constexpr D8 PowLo = {0x1.0000000000000p+0, 0x1.0b5586cf9890fp+0, 0x1.172b83c7d517bp+0, 0x1.2387a6e756238p+0,
                      0x1.306fe0a31b715p+0, 0x1.3dea64c123422p+0, 0x1.4bfdad5362a27p+0, 0x1.5ab07dd485429p+0};
constexpr D8 PowHi = {0x1.6a09e667f3bcdp+0, 0x1.7a11473eb0187p+0, 0x1.8ace5422aa0dbp+0, 0x1.9c49182a3f090p+0,
                      0x1.ae89f995ad3adp+0, 0x1.c199bdd85529cp+0, 0x1.d5818dcfba487p+0, 0x1.ea4afa2a490dap+0};
constexpr D8 PowM1Lo = {0x0.0p+0,             0x1.6ab0d9f3121ecp-5, 0x1.72b83c7d517aep-4, 0x1.1c3d373ab11c3p-3,
                        0x1.837f0518db8a9p-3, 0x1.ef5326091a112p-3, 0x1.2ff6b54d8a89cp-2, 0x1.6ac1f752150a5p-2};
constexpr D8 PowM1Hi = {0x1.a827999fcef32p-2, 0x1.e8451cfac061bp-2, 0x1.159ca845541b7p-1, 0x1.389230547e120p-1,
                        0x1.5d13f32b5a75bp-1, 0x1.83337bb0aa538p-1, 0x1.ab031b9f7490ep-1, 0x1.d495f454921b3p-1};

// 1/n! (the double nearest to it).
constexpr double InvFact(int n) {
    double f = 1.0;
    for (int i = 2; i <= n; ++i) f *= i;   // exact for these small n
    return 1.0 / f;
}

// r[i] = (lo, hi)[j[i]] for j[i] < 16: one two-table permute with 512-bit vectors. GCC
// forms it (or its narrower equivalent) from its generic shuffle in every copy; clang has no
// variable shuffle of two vectors: the permute where the build has AVX-512, else the lanes
// one by one.
GUARDED_INLINE D8 Lookup16(D8 lo, D8 hi, U8 j) {
#if !defined(__clang__)
    return __builtin_shuffle(lo, hi, j);
#elif defined(__AVX512F__)
    return BitCast<D8>(_mm512_permutex2var_pd(BitCast<__m512d>(lo), BitCast<__m512i>(j), BitCast<__m512d>(hi)));
#else
    D8 r;
    for (int i = 0; i < 8; ++i) r[i] = j[i] < 8 ? lo[j[i]] : hi[j[i] - 8];
    return r;
#endif
}

// The exact float-to-double conversion and min(20, t) (NaN stays NaN), in one instruction
// each where the build has AVX-512 (GCC 12 splits the conversion in two halves). The
// all-lanes masked forms: the plain ones start from an undefined vector, which GCC 12 warns
// about.
GUARDED_INLINE D8 ToDouble(F8 x) {
#if defined(__AVX512F__)
    return BitCast<D8>(_mm512_maskz_cvtps_pd(0xff, BitCast<__m256>(x)));
#else
    return __builtin_convertvector(x, D8);
#endif
}

GUARDED_INLINE D8 Clamp20(D8 t) {
#if defined(__AVX512F__)
    return BitCast<D8>(_mm512_maskz_min_pd(0xff, _mm512_set1_pd(20.0), BitCast<__m512d>(t)));
#else
    return t > 20.0 ? D8{} + 20.0 : t;
#endif
}

// tanh of 8 floats; *fallback gets all ones in the lanes that must take the scalar call.
GUARDED_INLINE F8 GuardedTanh8(F8 xf, M8* fallback) {
    const B8 xb = BitCast<B8>(xf);
    const D8 t = BitCast<D8>(BitCast<U8>(ToDouble(xf)) & ~(std::uint64_t{1} << 63));
    const D8 y = Clamp20(t) * 2.0;
    const D8 z = y * SixteenByLn2 + Shifter;   // m in the low bits
    const D8 m = z - Shifter;
    const D8 r = (y - m * (Ln2Hi / 16)) - m * (Ln2Lo / 16);
    const U8 zb = BitCast<U8>(z);
    const U8 j = zb & 15;
    const D8 scale = BitCast<D8>(((zb >> 4) << 52) + OneBits);   // 2^k
    const D8 a0 = scale * Lookup16(PowM1Lo, PowM1Hi, j) + (scale - 1.0);
    const D8 b = scale * Lookup16(PowLo, PowHi, j);
    const D8 r2 = r * r;
    const D8 r4 = r2 * r2;
    const D8 q = ((InvFact(2) + InvFact(3) * r) + (InvFact(4) + InvFact(5) * r) * r2) +
                 (InvFact(6) + InvFact(7) * r) * r4;
    const D8 p = r + r2 * q;
    const D8 e = a0 + b * p;
    const D8 a = e / (e + 2.0);
    const F8 low = __builtin_convertvector(a * GuardBelow, F8);
    const F8 high = __builtin_convertvector(a * GuardAbove, F8);
    *fallback = low != high;
    return BitCast<F8>(BitCast<B8>(high) | (xb & 0x80000000u));
}

GUARDED_INLINE bool Any(M8 m) {
    std::uint32_t any = 0;
    for (int i = 0; i < 8; ++i) any |= m[i];
    return any != 0;
}

// Lanes from..7 of the block whose inputs are x and results out[0..8): those the guard hands
// over get the scalar call; returns their number.
GUARDED_INLINE std::size_t PatchBlock(F8 x, float* out, std::size_t from) {
    M8 fallback;
    GuardedTanh8(x, &fallback);
    std::size_t count = 0;
    for (std::size_t t = from; t < 8; ++t)
        if (fallback[t] != 0) {
            out[t] = ScalarTanh(x[t]);
            ++count;
        }
    return count;
}

// Blocks of 8 values, checked for hand-overs once per chunk of ChunkBlocks blocks (the rare
// patch recomputes the chunk's guard from its inputs, kept for that: in may equal out). A
// length that is not a multiple of 8 ends with a block overlapping the one before it, loaded
// before anything is stored; the lanes written twice get the same value both times.
constexpr std::size_t ChunkBlocks = 8;

template <bool Count>
GUARDED_INLINE std::size_t GuardedRun(const float* in, float* out, std::size_t n) {
    std::size_t fallbacks = 0;
    M8 fallback;
    if (n < 8) {
        F8 x{};
        for (std::size_t t = 0; t < n; ++t) x[t] = in[t];
        const F8 f = GuardedTanh8(x, &fallback);
        for (std::size_t t = 0; t < n; ++t) out[t] = f[t];
        if (Any(fallback))
            for (std::size_t t = 0; t < n; ++t)
                if (fallback[t] != 0) {
                    out[t] = ScalarTanh(x[t]);
                    ++fallbacks;
                }
        return Count ? fallbacks : 0;
    }
    F8 last;
    std::memcpy(&last, in + n - 8, sizeof last);
    const std::size_t blocks = (n - 1) / 8;   // whole blocks before the last one
    F8 x[ChunkBlocks];
    for (std::size_t b0 = 0;; b0 += ChunkBlocks) {
        const std::size_t nb = blocks - b0 < ChunkBlocks ? blocks - b0 : ChunkBlocks;
        const bool final = b0 + nb == blocks;
        M8 any{};
        // Two blocks at a time: their long chains of dependent operations interleave.
        std::size_t b = 0;
        for (; b + 2 <= nb; b += 2) {
            std::memcpy(&x[b], in + 8 * (b0 + b), sizeof x[b]);
            std::memcpy(&x[b + 1], in + 8 * (b0 + b + 1), sizeof x[b + 1]);
            M8 next;
            const F8 f = GuardedTanh8(x[b], &fallback);
            const F8 g = GuardedTanh8(x[b + 1], &next);
            std::memcpy(out + 8 * (b0 + b), &f, sizeof f);
            std::memcpy(out + 8 * (b0 + b + 1), &g, sizeof g);
            any |= fallback | next;
        }
        if (b < nb) {
            std::memcpy(&x[b], in + 8 * (b0 + b), sizeof x[b]);
            const F8 f = GuardedTanh8(x[b], &fallback);
            std::memcpy(out + 8 * (b0 + b), &f, sizeof f);
            any |= fallback;
        }
        if (final) {
            const F8 f = GuardedTanh8(last, &fallback);
            std::memcpy(out + n - 8, &f, sizeof f);
            any |= fallback;
        }
        if (Any(any)) [[unlikely]] {
            for (std::size_t b = 0; b < nb; ++b) fallbacks += PatchBlock(x[b], out + 8 * (b0 + b), 0);
            if (final) fallbacks += PatchBlock(last, out + n - 8, 8 * blocks + 8 - n);
        }
        if (final) break;
    }
    return Count ? fallbacks : 0;
}

// A build for a generic processor (ZARVIK_PORTABLE) also gets copies for 512-bit and 256-bit
// vectors, chosen at run time. They run the same operations on the same values, so they
// compute the same a and hand over the same lanes.
#if !defined(__AVX512F__)
FOR_AVX512 std::size_t GuardedRunAvx512(const float* in, float* out, std::size_t n, bool count) {
    return count ? GuardedRun<true>(in, out, n) : GuardedRun<false>(in, out, n);
}
#endif
#if !defined(__AVX2__)
FOR_AVX2 std::size_t GuardedRunAvx2(const float* in, float* out, std::size_t n, bool count) {
    return count ? GuardedRun<true>(in, out, n) : GuardedRun<false>(in, out, n);
}
#endif

std::size_t GuardedRunWidest(const float* in, float* out, std::size_t n, bool count) {
#if !defined(__AVX512F__)
    if (__builtin_cpu_supports("avx512f")) return GuardedRunAvx512(in, out, n, count);
#endif
#if !defined(__AVX2__)
    if (__builtin_cpu_supports("avx2")) return GuardedRunAvx2(in, out, n, count);
#endif
    return count ? GuardedRun<true>(in, out, n) : GuardedRun<false>(in, out, n);
}

std::uint32_t Bits(float x) {
    std::uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

float FromBits(std::uint32_t u) {
    float x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

bool Passes(TanhPath path) {
    std::vector<float> values(1 << 17);
    values.resize(TanhCheckValues(values.data(), values.size()));
    return TanhDifferences(path, values.data(), values.size(), nullptr) == 0;
}

TanhPath CheckedChoice() {
    static const TanhPath choice = [] {
        __builtin_cpu_init();   // GuardedRunWidest asks too, maybe before main
        if (Passes(TanhPath::Guarded)) return TanhPath::Guarded;
        if (TanhPathAvailable(TanhPath::Lanes8) && Passes(TanhPath::Lanes8)) return TanhPath::Lanes8;
        if (TanhPathAvailable(TanhPath::Lanes4) && Passes(TanhPath::Lanes4)) return TanhPath::Lanes4;
        return TanhPath::Scalar;
    }();
    return choice;
}

// -1: no forced path.
std::atomic<int> Forced{-1};

}  // namespace

bool TanhPathAvailable(TanhPath path) {
    __builtin_cpu_init();   // may run before main, from a static initialiser
    switch (path) {
        case TanhPath::Scalar:
        case TanhPath::Guarded: return true;
        case TanhPath::Lanes4: return __builtin_cpu_supports("avx2") != 0;
        case TanhPath::Lanes8: return __builtin_cpu_supports("avx512f") != 0;
    }
    return false;
}

void TanhWith(TanhPath path, const float* in, float* out, std::size_t n) {
    switch (path) {
        case TanhPath::Guarded: GuardedRunWidest(in, out, n, false); return;
        case TanhPath::Lanes8: Run8(in, out, n); return;
        case TanhPath::Lanes4: Run4(in, out, n); return;
        case TanhPath::Scalar: break;
    }
    ScalarRun(in, out, n);
}

std::size_t TanhDifferences(TanhPath path, const float* in, std::size_t n, float* firstDifference) {
    constexpr std::size_t Chunk = 4096;
    float fast[Chunk];
    std::size_t differences = 0;
    for (std::size_t i = 0; i < n; i += Chunk) {
        const std::size_t m = n - i < Chunk ? n - i : Chunk;
        TanhWith(path, in + i, fast, m);
        for (std::size_t t = 0; t < m; ++t)
            if (Bits(fast[t]) != Bits(ScalarTanh(in[i + t]))) {
                if (differences == 0 && firstDifference != nullptr) *firstDifference = in[i + t];
                ++differences;
            }
    }
    return differences;
}

std::size_t TanhGuardFallbacks(const float* in, std::size_t n) {
    constexpr std::size_t Chunk = 4096;
    float out[Chunk];
    std::size_t fallbacks = 0;
    for (std::size_t i = 0; i < n; i += Chunk)
        fallbacks += GuardedRunWidest(in + i, out, n - i < Chunk ? n - i : Chunk, true);
    return fallbacks;
}

std::size_t TanhCheckValues(float* out, std::size_t capacity) {
    std::size_t n = 0;
    auto add = [&](float x) {
        if (n < capacity) out[n++] = x;
        if (n < capacity) out[n++] = -x;
    };
    // Edges: zeros, subnormals, the smallest normals, where tanh(x) rounds to x, where it
    // reaches 1, the largest finite value, infinity, NaN.
    add(0.0f);
    add(FromBits(1));
    add(FromBits(0x007fffffu));
    add(FromBits(0x00800000u));
    add(1e-20f);
    add(1e-8f);
    add(3e-4f);
    add(8.5f);
    add(9.0f);
    add(9.01f);
    add(9.1f);
    add(20.0f);
    add(1e10f);
    add(FromBits(0x7f7fffffu));
    add(FromBits(0x7f800000u));
    add(FromBits(0x7fc00000u));
    // Every float between 2^-8 and 16 in steps of 1/4096 of its binade: where tanh bends.
    for (std::uint32_t e = 119; e < 131 && n < capacity; ++e)
        for (std::uint32_t m = 0; m < (1u << 23) && n < capacity; m += 1u << 11) add(FromBits((e << 23) | m));
    // Fixed pseudo-random floats: half of them anywhere, half with |x| < 32.
    std::uint32_t state = 0x2545f491u;
    while (n < capacity) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const float any = FromBits(state);
        add(any);
        add(static_cast<float>(static_cast<double>(state) * (64.0 / 4294967296.0) - 32.0));
    }
    return n;
}

TanhPath ActiveTanhPath() {
    const int forced = Forced.load(std::memory_order_relaxed);
    if (forced >= 0) return static_cast<TanhPath>(forced);
    return CheckedChoice();
}

bool ForceTanhPath(TanhPath path) {
    if (!TanhPathAvailable(path)) return false;
    Forced.store(static_cast<int>(path), std::memory_order_relaxed);
    return true;
}

void ResetTanhPath() { Forced.store(-1, std::memory_order_relaxed); }

void TanhLayer(float* v, int n) {
    if (n <= 0) return;
    TanhWith(ActiveTanhPath(), v, v, static_cast<std::size_t>(n));
}
