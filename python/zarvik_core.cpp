// zarvik._core: the workbench's experiments for Python. The package (zarvik/__init__.py)
// turns keywords into option texts and JSON into dicts; this file only crosses the border.
// Runs hold one lock: the program keeps one workbench and one random generator at a time.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "experiments/methods.h"
#include "experiments/metrics.h"
#include "experiments/paired_tests.h"
#include "facedb/output_file.h"
#include "facedb/pairs_file.h"
#include "facedb/random.h"
#include "facedb/split_protocol.h"
#include "features/input_types.h"
#include "workbench/experiment_run.h"
#include "workbench/image_vectors.h"
#include "workbench/option_text.h"
#include "workbench/parameter_grid.h"
#include "workbench/sweep_groups.h"
#include "workbench/workbench.h"

namespace py = pybind11;

namespace {

std::mutex& RunLock() {
    static std::mutex lock;
    return lock;
}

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

// A file that could not be written: OSError in Python.
struct OutputError {
    std::string Message;
};

// Runs `work` without the interpreter's lock, one run at a time; OptionError becomes
// ValueError with the command line's text, OutputError OSError.
template <class Work>
auto Locked(Work work) {
    try {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> hold(RunLock());
        return work();
    } catch (const OptionError& e) {
        throw py::value_error(e.Message);
    } catch (const OutputError& e) {
        PyErr_SetString(PyExc_OSError, e.Message.c_str());
        throw py::error_already_set();
    }
}

py::array_t<float> ArrayOf(const ImageMatrix& m) {
    py::array_t<float> array({static_cast<py::ssize_t>(m.Rows), static_cast<py::ssize_t>(m.Columns)});
    float* out = array.mutable_data();
    for (std::size_t i = 0; i < m.Values.size(); ++i) out[i] = m.Values[i];
    return array;
}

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

std::vector<SettingValues> Settings(const SettingValues& base, const std::string& grid) {
    return grid.empty() ? std::vector<SettingValues>{base} : ExpandGrid(base, ParseGrid(grid));
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "Zarvik's experiments: the workbench core without a window";

    m.def("version", [] { return std::string(ProgramVersion()); });

    m.def("settings_table", [] {
        std::vector<std::tuple<std::string, std::string, py::object, std::string>> rows;
        for (const SettingRow& row : ExperimentSettingTable())
            rows.emplace_back(row.Name, KindName(row.Kind),
                              row.Default ? py::object(py::str(row.Default)) : py::object(py::none()), row.Help);
        return rows;
    });

    // The items of the list options, from their tables.
    m.def("input_types", [] {
        py::list rows;
        for (const InputTypeRow& row : InputTypeTable()) {
            py::list reads;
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
            py::list trains;
            if (row.TrainsNpca) trains.append(NetworkRoleName(RoleRecirculation));
            if (row.TrainsClassifier) trains.append(NetworkRoleName(RoleClassifier));
            if (row.TrainsMetricNetwork) trains.append(NetworkRoleName(RoleMetric));
            py::dict d;
            d["name"] = row.Text;
            d["index"] = row.Index;
            d["trains"] = trains;
            d["candidates"] = row.Candidates == CandidateKind::Images ? "images" : "classes";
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
            d["warning"] = row.Warning != nullptr ? py::object(py::str(row.Warning)) : py::object(py::none());
            rows.append(d);
        }
        return rows;
    });

    m.def(
        "run",
        [](const SettingValues& values, bool keepResults, bool keepScores) {
            return Locked([&] {
                RunRequest request;
                request.KeepResults = keepResults;
                request.KeepScores = keepScores;
                const ExperimentOutcome outcome = RunExperiment(ReadExperimentSettings(values), request);
                const char* status = outcome.Status == RunStatus::Done      ? "done"
                                     : outcome.Status == RunStatus::Refused ? "refused"
                                                                            : "output_failed";
                std::vector<std::tuple<std::string, std::string, std::string, float>> scores;
                for (const ScoreRecord& r : outcome.Scores)
                    scores.emplace_back(r.ClaimedId, r.RealId, r.SampleName, r.Score);
                return std::make_tuple(std::string(status), outcome.Error, outcome.Json, outcome.ResultsCsv, scores);
            });
        },
        py::arg("values"), py::arg("keep_results") = false, py::arg("keep_scores") = false);

    m.def("inputs", [](const SettingValues& values) {
        ImageMatrix matrix;
        Locked([&] {
            RunRequest request;
            request.InputsOnly = true;
            request.Inspect = [&](Workbench& wb) {
                const CClassSet<float>* set = wb.ChosenInput();
                if (set != nullptr) matrix = VectorsOf(wb.FaceDB, *set);
            };
            const ExperimentOutcome outcome = RunExperiment(ReadExperimentSettings(values), request);
            if (outcome.Status != RunStatus::Done) throw OptionError{outcome.Error};
            return 0;
        });
        return py::make_tuple(ArrayOf(matrix), NamesOf(matrix));
    });

    m.def("features", [](const SettingValues& values) {
        ImageMatrix components, hidden;
        const ExperimentOutcome outcome = Locked([&] {
            RunRequest request;
            request.Inspect = [&](Workbench& wb) {
                if (wb.Method().TrainsNpca) components = VectorsOf(wb.FaceDB, wb.NetInput);
                if (wb.Method().TrainsClassifier && wb.MLP.LayerCount > 2)
                    hidden = LayerOutputsOf(wb.FaceDB, wb.MLP, 1);
            };
            return RunExperiment(ReadExperimentSettings(values), request);
        });
        py::dict out;
        out["status"] = outcome.Status == RunStatus::Done ? "done" : "refused";
        out["error"] = outcome.Error;
        out["json"] = outcome.Json;
        out["components"] = components.Rows > 0 ? py::object(ArrayOf(components)) : py::object(py::none());
        out["names"] = components.Rows > 0 ? NamesOf(components) : NamesOf(hidden);
        out["hidden"] = hidden.Rows > 0 ? py::object(ArrayOf(hidden)) : py::object(py::none());
        return out;
    });

    m.def(
        "plan",
        [](const SettingValues& base, const std::string& grid, const std::string& seedsText, int folds, bool leaveOneOut,
           int innerFolds) {
            return Locked([&] {
                SweepDesign design;
                design.Seeds = ParseSeeds(seedsText);
                const std::vector<SettingValues> settings = Settings(base, grid);
                design.Folds = leaveOneOut ? LeaveOneOutFoldCount(base) : folds;
                design.LeaveOneOut = leaveOneOut;
                design.InnerFolds = innerFolds;
                CheckPerRunOutputs(base, static_cast<int>(settings.size()), design.Folds);
                std::vector<std::vector<PlanTuple>> groups;
                for (const auto& group : PlanSweep(settings, design)) {
                    std::vector<PlanTuple> g;
                    for (const PlannedRun& run : group) g.emplace_back(run.Setting, run.Seed, run.Values, run.Fold, run.InnerFold);
                    groups.push_back(std::move(g));
                }
                return std::make_pair(design.Seeds, groups);
            });
        },
        py::arg("base"), py::arg("grid"), py::arg("seeds"), py::arg("folds") = 0, py::arg("leave_one_out") = false,
        py::arg("inner_folds") = 0);

    m.def("run_group", [](const std::vector<PlanTuple>& group) {
        return Locked([&] {
            std::vector<PlannedRun> runs;
            for (const auto& [setting, seed, values, fold, inner] : group) runs.push_back({setting, seed, values, fold, inner});
            std::vector<RunTuple> out;
            for (const SweepRun& r : RunGroup(runs))
                out.emplace_back(r.Setting, r.Seed, r.ExitCode, r.Error, r.Json, r.Fold, r.InnerFold);
            return out;
        });
    });

    m.def("paired_test", [](const std::vector<double>& differences) {
        const WilcoxonResult w = WilcoxonSignedRank(differences);
        const MeanInterval m = MeanDifferenceInterval(differences, 0.95);
        py::dict out;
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

    m.def("split", [](const SettingValues& values) {
        std::vector<std::string> training, test;
        Locked([&] {
            RunRequest request;
            request.InputsOnly = true;
            request.Inspect = [&](Workbench& wb) {
                for (int c = 0; c < wb.FaceDB.ClassCount; ++c)
                    for (int i = 0; i < wb.FaceDB.Classes[c].SampleCount; ++i) {
                        const SampleRecord& sample = wb.FaceDB.Classes[c].Samples[i];
                        if (!sample.Mirrored) (sample.Training ? training : test).push_back(ImageKey(wb.FaceDB, c, i));
                    }
            };
            const ExperimentOutcome outcome = RunExperiment(ReadExperimentSettings(values), request);
            if (outcome.Status != RunStatus::Done) throw OptionError{outcome.Error};
            return 0;
        });
        return py::make_tuple(training, test);
    });

    m.def("make_pairs", [](const SettingValues& values, int folds, int perFold, const std::string& out) {
        return Locked([&] {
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
                    for (int i = 0; i < cls.SampleCount; ++i) p.Images += cls.Samples[i].Mirrored ? 0 : 1;
                    persons.push_back(p);
                }
            };
            SettingValues listing = values;
            const unsigned int seed = static_cast<unsigned int>(
                listing.count("seed") ? ParseInt(listing["seed"], "--seed", 0, 4294967295LL) : 1);
            const ExperimentOutcome outcome = RunExperiment(ReadExperimentSettings(listing), request);
            if (outcome.Status != RunStatus::Done) throw OptionError{outcome.Error};
            // The same draws as "zarvik-cli pairs --seed N".
            SeedRandom(seed);
            MadePairs made;
            std::string why;
            if (!MakePairs(persons, folds, perFold, &made, &why)) throw OptionError{"cannot make the pairs: " + why};
            const std::string text = PairsText(made.Pairs);
            std::string error;
            if (!out.empty() && !WriteTextFileAtomically(out, text, &error)) throw OutputError{error};
            return std::make_tuple(text, made.RepeatedGenuine, made.RepeatedImpostor);
        });
    });

    m.def("sweep_json", [](const SettingValues& base, const std::string& grid, const std::vector<RunTuple>& results) {
        return Locked([&] {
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
            const std::vector<GridAxis> axes = grid.empty() ? std::vector<GridAxis>{} : ParseGrid(grid);
            return GridSweepJson(axes, Settings(base, grid), runs);
        });
    });
}
