// Loading the ORL database, and what follows it when the cosine transform is the input.
//
//   BM_LoadDatabase/scale:S  CFaceDB::LoadDatabase alone at scale index S (0 = "1" .. 3 = "1/8"),
//                            with a status hook set, as the workbench always sets one.
//   BM_Scale1ThenCosine      a fresh Workbench per iteration (not timed) opens ORL at scale "1"
//                            (OpenFaceDatabase: loading, the default raw input, the split), then
//                            the input type becomes "cosine transform" and the input is computed,
//                            as `zarvik-cli experiment --scale 1 --input "cosine transform"` does.
//
//   BM_Scale1Input/type:T    ORL open at scale "1", then input type T computed: the memory
//                            the input takes for the values it holds.
//   BM_Scale1Switch/from:F/to:T  the same for a switch between two types: what a researcher
//                            trying the types one after another waits for.
//
// Counters: seconds of thread CPU time per phase (load_scale1_s, cosine_input_s, input_s, or
// load_s) and the heap allocations made in it (load_scale1_allocations, cosine_input_allocations,
// allocations). For an input type: values (image count x vector length), and the heap bytes
// the computation held above what was held before it, at their peak and when it ended, per
// value (peak_bytes_per_value, kept_bytes_per_value); peak_over_value_bytes is the peak over the
// 4 bytes each value holds. Every allocation counts, whoever makes it (operator new, stdio
// buffers, directory streams): this program replaces the C allocation functions with counting
// ones that hand on to the C library's own.
// Without the ORL database the benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include <malloc.h>

#include "facedb/face_db.h"
#include "features/network_input.h"
#include "features/spectral_transforms.h"
#include "bench/bench_support.h"
#include "workbench/workbench.h"

// ---- Counting allocator ---------------------------------------------------------------------
// glibc's own entry points; operator new and the rest of the C and C++ libraries reach
// malloc through the dynamic linker, so the definitions below see every allocation. A
// sanitizer brings its own allocator: there nothing is replaced and the counts read -1.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZARVIK_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZARVIK_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef ZARVIK_COUNT_ALLOCATIONS
#define ZARVIK_COUNT_ALLOCATIONS 1
#endif

namespace {
std::atomic<long> Allocations{ZARVIK_COUNT_ALLOCATIONS ? 0 : -1};
// Bytes the heap hands out and has not taken back (malloc_usable_size of each block), and the
// most of them held at once since PeakHeld was last reset.
std::atomic<long long> Held{0};
std::atomic<long long> PeakHeld{0};
}  // namespace

#if ZARVIK_COUNT_ALLOCATIONS
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
void CountOne() { Allocations.fetch_add(1, std::memory_order_relaxed); }
void Take(void* p) {
    if (p == nullptr) return;
    const long long now = Held.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                          static_cast<long long>(malloc_usable_size(p));
    long long peak = PeakHeld.load();
    while (now > peak && !PeakHeld.compare_exchange_weak(peak, now)) {
    }
}
void Give(void* p) {
    if (p != nullptr) Held.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}
}  // namespace

extern "C" {
void* malloc(std::size_t n) {
    CountOne();
    void* p = __libc_malloc(n);
    Take(p);
    return p;
}
void* calloc(std::size_t count, std::size_t n) {
    CountOne();
    void* p = __libc_calloc(count, n);
    Take(p);
    return p;
}
void* realloc(void* old, std::size_t n) {
    CountOne();
    // The old block is counted out first: realloc may move it, and the peak then holds both
    // for a moment, which the count misses by at most the old size.
    Give(old);
    void* p = __libc_realloc(old, n);
    if (p == nullptr && n != 0) Take(old);   // failed: the old block stays
    Take(p);
    return p;
}
void free(void* p) {
    Give(p);
    __libc_free(p);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    CountOne();
    void* p = __libc_memalign(alignment, n);
    Take(p);
    return p;
}
void* memalign(std::size_t alignment, std::size_t n) {
    CountOne();
    void* p = __libc_memalign(alignment, n);
    Take(p);
    return p;
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    CountOne();
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr) return ENOMEM;
    Take(p);
    *out = p;
    return 0;
}
}
#endif

