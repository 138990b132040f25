// zarvik._core: the workbench's experiments for Python. The package (zarvik/__init__.py)
// turns keywords into option texts and JSON into dicts; this file only crosses the border.
// Runs hold one lock: the program keeps one workbench and one random generator at a time.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <mutex>
#include <new>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "experiments/methods.h"
#include "experiments/metrics.h"
#include "features/input_types.h"

#include "workbench/experiment_run.h"
#include "workbench/image_vectors.h"
#include "workbench/option_text.h"
#include "workbench/parameter_grid.h"
#include "workbench/sweep_groups.h"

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

// Runs `work` without the interpreter's lock, one run at a time; OptionError becomes
// ValueError with the command line's text.
template <class Work>
auto Locked(Work work) {
    try {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> hold(RunLock());
        return work();
    } catch (const OptionError& e) {
        throw py::value_error(e.Message);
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

using RunTuple = std::tuple<int, unsigned int, int, std::string, std::string>;   // setting, seed, exit, error, json
using PlanTuple = std::tuple<int, unsigned int, SettingValues>;                   // setting, seed, values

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

    m.def("plan", [](const SettingValues& base, const std::string& grid, const std::string& seedsText) {
        return Locked([&] {
            const std::vector<unsigned int> seeds = ParseSeeds(seedsText);
            const std::vector<SettingValues> settings = Settings(base, grid);
            CheckPerRunOutputs(base, static_cast<int>(settings.size()));
            std::vector<std::vector<PlanTuple>> groups;
            for (const auto& group : PlanSweep(settings, seeds)) {
                std::vector<PlanTuple> g;
                for (const PlannedRun& run : group) g.emplace_back(run.Setting, run.Seed, run.Values);
                groups.push_back(std::move(g));
            }
            return std::make_pair(seeds, groups);
        });
    });

    m.def("run_group", [](const std::vector<PlanTuple>& group) {
        return Locked([&] {
            std::vector<PlannedRun> runs;
            for (const auto& [setting, seed, values] : group) runs.push_back({setting, seed, values});
            std::vector<RunTuple> out;
            for (const SweepRun& r : RunGroup(runs)) out.emplace_back(r.Setting, r.Seed, r.ExitCode, r.Error, r.Json);
            return out;
        });
    });

    m.def("sweep_json", [](const SettingValues& base, const std::string& grid, const std::vector<RunTuple>& results) {
        return Locked([&] {
            std::vector<SweepRun> runs;
            for (const auto& [setting, seed, exitCode, error, json] : results) {
                SweepRun r;
                r.Setting = setting;
                r.Seed = seed;
                r.ExitCode = exitCode;
                r.Error = error;
                r.Json = json;
                runs.push_back(std::move(r));
            }
            const std::vector<GridAxis> axes = grid.empty() ? std::vector<GridAxis>{} : ParseGrid(grid);
            return GridSweepJson(axes, Settings(base, grid), runs);
        });
    });
}
