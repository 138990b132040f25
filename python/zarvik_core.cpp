// zarvik._core: the workbench's experiments for Python. The package (zarvik/__init__.py)
// turns keywords into option texts and JSON into dicts; this file only crosses the border.
// Every run has a workbench and a generator of its own on the thread it runs on, and runs
// without the interpreter's lock (unlocked_run.h): runs on two threads run at once.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#ifdef ZARVIK_BASELINES
#include "baselines/opencv_baselines.h"
#endif
#include "experiments/methods.h"
#include "experiments/metrics.h"
#include "experiments/paired_tests.h"
#include "facedb/output_file.h"
#include "facedb/pairs_file.h"
#include "facedb/random.h"
#include "facedb/split_protocol.h"
#include "features/input_types.h"
#include "unlocked_run.h"
#include "workbench/experiment_run.h"
#include "workbench/image_vectors.h"
#include "workbench/option_text.h"
#include "workbench/parameter_grid.h"
#include "workbench/sweep_groups.h"
#include "workbench/workbench.h"

namespace py = pybind11;
using zarvik_python::Unlocked;

namespace {

// The status words Python receives. The switch has no default, so a compiler that warns about
// unhandled enumerators can point at a status added without a word. A value outside the four cases
// falls through to "refused" and is not reported as done.
const char* StatusName(RunStatus status) {
    switch (status) {
        case RunStatus::Done: return "done";
        case RunStatus::Refused: return "refused";
        case RunStatus::OutputFailed: return "output_failed";
        case RunStatus::Interrupted: return "interrupted";
    }
    return "refused";
}

// The kind words of settings_table, built like StatusName; a value outside the six cases reads as
// "text".
const char* KindName(SettingKind kind) {
    switch (kind) {
        case SettingKind::Flag: return "flag";
        case SettingKind::Int: return "int";
        case SettingKind::Float: return "float";
        case SettingKind::Item: return "item";
        case SettingKind::Text: return "text";
        case SettingKind::Output: return "output";
    }
    return "text";
}

// Copies the matrix into a new numpy array of Rows x Columns, so the array owns its memory and
// does not depend on m afterwards. Requires the interpreter's lock, and Values must hold exactly
// Rows * Columns numbers, row by row: the loop runs to Values.size(), not to the size of the
// array.
py::array_t<float> ArrayOf(const ImageMatrix& m) {
    py::array_t<float> array({static_cast<py::ssize_t>(m.Rows), static_cast<py::ssize_t>(m.Columns)});
    float* out = array.mutable_data();
    for (std::size_t i = 0; i < m.Values.size(); ++i) out[i] = m.Values[i];
    return array;
}

// One array element per flag. T appears in no parameter, so the caller has to name it, as in
// ArrayOf<bool>; with bool, every non-zero flag becomes True.
template <class T>
py::array_t<T> ArrayOf(const std::vector<unsigned char>& flags) {
    py::array_t<T> array(static_cast<py::ssize_t>(flags.size()));
    T* out = array.mutable_data();
    for (std::size_t i = 0; i < flags.size(); ++i) out[i] = static_cast<T>(flags[i]);
    return array;
}

// One name per row, class and sample joined by a slash: class "s1" with sample "3" gives "s1/3". A
// matrix without rows gives an empty list. Builds Python objects, so it requires the interpreter's
// lock.
py::list NamesOf(const ImageMatrix& m) {
    py::list names;
    for (int i = 0; i < m.Rows; ++i)
        names.append(m.Classes[static_cast<std::size_t>(i)] + "/" + m.Samples[static_cast<std::size_t>(i)]);
    return names;
}

// setting, seed, exit, error, json, fold, inner fold
using RunTuple = std::tuple<int, unsigned int, int, std::string, std::string, int, int>;
// setting, seed, values, fold, inner fold
using PlanTuple = std::tuple<int, unsigned int, SettingValues, int, int>;

// An empty grid means one setting, the base itself, and is not passed to ParseGrid. plan and
// sweep_json both get their list here, so both count the settings in the same way.
std::vector<SettingValues> Settings(const SettingValues& base, const std::string& grid) {
    return grid.empty() ? std::vector<SettingValues>{base} : ExpandGrid(base, ParseGrid(grid));
}

}  // namespace