// Allocations made while f runs (-1 where they are not counted).
template <typename F>
long AllocationsIn(F&& f) {
    const long before = Allocations.load();
    f();
    return ZARVIK_COUNT_ALLOCATIONS ? Allocations.load() - before : -1;
}

// Heap bytes while f runs, above what was held when it started: the most at once, and what
// it left held. Both -1 where they are not counted.
struct HeapUse {
    long long Peak = -1;
    long long Kept = -1;
};
template <typename F>
HeapUse HeapIn(F&& f) {
    const long long before = Held.load();
    PeakHeld.store(before);
    f();
    if (!ZARVIK_COUNT_ALLOCATIONS) return {};
    return {PeakHeld.load() - before, Held.load() - before};
}

namespace {

bool HaveOrl(benchmark::State& state) {
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::path(ZARVIK_ORL_DIR) / "s1", ec)) return true;
    state.SkipWithError("ORL database not found");
    return false;
}

void BM_LoadDatabase(benchmark::State& state) {
    if (!HaveOrl(state)) return;
    auto raw = std::make_unique<CClassSet<unsigned char>>();
    auto db = std::make_unique<CFaceDB>(raw.get());
    db->ImageType = KindOrlFaces;
    db->ScaleShift = static_cast<int>(state.range(0));
    std::size_t statusLength = 0;
    db->StatusHook = [&](const std::string& text) { statusLength += text.size(); };
    long allocations = 0;
    double load = 0;
    for (auto _ : state) {
        const double t0 = CpuNow();
        allocations += AllocationsIn([&] { db->LoadDatabase(ZARVIK_ORL_DIR); });
        load += CpuNow() - t0;
        benchmark::DoNotOptimize(raw->Vectors[0][0][0]);
    }
    if (db->ImageCount != 400) state.SkipWithError("ORL did not load 400 images");
    const double n = static_cast<double>(state.iterations());
    state.counters["load_s"] = load / n;
    state.counters["allocations"] = static_cast<double>(allocations) / n;
    state.counters["images"] = db->ImageCount;
    benchmark::DoNotOptimize(statusLength);
}

void BM_Scale1ThenCosine(benchmark::State& state) {
    if (!HaveOrl(state)) return;
    double load = 0, cosine = 0;
    long loadAllocations = 0, cosineAllocations = 0;
    int images = 0;
    bool computed = true;
    for (auto _ : state) {
        state.PauseTiming();
        QuietHost host;
        auto wb = std::make_unique<Workbench>(host);
        wb->Ctl.SRand.assign(1, '1');
        wb->SRandChange();
        state.ResumeTiming();

        double t0 = CpuNow();
        loadAllocations += AllocationsIn([&] { wb->OpenFaceDatabase(KindOrlFaces, 0, ZARVIK_ORL_DIR); });
        load += CpuNow() - t0;

        t0 = CpuNow();
        cosineAllocations += AllocationsIn([&] {
            wb->Ctl.InputType = InputCosineTransform;
            computed = wb->InputTypeChange() && computed;
        });
        cosine += CpuNow() - t0;

        images = wb->FaceDB.ImageCount;
        benchmark::DoNotOptimize(wb->TransformInput.Vectors[0][0]);
        state.PauseTiming();
        wb.reset();
        state.ResumeTiming();
    }
    if (images != 400 || !computed) state.SkipWithError("ORL at scale 1 with the cosine input did not compute");
    const double n = static_cast<double>(state.iterations());
    state.counters["load_scale1_s"] = load / n;
    state.counters["load_scale1_allocations"] = static_cast<double>(loadAllocations) / n;
    state.counters["cosine_input_s"] = cosine / n;
    state.counters["cosine_input_allocations"] = static_cast<double>(cosineAllocations) / n;
}

// A workbench with ORL open at scale "1" (its raw input computed), made outside the timing.
std::unique_ptr<Workbench> OpenScale1(QuietHost& host) {
    auto wb = std::make_unique<Workbench>(host);
    wb->Ctl.SRand.assign(1, '1');
    wb->SRandChange();
    wb->OpenFaceDatabase(KindOrlFaces, 0, ZARVIK_ORL_DIR);
    return wb;
}

