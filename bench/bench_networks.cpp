// Training speed of the classifier with the start-up settings: ORL at scale "1/4" (644
// inputs), raw input (p - 128) / 1280, 5 training images per person, 644-30-40, 100 learning
// loops, adaptive constant step. Three ways in one run:
//   ours       CMLP1::Learn with the lane-parallel kernels;
//   reference  the scalar network written straight from the formulas (nn/mlp_reference.h),
//              same start weights and same random draws, so its weights must end up equal
//              to ours bit for bit;
//   fann       FANN with the same topology (plus its bias neurons), tanh units,
//              incremental training, 100 epochs over the same 200 images.
// Reports connection updates per second (connections x images x loops / seconds of thread
// CPU time, best of the iterations) and ends
// with "gcups G", "speedup_vs_reference X" and "speedup_vs_fann Y". Then the same comparison
// with the reference for NPCA 644-20-644 and for the classifier on raw input at scale "1"
// (10304-30-40), each line prefixed "npca" or "scale1"; at scale "1" also the same training on
// two threads (the first layer split between them) against one, in wall-clock time, best of
// the repetitions: "scale1 threads_speedup X" and whether the weights agree bit for bit.
// Without the ORL database the images are generated (same sizes, fixed seed).
//
// Beside the speedups, the fraction of this processor's own ceiling that the training
// reaches (vector_bound.h: the probe does a sweep's loads, multiplies and adds on a block of
// the matrix's size as fast as the core allows, no operation waiting for another, nothing
// stored): "layer1_fraction_of_bound" for the first layer's sweep of 644-30-40 (timed alone,
// as the training runs it, over the training images), "step_fraction_of_bound" for a whole
// training step (the ceilings of its sweeps added up, against the step's mean time in a
// training), "npca step_fraction_of_bound" for 644-20-644; and the same against the
// multiplies and adds alone at the core's peak ("..._fraction_of_arithmetic"). A figure
// near 1 says the core, not the kernel, sets the pace. These figures are counted in cycles
// of the core's clock read beside every timing, and the timings and the probes are taken in
// turns: on a shared machine a busy spell or a change of clock moves both alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <floatfann.h>

#include "facedb/face_db.h"
#include "facedb/random.h"
#include "nn/mlp1.h"
#include "nn/mlp_reference.h"
#include "nn/npca.h"
#include "nn/sweep.h"
#include "vector_bound.h"