// The functions that run experiments share one pattern: inside Unlocked they fill plain C++ values
// only, because no Python object may be touched without the lock, and they build dicts and arrays
// after Unlocked has returned. A new function has to keep to this split. The lambdas capture by
// reference, which holds because Unlocked finishes the work before it returns.
PYBIND11_MODULE(_core, m) {
    m.doc() = "Zarvik's experiments: the workbench core without a window";
#ifdef ZARVIK_BASELINES
    // Done while the module is being imported, so the registration is complete before Python can
    // call any function below.
    RegisterOpenCvBaselines();
#endif

    m.def("version", [] { return std::string(ProgramVersion()); });

    // Each row is (name, kind, default, help). A setting without a default gives None, which
    // Python can tell apart from a default that is an empty text.
    m.def("settings_table", [] {
        std::vector<std::tuple<std::string, std::string, py::object, std::string>> rows;
        for (const SettingRow& row : ExperimentSettingTable())
            rows.emplace_back(row.Name, KindName(row.Kind),
                              row.Default ? py::object(py::str(row.Default)) : py::object(py::none()), row.Help);
        return rows;
    });

    // Adds the functions of zarvik_rows.cpp to this same module.
    zarvik_python::BindRows(m);

    // The items of the list options, from their tables.
    m.def("input_types", [] {
        py::list rows;
        for (const InputTypeRow& row : InputTypeTable()) {
            py::list reads;
            // Turns the bits of Reads into option names, in the order of this list. ReadsBand
            // stands in it twice because one bit covers two options: a row with ReadsBand and
            // ReadsBlock set gives "begin", "end", "block".
            for (const auto& [flag, name] : {std::pair{ReadsInputScale, "input-scale"}, std::pair{ReadsBand, "begin"},
                                             std::pair{ReadsBand, "end"}, std::pair{ReadsBlock, "block"},
                                             std::pair{ReadsCtScale, "ct-scale"}})
                if (row.Reads & flag) reads.append(name);
            py::dict d;
            d["name"] = row.Text;
            d["index"] = row.Index;
            d["provided"] = row.Provided();
            d["outside_image"] = row.PerImage();
            d["reads"] = reads;
            d["help"] = row.Help;
            rows.append(d);
        }
        return rows;
    });
    m.def("methods", [] {
        py::list rows;
        for (const MethodRow& row : MethodTable()) {
            // The networks the method trains, in this fixed order. The three flags are tested
            // independently, so the list may hold several names, or none.
            py::list trains;
            if (row.TrainsNpca) trains.append(NetworkRoleName(RoleRecirculation));
            if (row.TrainsClassifier) trains.append(NetworkRoleName(RoleClassifier));
            if (row.TrainsMetricNetwork) trains.append(NetworkRoleName(RoleMetric));
            py::dict d;
            d["name"] = row.Text;
            d["index"] = row.Index;
            d["trains"] = trains;
            // Any kind other than the two tested here reads as "classes", so a new CandidateKind
            // needs a branch of its own.
            d["candidates"] = row.Candidates == CandidateKind::Images          ? "images"
                              : row.Candidates == CandidateKind::TrainedImages ? "trained images"
                                                                               : "classes";
            d["baseline"] = IsBaseline(row);
            // "available" and "unavailable" both derive from this one text, so they cannot
            // disagree: an empty text gives True and None, any other gives False and the reason.
            const std::string unavailable = MethodUnavailableText(row);
            d["available"] = unavailable.empty();
            d["unavailable"] = unavailable.empty() ? py::object(py::none()) : py::object(py::str(unavailable));
            d["help"] = row.Help;
            rows.append(d);
        }
        return rows;
    });
    m.def("metrics", [] {
        py::list rows;
        for (const MetricRow& row : MetricTable()) {
            py::dict d;
            d["name"] = row.Text;
            d["index"] = row.Index;
            d["kind"] = row.Kind == MetricKind::Plain ? "plain" : "network";
            d["help"] = row.Help;
            // The pointer is tested first because a metric without a warning has a null one;
            // Python sees None.
            d["warning"] = row.Warning != nullptr ? py::object(py::str(row.Warning)) : py::object(py::none());
            rows.append(d);
        }
        return rows;
    });

    // One experiment, returned as (status, error, JSON, results CSV, scores, plot JSON). An
    // outcome that is not "done" comes back in the status and error elements; exceptions are left
    // for an OptionError, which becomes ValueError, and for an interrupt.
    m.def(
        "run",
        [](const SettingValues& values, bool keepResults, bool keepScores, bool keepPlotData) {
            return Unlocked([&](const std::function<bool()>& stop) {
                RunRequest request;
                request.KeepResults = keepResults;
                request.KeepScores = keepScores;
                request.KeepPlotData = keepPlotData;
                // Hands the run the question that lets Ctrl+C end it between learning loops;
                // without this line the interrupt would wait until the whole run is over.
                request.StopRequested = stop;
                const ExperimentOutcome outcome = RunExperiment(ReadExperimentSettings(values), request);
                // Plain tuples, because pybind11 converts those to Python by itself while
                // ScoreRecord has no binding here. They hold only standard types, so they can be
                // filled without the lock.
                std::vector<std::tuple<std::string, std::string, std::string, float>> scores;
                for (const ScoreRecord& r : outcome.Scores)
                    scores.emplace_back(r.ClaimedId, r.RealId, r.SampleName, r.Score);
                // The error text has to stay element 1: the function after this lambda reads it by
                // position, as the note added to a KeyboardInterrupt.
                return std::make_tuple(std::string(StatusName(outcome.Status)), outcome.Error, outcome.Json,
                                       outcome.ResultsCsv, scores, outcome.PlotJson);
            }, [](const auto& result) { return std::get<1>(result); });
        },
        py::arg("values"), py::arg("keep_results") = false, py::arg("keep_scores") = false,
        py::arg("keep_plot_data") = false);

    // The input vectors of the chosen input type and what belongs to each row, without training.
    // The workbench is reachable only inside Inspect, so everything needed is copied from there
    // into the locals declared first, and these become Python objects once the lock is back.
    m.def("inputs", [](const SettingValues& values) {
        ImageMatrix matrix;
        std::vector<std::string> persons;
        std::uint64_t state = 0;
        // The stop question goes unused here, so Ctrl+C during this call takes effect only when
        // the interpreter runs Python code again.
        Unlocked([&](const std::function<bool()>&) {
            RunRequest request;
            request.InputsOnly = true;
            request.Inspect = [&](Workbench& wb) {
                const CClassSet<float>* set = wb.ChosenInput();
                // Without a chosen input the matrix stays as it was constructed; the persons and
                // the generator's state are still filled in.
                if (set != nullptr) matrix = VectorsOf(wb.FaceDB, *set);
                for (int c = 0; c < wb.FaceDB.ClassCount; ++c) {
                    const ClassRecord& cls = wb.FaceDB.Classes[c];
                    // Name is a fixed-size character array. strnlen stops at the terminating zero
                    // or at the end of the array, so a name that fills the array completely is
                    // still read within its bounds.
                    persons.emplace_back(cls.Name, strnlen(cls.Name, sizeof cls.Name));
                }
                // Where the first training of a run takes the generator from.
                state = RandomState();
            };
            const ExperimentOutcome outcome = RunExperiment(ReadExperimentSettings(values), request);
            // Thrown inside the work so that Unlocked catches it and raises ValueError with this
            // text once it holds the lock again.
            if (outcome.Status != RunStatus::Done) throw OptionError{outcome.Error};
            // Unlocked stores the result of the work in a variable, which a void lambda could not
            // supply; the number itself is not used.
            return 0;
        });
        py::dict out;
        out["X"] = ArrayOf(matrix);
        out["names"] = NamesOf(matrix);
        py::array_t<int> classes(static_cast<py::ssize_t>(matrix.ClassIndex.size()));
        for (std::size_t i = 0; i < matrix.ClassIndex.size(); ++i) classes.mutable_data()[i] = matrix.ClassIndex[i];
        out["y"] = classes;
        out["persons"] = persons;
        out["samples"] = matrix.Samples;
        out["training"] = ArrayOf<bool>(matrix.Training);
        out["mirrored"] = ArrayOf<bool>(matrix.Mirrored);
        out["state"] = state;
        return out;
    });

    // Runs the whole experiment and then reads what the trained networks make of the images.
    // Unlike "inputs", an unsuccessful outcome is not thrown but returned with its status and
    // error, so the arrays may be None.
    m.def("features", [](const SettingValues& values) {
        ImageMatrix components, hidden;
        const ExperimentOutcome outcome = Unlocked([&](const std::function<bool()>& stop) {
            RunRequest request;
            request.StopRequested = stop;
            request.Inspect = [&](Workbench& wb) {
                if (wb.Method().TrainsNpca) components = VectorsOf(wb.FaceDB, wb.NetInput);
                // Layer 0 is the input and the last layer the output, so a hidden layer exists
                // only from three layers on. With LayerCount 3, layer 1 is the single hidden one;
                // with more, this takes the first of them.
                if (wb.Method().TrainsClassifier && wb.MLP.LayerCount > 2)
                    hidden = LayerOutputsOf(wb.FaceDB, wb.MLP, 1);
            };
            return RunExperiment(ReadExperimentSettings(values), request);
        }, [](const ExperimentOutcome& o) { return o.Error; });
        py::dict out;
        out["status"] = StatusName(outcome.Status);
        out["error"] = outcome.Error;
        out["json"] = outcome.Json;
        // No rows means Inspect did not fill the matrix, because the method trains no such network
        // or the run did not get that far. Python then sees None and not an empty array.
        out["components"] = components.Rows > 0 ? py::object(ArrayOf(components)) : py::object(py::none());
        // The names describe the rows of whichever matrix was filled, the components first. With
        // neither filled, the list is empty.
        out["names"] = components.Rows > 0 ? NamesOf(components) : NamesOf(hidden);
        out["hidden"] = hidden.Rows > 0 ? py::object(ArrayOf(hidden)) : py::object(py::none());
        return out;
    });

    // Lays out a sweep without running it: the result is the list of seeds and the groups of runs,
    // each group in the form run_group accepts.
    m.def(
        "plan",
        [](const SettingValues& base, const std::string& grid, const std::string& seedsText, int folds, bool leaveOneOut,
           int innerFolds) {
            return Unlocked([&](const std::function<bool()>&) {
                SweepDesign design;
                design.Seeds = ParseSeeds(seedsText);
                const std::vector<SettingValues> settings = Settings(base, grid);
                // leave_one_out overrides the folds argument: the count then comes from the base
                // settings, and a folds value passed along is ignored.
                design.Folds = leaveOneOut ? LeaveOneOutFoldCount(base) : folds;
                design.LeaveOneOut = leaveOneOut;
                design.InnerFolds = innerFolds;
                // Needs the expanded settings and the final fold count, so it follows both.
                // Checking here lets a conflict over outputs surface before any run has started.
                CheckPerRunOutputs(base, static_cast<int>(settings.size()), design.Folds);
                std::vector<std::vector<PlanTuple>> groups;
                for (const auto& group : PlanSweep(settings, design)) {
                    std::vector<PlanTuple> g;
                    // The order of the fields is that of PlanTuple, which run_group unpacks by
                    // position; a change has to be made in both places.
                    for (const PlannedRun& run : group) g.emplace_back(run.Setting, run.Seed, run.Values, run.Fold, run.InnerFold);
                    groups.push_back(std::move(g));
                }
                return std::make_pair(design.Seeds, groups);
            });
        },
        py::arg("base"), py::arg("grid"), py::arg("seeds"), py::arg("folds") = 0, py::arg("leave_one_out") = false,
        py::arg("inner_folds") = 0);

    // Runs one group from plan on the calling thread and returns a RunTuple per finished run. A
    // run's failure travels in its exit code and error, so the results of the others are kept.
    m.def("run_group", [](const std::vector<PlanTuple>& group) {
        return Unlocked([&](const std::function<bool()>& stop) {
            std::vector<PlannedRun> runs;
            // Aggregate initialisation: the five values have to stand in the order in which
            // PlannedRun declares its fields.
            for (const auto& [setting, seed, values, fold, inner] : group) runs.push_back({setting, seed, values, fold, inner});
            std::vector<RunTuple> out;
            for (const SweepRun& r : RunGroup(runs, stop))
                out.emplace_back(r.Setting, r.Seed, r.ExitCode, r.Error, r.Json, r.Fold, r.InnerFold);
            // The function below takes the error of the last run returned as the note for an
            // interrupt; with no run returned there is no note.
            return out;
        }, [](const std::vector<RunTuple>& out) { return out.empty() ? std::string() : std::get<3>(out.back()); });
    });

    // Works with the lock held throughout, on the differences already copied from Python. The
    // local m hides the module of the same name inside this lambda.
    m.def("paired_test", [](const std::vector<double>& differences) {
        const WilcoxonResult w = WilcoxonSignedRank(differences);
        const MeanInterval m = MeanDifferenceInterval(differences, 0.95);
        py::dict out;
        // A statistic that could not be given arrives as an empty optional and becomes None, so
        // callers have to test for it before doing arithmetic.
        auto maybe = [](const std::optional<double>& v) { return v ? py::object(py::float_(*v)) : py::object(py::none()); };
        out["wilcoxon_statistic"] = w.Statistic;
        out["wilcoxon_p"] = maybe(w.P);
        out["wilcoxon_method"] = w.Exact ? "exact" : "normal approximation";
        out["zero_differences"] = w.Zeros;
        out["mean_difference"] = m.Mean;
        out["ci95_low"] = maybe(m.Low);
        out["ci95_high"] = maybe(m.High);
        return out;
    });

    m.def("t_quantile", [](double p, double df) { return StudentTQuantile(p, df); });

    // The image keys of the training and the test part, loaded but not trained on. Classes and
    // samples are walked in database order, so both lists keep that order.
    m.def("split", [](const SettingValues& values) {
        std::vector<std::string> training, test;
        Unlocked([&](const std::function<bool()>&) {
            RunRequest request;
            request.InputsOnly = true;
            request.Inspect = [&](Workbench& wb) {
                for (int c = 0; c < wb.FaceDB.ClassCount; ++c)
                    for (int i = 0; i < wb.FaceDB.Classes[c].SampleCount; ++i) {
                        const SampleRecord& sample = wb.FaceDB.Classes[c].Samples[i];
                        // Mirrored samples are skipped, so only original images are listed. A
                        // class with A in training, a mirrored A and B outside training adds A to
                        // the first list and B to the second.
                        if (!sample.Mirrored) (sample.Training ? training : test).push_back(ImageKey(wb.FaceDB, c, i));
                    }
            };
            const ExperimentOutcome outcome = RunExperiment(ReadExperimentSettings(values), request);
            if (outcome.Status != RunStatus::Done) throw OptionError{outcome.Error};
            return 0;
        });
        return py::make_tuple(training, test);
    });

    // (text, why the file could not be written or "", pairs repeated: genuine, impostor)
    m.def("make_pairs", [](const SettingValues& values, int folds, int perFold, const std::string& out) {
        return Unlocked([&](const std::function<bool()>&) {
            // The output path is checked before the database is loaded, so a hopeless path is
            // reported at once. An empty path means the text is only returned.
            if (!out.empty())
                if (const std::string problem = OutputPathProblem(out); !problem.empty())
                    throw OptionError{"option out: cannot write \"" + out + "\": " + problem};
            std::vector<PersonImages> persons;
            RunRequest request;
            request.InputsOnly = true;
            request.Inspect = [&](Workbench& wb) {
                for (int c = 0; c < wb.FaceDB.ClassCount; ++c) {
                    const ClassRecord& cls = wb.FaceDB.Classes[c];
                    PersonImages p;
                    p.Name.assign(cls.Name, strnlen(cls.Name, sizeof cls.Name));
                    // Counts the images that are not mirrored: three samples, one of them
                    // mirrored, add 2.
                    for (int i = 0; i < cls.SampleCount; ++i) p.Images += cls.Samples[i].Mirrored ? 0 : 1;
                    persons.push_back(p);
                }
            };
            // A copy, because operator[] below is not available on a const map.
            SettingValues listing = values;
            // Without a "seed" entry the seed is 1. The upper limit is the largest 32-bit unsigned
            // number, so the cast loses nothing.
            const unsigned int seed = static_cast<unsigned int>(
                listing.count("seed") ? ParseInt(listing["seed"], "--seed", 0, 4294967295LL) : 1);
            // Fills persons through Inspect. It has to precede the seeding below, or whatever the
            // run draws from the generator would shift the pairs.
            const ExperimentOutcome outcome = RunExperiment(ReadExperimentSettings(listing), request);
            if (outcome.Status != RunStatus::Done) throw OptionError{outcome.Error};
            // The same draws as "zarvik-cli pairs --seed N".
            SeedRandom(seed);
            MadePairs made;
            std::string why;
            if (!MakePairs(persons, folds, perFold, &made, &why)) throw OptionError{"cannot make the pairs: " + why};
            const std::string text = PairsText(made.Pairs);
            std::string error;
            // A failed write is not thrown: its reason is returned next to the text, so the caller
            // still has the pairs. Without a path, error stays empty.
            if (!out.empty()) WriteTextFileAtomically(out, text, &error);
            return std::make_tuple(text, error, made.RepeatedGenuine, made.RepeatedImpostor);
        });
    });

    // Turns the tuples of run_group back into SweepRun records and summarises them. The setting
    // numbers in them count the list that plan expanded, so base and grid have to be the ones
    // given to plan.
    m.def("sweep_json", [](const SettingValues& base, const std::string& grid, const std::vector<RunTuple>& results) {
        return Unlocked([&](const std::function<bool()>&) {
            std::vector<SweepRun> runs;
            for (const auto& [setting, seed, exitCode, error, json, fold, inner] : results) {
                SweepRun r;
                r.Setting = setting;
                r.Seed = seed;
                r.ExitCode = exitCode;
                r.Error = error;
                r.Json = json;
                r.Fold = fold;
                r.InnerFold = inner;
                runs.push_back(std::move(r));
            }
            // No grid means no axes, matching the single setting that Settings returns for the
            // same empty text.
            const std::vector<GridAxis> axes = grid.empty() ? std::vector<GridAxis>{} : ParseGrid(grid);
            return GridSweepJson(axes, Settings(base, grid), runs);
        });
    });
}