// The transform kernels keep their tables and working arrays per thread, made on first use and
// kept for the life of the thread (one thread computes every input): they are made before
// anything is measured, so that each figure is the input's own.
void MakeTransformTables() {
    static const bool made = [] {
        const unsigned char pixel = 0;
        float values[4];
        return FourierTransform2D(1, 1, &pixel, values, values + 1, values + 2, values + 3);
    }();
    benchmark::DoNotOptimize(made);
}

// Computes input type `type` in wb and returns the number of values the input vectors hold
// (0 when it did not compute).
double ComputeType(Workbench& wb, int type) {
    wb.Ctl.InputType = type;
    if (!wb.InputTypeChange()) return 0;
    const CClassSet<float>* set = wb.ChosenInput();
    return static_cast<double>(wb.FaceDB.ImageCount) * static_cast<double>(set->VectorLength);
}

// What one switch of the input type costs: processor time and heap bytes above what was held
// before it, as bytes per value of the input computed.
struct SwitchFigures {
    double Seconds = 0;
    long long Peak = 0, Kept = 0;
    double Values = 0;
    bool Computed = true;

    void Measure(Workbench& wb, int type) {
        double values = 0;
        const double t0 = CpuNow();
        const HeapUse use = HeapIn([&] { values = ComputeType(wb, type); });
        Seconds += CpuNow() - t0;
        Peak = std::max(Peak, use.Peak);
        Kept = std::max(Kept, use.Kept);
        Values = values;
        Computed = Computed && values > 0;
    }
    void Report(benchmark::State& state) const {
        const double n = static_cast<double>(state.iterations());
        state.counters["input_s"] = Seconds / n;
        state.counters["values"] = Values;
        if (Values <= 0) return;
        state.counters["peak_bytes_per_value"] = static_cast<double>(Peak) / Values;
        state.counters["kept_bytes_per_value"] = static_cast<double>(Kept) / Values;
        // The goal: at most 2, twice the 4 bytes each value holds.
        state.counters["peak_over_value_bytes"] = static_cast<double>(Peak) / (4.0 * Values);
    }
};

// Every iteration opens ORL at scale "1" afresh (not measured), computes type `from` when it
// is not -1 (not measured either), then measures the computation of type `to`.
void MeasureSwitches(benchmark::State& state, int from, int to) {
    if (!HaveOrl(state)) return;
    MakeTransformTables();
    SwitchFigures figures;
    for (auto _ : state) {
        state.PauseTiming();
        QuietHost host;
        auto wb = OpenScale1(host);
        const bool first = from < 0 || ComputeType(*wb, from) > 0;
        state.ResumeTiming();
        figures.Measure(*wb, to);
        figures.Computed = figures.Computed && first;
        state.PauseTiming();
        wb.reset();
        state.ResumeTiming();
    }
    if (!figures.Computed) state.SkipWithError("the input types did not compute on ORL at scale 1");
    figures.Report(state);
}

// BM_Scale1Input/type:T  ORL open at scale "1" with the raw input, then input type T computed
// (as choosing it in the window does): its processor time, and the heap bytes the computation
// held at its peak and kept, per input value.
void BM_Scale1Input(benchmark::State& state) { MeasureSwitches(state, -1, static_cast<int>(state.range(0))); }

// BM_Scale1Switch/from:F/to:T  the same for a switch from type F (computed first, not
// measured) to type T: what a researcher trying the input types one after another waits for.
void BM_Scale1Switch(benchmark::State& state) {
    MeasureSwitches(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

BENCHMARK(BM_LoadDatabase)->ArgName("scale")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scale1ThenCosine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scale1Input)
    ->ArgName("type")
    ->Arg(InputRawImage)
    ->Arg(InputFourierSpectrumPhase)
    ->Arg(InputFourierSpectrum)
    ->Arg(InputFourierPhase)
    ->Arg(InputCosineTransform)
    ->Arg(InputCosinePart)
    ->Arg(InputCosinePartNormalized)
    ->Arg(InputCosineBlockPart)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scale1Switch)
    ->ArgNames({"from", "to"})
    ->Args({InputFourierSpectrum, InputFourierPhase})
    ->Args({InputFourierPhase, InputFourierSpectrumPhase})
    ->Args({InputFourierSpectrumPhase, InputFourierSpectrum})
    ->Args({InputCosineTransform, InputCosinePart})
    ->Args({InputCosinePart, InputCosineTransform})
    ->Args({InputFourierSpectrum, InputCosineTransform})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
