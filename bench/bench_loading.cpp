// Loading the ORL database, and what follows it when the cosine transform is the input.
//
//   BM_LoadDatabase/scale:S  CFaceDB::LoadDatabase alone at scale index S (0 = "1" .. 3 = "1/8"),
//                            with a status hook set, as the workbench always sets one.
//   BM_Scale1ThenCosine      a fresh Workbench per iteration (not timed) opens ORL at scale "1"
//                            (OpenFaceDatabase: loading, the default raw input, the split), then
//                            the input type becomes "cosine transform" and the input is computed,
//                            as `zarvik-cli experiment --scale 1 --input "cosine transform"` does.
//
// Counters: seconds of thread CPU time per phase (load_scale1_s, cosine_input_s, or load_s) and
// the heap allocations made in it (load_scale1_allocations, cosine_input_allocations,
// allocations). Every allocation counts, whoever makes it (operator new, stdio buffers,
// directory streams): this program replaces the C allocation functions with counting ones that
// hand on to the C library's own.
// Without the ORL database the benchmarks are skipped.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "facedb/face_db.h"
#include "features/network_input.h"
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
}  // namespace

#if ZARVIK_COUNT_ALLOCATIONS
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {
void CountOne() { Allocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

extern "C" {
void* malloc(std::size_t n) {
    CountOne();
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) {
    CountOne();
    return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) {
    CountOne();
    return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    CountOne();
    return __libc_memalign(alignment, n);
}
void* memalign(std::size_t alignment, std::size_t n) {
    CountOne();
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    CountOne();
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr) return ENOMEM;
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
        benchmark::DoNotOptimize(wb->CosineData.Vectors[0][0]);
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

BENCHMARK(BM_LoadDatabase)->ArgName("scale")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scale1ThenCosine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