namespace {

constexpr int Loops = 100;
constexpr int TrainingPerClass = 5;

struct Setup {
    CClassSet<unsigned char> Raw;
    CFaceDB Db{&Raw};
    CClassSet<float> Inputs;
    std::unique_ptr<CMLP1> Net = std::make_unique<CMLP1>();
    std::vector<float> StartWeights;   // row by row, as Init drew them
    std::uint64_t StartState = 0;      // random state right after Init
    int TrainingImages = 0;
    bool Orl = false;
};

// The database at the given scale shift (2: "1/4", 0: "1"), its raw input vectors and the
// classifier with 30 hidden neurons, initialised from seed 1.
std::unique_ptr<Setup> MakeSetup(int shift) {
        auto s = std::make_unique<Setup>();
        CFaceDB& db = s->Db;
        db.ImageType = KindOrlFaces;
        db.ScaleShift = shift;
        std::error_code ec;
        if (std::filesystem::is_directory(ZARVIK_ORL_DIR, ec)) db.LoadDatabase(ZARVIK_ORL_DIR);
        const int width = 92 >> shift, height = 112 >> shift;
        s->Orl = db.ClassCount == 40 && db.SampleSize == width * height;
        if (!s->Orl) {
            // Generated stand-in: 40 persons x 10 images of the same size.
            db.SetShape(std::vector<int>(40, 10));
            db.Width = width;
            db.Height = height;
            db.SampleSize = width * height;
            for (int c = 0; c < 40; ++c) {
                std::snprintf(db.Classes[c].Name, ClassNameSize, "s%d", c + 1);
            }
            s->Raw.AllocateForDatabase(db, db.SampleSize);
            std::mt19937 gen(7);
            for (int c = 0; c < 40; ++c)
                for (int i = 0; i < 10; ++i)
                    for (int p = 0; p < db.SampleSize; ++p) s->Raw.Vectors[c][i][p] = static_cast<unsigned char>(gen() & 255);
        }
        // "100/50": the first 5 images of every person (in load order) are training images.
        for (int c = 0; c < db.ClassCount; ++c) {
            db.Classes[c].Authorized = 1;
            for (int i = 0; i < db.Classes[c].SampleCount; ++i) {
                db.Classes[c].Samples[i].Training = i < TrainingPerClass ? 1 : 0;
                s->TrainingImages += i < TrainingPerClass ? 1 : 0;
            }
        }
        // Raw input vectors: (p - 128) / Input Scale, the panel's default for the scale
        // (6400, 2560, 1280, 640 for "1" .. "1/8").
        const float inputScale = shift == 0 ? 6400.0f : shift == 1 ? 2560.0f : shift == 2 ? 1280.0f : 640.0f;
        s->Inputs.AllocateForDatabase(db, db.SampleSize);
        for (int c = 0; c < db.ClassCount; ++c)
            for (int i = 0; i < db.Classes[c].SampleCount; ++i)
                for (int p = 0; p < db.SampleSize; ++p)
                    s->Inputs.Vectors[c][i][p] = (static_cast<float>(s->Raw.Vectors[c][i][p]) - 128.0f) / inputScale;
        TheFaceDB = &db;

        CMLP1& net = *s->Net;
        net.Inputs = &s->Inputs;
        net.LayerCount = 3;
        net.PendingSizes[1] = 30;
        SeedRandom(1);
        net.Init();
        s->StartState = RandomState();
        for (int j = 0; j < net.Sizes[1]; ++j)
            s->StartWeights.insert(s->StartWeights.end(), net.Weights[1][j], net.Weights[1][j] + net.Sizes[0]);
        for (int j = 0; j < net.Sizes[2]; ++j)
            s->StartWeights.insert(s->StartWeights.end(), net.Weights[2][j], net.Weights[2][j] + net.Sizes[1]);
        return s;
}

Setup& TheSetup() {
    static std::unique_ptr<Setup> setup = MakeSetup(2);
    return *setup;
}

// Puts the network back where Init left it: weights, training order, random state.
void Restart(Setup& s) {
    CMLP1& net = *s.Net;
    const float* w = s.StartWeights.data();
    for (int l = 1; l <= 2; ++l)
        for (int j = 0; j < net.Sizes[l]; ++j, w += net.Sizes[l - 1])
            std::memcpy(net.Weights[l][j], w, sizeof(float) * static_cast<std::size_t>(net.Sizes[l - 1]));
    net.WeightsChanged();
    s.Db.ResetTrainingOrder();
    SetRandomState(s.StartState);
}

struct Result {
    double Seconds = std::numeric_limits<double>::infinity();   // best full run
    double Connections = 0;
};
Result Ours, Reference, Fann;
std::unique_ptr<ReferenceMLP> ReferenceAfter;
float FannMse = 0.0f;
float OursError = 0.0f;   // our mean training error after learning   // FANN's mean squared error over the outputs in its last epoch
std::vector<float> OursAfter;

// Thread CPU time: the ratios stay meaningful on a machine shared with other work.
double Now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double Cups(const Result& r, int images) { return r.Connections * images * Loops / r.Seconds; }

void SetCounters(benchmark::State& state, const Result& r, int images) {
    state.counters["CUPS"] = benchmark::Counter(r.Connections * images * Loops,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Ours(benchmark::State& state) {
    Setup& s = TheSetup();
    Ours.Connections = static_cast<double>(s.Net->ConnectionCount());
    for (auto _ : state) {
        state.PauseTiming();
        Restart(s);
        state.ResumeTiming();
        const double start = Now();
        s.Net->Learn(Loops);
        Ours.Seconds = std::min(Ours.Seconds, Now() - start);
    }
    OursAfter.clear();
    for (int l = 1; l <= 2; ++l)
        for (int j = 0; j < s.Net->Sizes[l]; ++j)
            OursAfter.insert(OursAfter.end(), s.Net->Weights[l][j], s.Net->Weights[l][j] + s.Net->Sizes[l - 1]);
    OursError = s.Net->MeanError(1);
    SetCounters(state, Ours, s.TrainingImages);
}

void BM_Reference(benchmark::State& state) {
    Setup& s = TheSetup();
    auto ref = std::make_unique<ReferenceMLP>();
    for (auto _ : state) {
        state.PauseTiming();
        Restart(s);
        ref->CopyFrom(*s.Net);
        state.ResumeTiming();
        const double start = Now();
        ReferenceLearnClassifier(*ref, s.Inputs, s.Db, Loops, s.Net->StepFrom, s.Net->StepTo, s.Net->UseMirrorImages,
                                 s.Net->UseNegativeClasses);
        Reference.Seconds =
            std::min(Reference.Seconds, Now() - start);
    }
    Reference.Connections = static_cast<double>(s.Net->ConnectionCount());
    ReferenceAfter = std::move(ref);
    SetCounters(state, Reference, s.TrainingImages);
}

void BM_Fann(benchmark::State& state) {
    Setup& s = TheSetup();
    const CMLP1& net = *s.Net;
    const int inputs = net.Sizes[0], hidden = net.Sizes[1], outputs = net.Sizes[2];
    fann_train_data* data = fann_create_train(static_cast<unsigned>(s.TrainingImages), static_cast<unsigned>(inputs),
                                              static_cast<unsigned>(outputs));
    int row = 0;
    for (int c = 0; c < s.Db.ClassCount; ++c)
        for (int i = 0; i < s.Db.Classes[c].SampleCount; ++i) {
            if (!s.Db.Classes[c].Samples[i].Training) continue;
            std::memcpy(data->input[row], s.Inputs.Vectors[c][i], sizeof(float) * static_cast<std::size_t>(inputs));
            for (int o = 0; o < outputs; ++o) data->output[row][o] = o == c ? 1.0f : -1.0f;
            ++row;
        }
    for (auto _ : state) {
        state.PauseTiming();
        fann* ann = fann_create_standard(3, static_cast<unsigned>(inputs), static_cast<unsigned>(hidden),
                                         static_cast<unsigned>(outputs));
        // FANN's symmetric sigmoid is tanh(steepness * x): steepness 1 gives tanh.
        fann_set_activation_function_hidden(ann, FANN_SIGMOID_SYMMETRIC);
        fann_set_activation_function_output(ann, FANN_SIGMOID_SYMMETRIC);
        fann_set_activation_steepness_hidden(ann, 1.0f);
        fann_set_activation_steepness_output(ann, 1.0f);
        fann_set_training_algorithm(ann, FANN_TRAIN_INCREMENTAL);
        fann_set_learning_rate(ann, 0.1f);
        fann_randomize_weights(ann, -0.01f, 0.01f);
        state.ResumeTiming();
        const double start = Now();
        for (int epoch = 0; epoch < Loops; ++epoch) FannMse = fann_train_epoch(ann, data);
        Fann.Seconds = std::min(Fann.Seconds, Now() - start);
        Fann.Connections = static_cast<double>(fann_get_total_connections(ann));
        state.PauseTiming();
        fann_destroy(ann);
        state.ResumeTiming();
    }
    fann_destroy_train(data);
    SetCounters(state, Fann, s.TrainingImages);
}

BENCHMARK(BM_Ours)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fann)->Iterations(3)->Unit(benchmark::kMillisecond);

std::vector<float> RowsOf(const CMLP& net) {
    std::vector<float> all;
    for (int l = 1; l <= net.LastLayer; ++l)
        for (int j = 0; j < net.Sizes[l]; ++j) all.insert(all.end(), net.Weights[l][j], net.Weights[l][j] + net.Sizes[l - 1]);
    return all;
}

std::vector<float> RowsOf(const ReferenceMLP& net) {
    std::vector<float> all;
    for (int l = 1; l < net.LayerCount; ++l)
        for (int j = 0; j < net.Sizes[l]; ++j) all.insert(all.end(), net.W[l][j].begin(), net.W[l][j].end());
    return all;
}

double WallNow() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Seconds of one sweep of the first layer as the training runs it: its column copy (the
// inputs as lines, one lane per neuron), the pending update of the image before applied ahead
// of the sums of this one (held as the training holds it, where it does), over the training
// images in turn. The best of `runs` runs of 5 passes over the images.
double FirstLayerSweepSeconds(const Setup& s, int runs) {
    const CMLP1& net = *s.Net;
    const int lines = net.Sizes[0], neurons = net.Sizes[1], stride = PadLanes(neurons);
    AlignedFloats m(At(lines, stride), 0.0f), e(static_cast<std::size_t>(stride), 0.0f), e2(e), out(e);
    for (int j = 0; j < neurons; ++j) {
        for (int k = 0; k < lines; ++k) m[At(k, stride) + static_cast<std::size_t>(j)] = s.StartWeights[At(j, lines) + static_cast<std::size_t>(k)];
        e[static_cast<std::size_t>(j)] = 1e-6f * static_cast<float>(j + 1);
        e2[static_cast<std::size_t>(j)] = -e[static_cast<std::size_t>(j)];
    }
    std::vector<const float*> images;
    for (int c = 0; c < s.Db.ClassCount; ++c)
        for (int i = 0; i < s.Db.Classes[c].SampleCount; ++i)
            if (s.Db.Classes[c].Samples[i].Training) images.push_back(s.Inputs.Vectors[c][i]);
    const std::size_t n = images.size();
    const bool held = HeldUpdates(lines, stride);
    double best = std::numeric_limits<double>::infinity();
    for (int r = 0; r < runs; ++r) {
        const double start = Now();
        int sweeps = 0;
        for (int loop = 0; loop < 5; ++loop)
            for (std::size_t i = 0; i < n; ++i, ++sweeps) {
                SweepArgs g;
                g.M = m.data();
                g.Stride = stride;
                g.In = images[i];
                g.Count = lines;
                g.Out = out.data();
                g.E = e.data();
                g.Xp = images[(i + n - 1) % n];
                g.E2 = e2.data();
                g.Xq = images[(i + n - 2) % n];
                SweepNeurons(!held ? ApplyOne : sweeps % 2 == 0 ? ApplyHeld : ApplyTwo, g, 0, stride);
            }
        best = std::min(best, (Now() - start) / sweeps);
    }
    return best;
}

// The best of `rounds` turns of each of `timings` (seconds, turned into cycles of the clock
// read beside them) and of the probes of `sweeps`, taken in turn: a busy spell of the machine
// hurts them alike, and the best of each is what this core does when it is left alone.
std::vector<double> InTurns(vector_bound::Bound& bound, const std::vector<vector_bound::Sweep>& sweeps, int rounds,
                            const std::vector<std::function<double()>>& timings) {
    std::vector<double> best(timings.size(), std::numeric_limits<double>::infinity());
    for (int r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < timings.size(); ++i) best[i] = std::min(best[i], vector_bound::Cycles(timings[i]));
        bound.Refine(sweeps);
    }
    return best;
}

// The ceiling of a network's training step on this core and the fraction of it reached:
// `step` cycles per training step; with `layerOne` > 0 also the first layer's sweep alone.
bool PrintBound(vector_bound::Bound& bound, const char* prefix, const CMLP& net, double step, double layerOne = 0.0) {
    const std::vector<vector_bound::Sweep> sweeps = vector_bound::StepSweeps(net.Sizes, net.LastLayer + 1);
    const vector_bound::Ceiling all = bound.Of(sweeps);
    std::printf("%sbound: %zu sweeps a step, cycles: arithmetic %.0f, loads %.0f, both %.0f: ceiling %.0f; step %.0f\n",
                prefix, sweeps.size(), all.Arithmetic, all.Loads, all.Together, all.Limit, step);
    if (layerOne > 0.0) {
        const vector_bound::Sweep& first = sweeps.front();
        const vector_bound::Ceiling c = bound.Of(first);
        std::printf("%slayer1: %d lines x %d vectors (%d neurons) with an update, cycles: arithmetic %.0f, loads %.0f, "
                    "both %.0f: ceiling %.0f; sweep %.0f (%s)\n",
                    prefix, first.Lines, vector_bound::VectorsOf(first.Neurons), first.Neurons, c.Arithmetic, c.Loads,
                    c.Together, c.Limit, layerOne,
                    HeldUpdates(first.Lines, first.Stride) ? "updates held, stored every other step" : "stored every step");
        std::printf("%slayer1_fraction_of_bound %.2f\n", prefix, c.Limit / layerOne);
        std::printf("%slayer1_fraction_of_arithmetic %.2f\n", prefix, c.Arithmetic / layerOne);
    }
    std::printf("%sstep_fraction_of_bound %.2f\n", prefix, all.Limit / step);
    std::printf("%sstep_fraction_of_arithmetic %.2f\n", prefix, all.Arithmetic / step);
    return true;
}

// Ours (best of `repeats` runs) against one run of the reference from the same start, for
// a network other than the main one: prints its figures and returns whether the weights
// agree bit for bit. With `threads`, also the wall-clock time of two threads against one.
bool ComparePair(const char* label, Setup& s, CMLP& net, int loops, int repeats, bool reconstruction,
                 bool threads = false, vector_bound::Bound* bound = nullptr) {
    const std::vector<float> start = RowsOf(net);
    const std::uint64_t state = RandomState();
    auto restart = [&] {
        const float* w = start.data();
        for (int l = 1; l <= net.LastLayer; ++l)
            for (int j = 0; j < net.Sizes[l]; ++j, w += net.Sizes[l - 1])
                std::memcpy(net.Weights[l][j], w, sizeof(float) * static_cast<std::size_t>(net.Sizes[l - 1]));
        net.WeightsChanged();
        s.Db.ResetTrainingOrder();
        SetRandomState(state);
    };
    double ours = std::numeric_limits<double>::infinity();
    double wall[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    std::vector<float> afterTwo;
    net.Threads = 1;
    for (int r = 0; r < repeats; ++r) {
        restart();
        const double t = Now(), w = WallNow();
        net.Learn(loops);
        ours = std::min(ours, Now() - t);
        wall[0] = std::min(wall[0], WallNow() - w);
    }
    const std::vector<float> after = RowsOf(net);
    int split = 0;
    if (threads) {
        // The two configurations take turns, so that a busy spell of the machine hurts both.
        for (int r = 0; r < repeats; ++r)
            for (int t = 2; t >= 1; --t) {
                net.Threads = t;
                restart();
                const double w = WallNow();
                net.Learn(loops);
                wall[t - 1] = std::min(wall[t - 1], WallNow() - w);
                if (t == 2) {
                    split = net.LastSplit();
                    afterTwo = RowsOf(net);
                }
            }
        net.Threads = 1;
    }
    restart();
    auto ref = std::make_unique<ReferenceMLP>();
    ref->CopyFrom(net);
    double t = Now();
    if (reconstruction)
        ReferenceLearnReconstruction(*ref, s.Inputs, s.Db, loops, net.StepFrom, net.StepTo, net.UseMirrorImages,
                                     net.UseNegativeClasses);
    else
        ReferenceLearnClassifier(*ref, s.Inputs, s.Db, loops, net.StepFrom, net.StepTo, net.UseMirrorImages,
                                 net.UseNegativeClasses);
    const double reference = Now() - t;
    const std::vector<float> refAfter = RowsOf(*ref);
    const bool same = after.size() == refAfter.size() &&
                      std::memcmp(after.data(), refAfter.data(), after.size() * sizeof(float)) == 0;
    const double updates = static_cast<double>(net.ConnectionCount()) * s.TrainingImages * loops;
    std::printf("%s: %d-%d-%d, %d loops, ours %.3f s, reference %.3f s\n", label, net.Sizes[0], net.Sizes[1],
                net.Sizes[2], loops, ours, reference);
    std::printf("%s gcups %.2f\n", label, updates / ours * 1e-9);
    std::printf("%s speedup_vs_reference %.2f\n", label, reference / ours);
    std::printf("%s weights_bit_identical_to_reference %s\n", label, same ? "yes" : "NO");
    if (bound != nullptr) {
        // Short trainings taken in turn with the probes (see InTurns); the step is the best seen.
        const int turnLoops = 2;
        const std::vector<double> best =
            InTurns(*bound, vector_bound::StepSweeps(net.Sizes, net.LastLayer + 1), 12, {[&] {
                        restart();
                        const double t = Now();
                        net.Learn(turnLoops);
                        return (Now() - t) / (s.TrainingImages * turnLoops);
                    }});
        PrintBound(*bound, (std::string(label) + " ").c_str(), net, best[0]);
    }
    if (!threads) return same;
    const bool sameTwo = afterTwo.size() == after.size() &&
                         std::memcmp(afterTwo.data(), after.data(), after.size() * sizeof(float)) == 0;
    std::printf("%s threads: one %.3f s, two %.3f s wall clock (split at lane %d)\n", label, wall[0], wall[1], split);
    std::printf("%s threads_speedup %.2f\n", label, wall[0] / wall[1]);
    std::printf("%s threads_weights_bit_identical %s\n", label, sameTwo ? "yes" : "NO");
    return same && sameTwo;
}

// NPCA 644-20-644 on the main setup's images and the classifier on raw input at scale "1"
// (10304-30-40), fewer loops there: the reference needs seconds per loop.
bool CompareOthers(vector_bound::Bound& bound) {
    bool same = true;
    Setup& s = TheSetup();
    {
        auto npca = std::make_unique<CNPCA>();
        npca->Inputs = &s.Inputs;
        npca->HiddenCount = 20;
        SeedRandom(1);
        npca->Init();
        same = ComparePair("npca", s, *npca, 20, 3, true, false, &bound) && same;
    }
    {
        auto big = MakeSetup(0);
        same = ComparePair("scale1", *big, *big->Net, 5, 3, false, true) && same;
        TheFaceDB = &s.Db;
    }
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    // --lanes=16|8|1 runs our kernels that wide (all give the same bits); --main-only skips
    // NPCA 644-20-644 and the classifier at scale "1".
    bool others = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--main-only") == 0) {
            others = false;
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--lanes=", 8) == 0) {
            if (!SetKernelLanes(std::atoi(argv[i] + 8))) return 2;
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    Setup& s = TheSetup();
    std::printf("data %s: %d classes, %d training images, %d-%d-%d, %d loops\n",
                s.Orl ? "ORL 1/4" : "generated", s.Db.ClassCount, s.TrainingImages, s.Net->Sizes[0], s.Net->Sizes[1],
                s.Net->Sizes[2], Loops);
    const bool haveOurs = std::isfinite(Ours.Seconds);
    const bool haveRef = std::isfinite(Reference.Seconds);
    const bool haveFann = std::isfinite(Fann.Seconds);
    if (haveOurs)
        std::printf("ours       %8.3f s  %.4g connection updates/s (training error %.4g)\n", Ours.Seconds,
                    Cups(Ours, s.TrainingImages), OursError);
    if (haveRef)
        std::printf("reference  %8.3f s  %.4g connection updates/s\n", Reference.Seconds, Cups(Reference, s.TrainingImages));
    if (haveFann)
        std::printf("fann       %8.3f s  %.4g connection updates/s (%.0f connections with bias, last epoch MSE %.4g)\n",
                    Fann.Seconds, Cups(Fann, s.TrainingImages), Fann.Connections, FannMse);
    bool same = true;
    if (haveOurs && haveRef) {
        // ReferenceAfter and OursAfter both started from the same weights and random state.
        std::size_t i = 0;
        for (int l = 1; l <= 2 && same; ++l)
            for (int j = 0; j < ReferenceAfter->Sizes[l] && same; ++j)
                for (int k = 0; k < ReferenceAfter->Sizes[l - 1]; ++k, ++i)
                    if (std::memcmp(&ReferenceAfter->W[l][j][k], &OursAfter[i], sizeof(float)) != 0) {
                        same = false;
                        break;
                    }
        std::printf("weights_bit_identical_to_reference %s\n", same ? "yes" : "NO");
    }
    if (haveOurs) std::printf("gcups %.2f\n", Cups(Ours, s.TrainingImages) * 1e-9);
    if (haveOurs && haveRef) std::printf("speedup_vs_reference %.2f\n", Cups(Ours, s.TrainingImages) / Cups(Reference, s.TrainingImages));
    if (haveOurs && haveFann) std::printf("speedup_vs_fann %.2f\n", Cups(Ours, s.TrainingImages) / Cups(Fann, s.TrainingImages));
    // The ceilings are measured after the trainings, on the same core (pin the benchmark to one),
    // in cycles of its clock, in turns with the timings they are compared with.
    vector_bound::Bound bound;
    std::printf("bound: %d-lane vector multiplies and adds, %.2f a cycle at the peak; this core's clock %.2f GHz\n",
                bound.Lanes(), bound.OperationsPerCycle(), vector_bound::CoreHz() * 1e-9);
    if (haveOurs) {
        const int turnLoops = 10;
        const std::vector<double> best =
            InTurns(bound, vector_bound::StepSweeps(s.Net->Sizes, s.Net->LastLayer + 1), 12,
                    {[&] {
                         Restart(s);
                         const double t = Now();
                         s.Net->Learn(turnLoops);
                         return (Now() - t) / (s.TrainingImages * turnLoops);
                     },
                     [&] { return FirstLayerSweepSeconds(s, 1); }});
        PrintBound(bound, "", *s.Net, best[0], best[1]);
    }
    if (others) same = CompareOthers(bound) && same;
    return same ? 0 : 1;
}
