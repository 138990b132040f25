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

#pragma GCC push_options
#pragma GCC target("avx512f")
extern "C" __m512d _ZGVeN8v_tanh(__m512d);

inline F8 Tanh8(F8 x) { return __builtin_convertvector(_ZGVeN8v_tanh(__builtin_convertvector(x, __m512d)), F8); }

void Run8(const float* in, float* out, std::size_t n) {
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
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2")
extern "C" __m256d _ZGVdN4v_tanh(__m256d);

inline F4 Tanh4(F4 x) { return __builtin_convertvector(_ZGVdN4v_tanh(__builtin_convertvector(x, __m256d)), F4); }

void Run4(const float* in, float* out, std::size_t n) {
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
#pragma GCC pop_options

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
        case TanhPath::Scalar: return true;
        case TanhPath::Lanes4: return __builtin_cpu_supports("avx2") != 0;
        case TanhPath::Lanes8: return __builtin_cpu_supports("avx512f") != 0;
    }
    return false;
}

void TanhWith(TanhPath path, const float* in, float* out, std::size_t n) {
    switch (path) {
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
