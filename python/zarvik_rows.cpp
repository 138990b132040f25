// zarvik._core's side of the estimators (zarvik/estimators.py): networks trained on arrays
// and run on arrays by workbench/array_fit.h, the comparisons of the metric method, and the
// verification curves of scores. Arrays come in as C-ordered float32 (numpy converts what it
// must); networks go out and come back as their weight matrices, one per layer, rows the
// neurons.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "experiments/measures.h"
#include "unlocked_run.h"
#include "workbench/array_fit.h"

namespace zarvik_python {

namespace {

using FloatArray = py::array_t<float, py::array::c_style | py::array::forcecast>;

// A view of the array, not a copy: the RowMatrix points into x, so x has to outlive each use of
// it. The callers keep the array as an argument until their work is done. `what` names the array
// in the error text.
RowMatrix MatrixOf(const FloatArray& x, const char* what) {
    if (x.ndim() != 2) throw py::value_error(std::string(what) + " must be a 2-D array, got " + std::to_string(x.ndim()) + "-D");
    // Both lengths are at most 2^30 = 1073741824 after this, so the casts to int below keep their
    // value.
    if (x.shape(0) > (1 << 30) || x.shape(1) > (1 << 30)) throw py::value_error(std::string(what) + " is too large");
    return RowMatrix{x.data(), static_cast<int>(x.shape(0)), static_cast<int>(x.shape(1))};
}

// Copies the values into a new array. Requires exactly rows * columns of them, row by row, since
// the copy runs to the end of values whatever the shape says.
FloatArray ArrayOf(const std::vector<float>& values, py::ssize_t rows, py::ssize_t columns) {
    FloatArray out({rows, columns});
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
}

// The weight matrices of a network, layer 1 first: matrix l - 1 is Sizes[l] x Sizes[l - 1].
py::list WeightsOf(const SavedNetwork& net) {
    py::list layers;
    std::size_t at = 0;
    for (int l = 1; l < net.LayerCount; ++l) {
        // Weights holds all matrices one after another, and `at` is where matrix l begins. With
        // Sizes 100, 20, 5 the first takes 20 * 100 = 2000 numbers from 0, the second 5 * 20 = 100
        // from 2000.
        const std::size_t n = static_cast<std::size_t>(net.Sizes[l]) * static_cast<std::size_t>(net.Sizes[l - 1]);
        std::vector<float> w(net.Weights.begin() + static_cast<std::ptrdiff_t>(at),
                             net.Weights.begin() + static_cast<std::ptrdiff_t>(at + n));
        layers.append(ArrayOf(w, net.Sizes[l], net.Sizes[l - 1]));
        at += n;
    }
    return layers;
}

// The inverse of WeightsOf for the sizes and weights; the other fields of SavedNetwork keep their
// initial values. Matrices of 20 x 100 and 5 x 20 give LayerCount 3 and Sizes 100, 20, 5. The
// weights are copied, so the arrays are not needed afterwards.
SavedNetwork NetworkOf(const std::vector<FloatArray>& layers) {
    // k matrices describe k + 1 layers, so k has to stay below MaxLayers. Checked before the loop,
    // which writes Sizes up to index k.
    if (layers.empty() || static_cast<int>(layers.size()) >= MaxLayers)
        throw py::value_error("a network has 1 to " + std::to_string(MaxLayers - 1) + " weight matrices, got " +
                              std::to_string(layers.size()));
    SavedNetwork net;
    net.LayerCount = static_cast<int>(layers.size()) + 1;
    for (std::size_t l = 0; l < layers.size(); ++l) {
        const FloatArray& w = layers[l];
        if (w.ndim() != 2) throw py::value_error("weight matrix " + std::to_string(l) + " is not 2-D");
        // Tested on numpy's wide lengths, before they are narrowed to int.
        if (w.shape(0) > MaxNeurons || w.shape(1) > MaxNeurons)
            throw py::value_error("weight matrix " + std::to_string(l) + " is larger than a layer");
        const int rows = static_cast<int>(w.shape(0)), columns = static_cast<int>(w.shape(1));
        // The first matrix alone sets the number of inputs. Each later one must have as many
        // columns as the matrix before it has rows: after 20 x 100, a 5 x 30 matrix is refused
        // because 30 is not 20.
        if (l == 0) net.Sizes[0] = columns;
        else if (columns != net.Sizes[l])
            throw py::value_error("weight matrix " + std::to_string(l) + " takes " + std::to_string(columns) +
                                  " inputs, the layer before has " + std::to_string(net.Sizes[l]) + " neurons");
        net.Sizes[l + 1] = rows;
        // Appending in one piece relies on FloatArray being C-ordered, which makes the data
        // contiguous and row by row, the layout WeightsOf cuts up again.
        net.Weights.insert(net.Weights.end(), w.data(), w.data() + w.size());
    }
    // The shapes agree by now; this last check covers the network as a whole, and an empty text
    // means it can be run.
    const std::string problem = SavedNetworkProblem(net);
    if (!problem.empty()) throw py::value_error("the network cannot be run: " + problem);
    return net;
}

// The names must match exactly, case included; any other raises ValueError.
RowNetwork NetworkNamed(const std::string& name) {
    if (name == "classifier") return RowNetwork::Classifier;
    if (name == "recirculation") return RowNetwork::Recirculation;
    if (name == "metric") return RowNetwork::Metric;
    throw py::value_error("no network \"" + name + "\"");
}

// Copies the scores, unlike MatrixOf. An empty 1-D array passes and gives an empty vector.
std::vector<float> FloatsOf(const FloatArray& scores) {
    if (scores.ndim() != 1) throw py::value_error("scores must be a 1-D array");
    return std::vector<float>(scores.data(), scores.data() + scores.size());
}

}  // namespace

// The functions that go through Unlocked check and convert their arguments first, while the lock
// is held, compute on plain C++ data without it, and build the result arrays once it is back. An
// input that is already C-ordered float32 is read in place, so other Python threads must leave it
// unchanged during the call.
void BindRows(py::module_& m) {
    m.def("row_options", [](const std::string& network) { return RowNetworkOptions(NetworkNamed(network)); });

    m.def(
        "fit",
        [](const std::string& network, const SettingValues& values, const FloatArray& x,
           const py::array_t<int, py::array::c_style | py::array::forcecast>& classes, int classCount,
           const py::array_t<unsigned char, py::array::c_style | py::array::forcecast>& training, std::uint64_t state) {
            // X only points into the caller's array, while the classes and the training flags are
            // copied.
            LabelledRows rows;
            rows.X = MatrixOf(x, "X");
            rows.Class.assign(classes.data(), classes.data() + classes.size());
            rows.ClassCount = classCount;
            rows.Training.assign(training.data(), training.data() + training.size());
            const RowNetwork which = NetworkNamed(network);
            // An interrupted fit leaves through Unlocked with the handler's exception, its Error
            // text as the note. Any other fit that is not Done has an empty note and reaches the
            // test below, which raises ValueError.
            const RowFit fit = Unlocked(
                [&](const std::function<bool()>& stop) { return FitNetworkOnRows(which, values, rows, state, stop); },
                [](const RowFit& f) { return f.Interrupted ? f.Error : std::string(); });
            if (!fit.Done) throw py::value_error(fit.Error);
            py::dict out;
            out["weights"] = WeightsOf(fit.Network);
            out["extra"] = fit.Network.Extra;
            // The generator's state after training, in the form the "state" argument takes, so a
            // further fit can carry on from it.
            out["state"] = fit.StateAfter;
            out["rmse_training"] = fit.RmseTraining ? py::object(py::float_(*fit.RmseTraining)) : py::object(py::none());
            out["step"] = fit.Network.Step;
            return out;
        },
        py::arg("network"), py::arg("values"), py::arg("X"), py::arg("classes"), py::arg("class_count"),
        py::arg("training"), py::arg("state"));

    m.def("layer_outputs", [](const std::vector<FloatArray>& weights, const FloatArray& x, int layer) {
        const SavedNetwork net = NetworkOf(weights);
        const RowMatrix rows = MatrixOf(x, "X");
        const std::vector<float> out =
            Unlocked([&](const std::function<bool()>&) { return LayerOutputsOfRows(net, rows, layer); });
        // Sizes is read only for a layer the network computes: with LayerCount 3 that is 1 or 2.
        // Any other number gives an array of 0 columns.
        return ArrayOf(out, rows.Rows, layer >= 1 && layer < net.LayerCount ? net.Sizes[layer] : 0);
    });

    m.def("decisions", [](const std::vector<FloatArray>& weights, const FloatArray& x, int classCount, float reject) {
        const SavedNetwork net = NetworkOf(weights);
        const RowMatrix rows = MatrixOf(x, "X");
        const RowDecisions d =
            Unlocked([&](const std::function<bool()>&) { return DecisionsOfRows(net, rows, classCount, reject); });
        py::array_t<int> winner(static_cast<py::ssize_t>(d.Winner.size()));
        py::array_t<float> uncertainty(static_cast<py::ssize_t>(d.Uncertainty.size()));
        py::array_t<bool> rejected(static_cast<py::ssize_t>(d.Rejected.size()));
        // The three arrays run in parallel, entry i belonging to row i. The loop follows Winner,
        // so Uncertainty and Rejected have to be at least as long.
        for (std::size_t i = 0; i < d.Winner.size(); ++i) {
            winner.mutable_data()[i] = d.Winner[i];
            uncertainty.mutable_data()[i] = d.Uncertainty[i];
            rejected.mutable_data()[i] = d.Rejected[i] != 0;
        }
        return py::make_tuple(ArrayOf(d.Outputs, rows.Rows, classCount), winner, uncertainty, rejected);
    });

    m.def(
        "distances",
        [](int metric, float l0, const FloatArray& query, const FloatArray& fitted, const py::object& metricWeights) {
            const RowMatrix q = MatrixOf(query, "X"), f = MatrixOf(fitted, "the fitted rows");
            // Declared outside the lambda because the work receives a pointer to it. None leaves
            // it empty, and the pointer is then null.
            std::optional<SavedNetwork> net;
            if (!metricWeights.is_none()) net = NetworkOf(metricWeights.cast<std::vector<FloatArray>>());
            const std::vector<float> out = Unlocked([&](const std::function<bool()>&) {
                return DistancesOfRows(metric, l0, q, f, net ? &*net : nullptr);
            });
            // One row per query row and one column per fitted row: 3 queries against 10 fitted
            // rows give 3 x 10.
            return ArrayOf(out, q.Rows, f.Rows);
        },
        py::arg("metric"), py::arg("l0"), py::arg("query"), py::arg("fitted"), py::arg("metric_weights") = py::none());

    // Every operating point of genuine against impostor scores (experiments/measures.h).
    m.def("verification_curve", [](const FloatArray& genuineScores, const FloatArray& impostorScores) {
        const std::vector<float> genuine = FloatsOf(genuineScores), impostor = FloatsOf(impostorScores);
        // Computed with the lock held, on the copies made above.
        const std::vector<DetPoint> det = Det(std::span<const float>(genuine), std::span<const float>(impostor));
        py::dict out;
        // The points are split into five lists of equal length; the same index in each belongs to
        // the same operating point.
        std::vector<float> threshold;
        std::vector<double> far, frr, farProbit, frrProbit;
        for (const DetPoint& p : det) {
            threshold.push_back(p.Threshold);
            far.push_back(p.Far);
            frr.push_back(p.Frr);
            farProbit.push_back(p.FarProbit);
            frrProbit.push_back(p.FrrProbit);
        }
        out["threshold"] = threshold;
        out["far"] = far;
        out["frr"] = frr;
        out["far_probit"] = farProbit;
        out["frr_probit"] = frrProbit;
        // Worked out from the scores themselves, not from the lists above; an empty optional
        // becomes None.
        const std::optional<double> eer = Eer(std::span<const float>(genuine), std::span<const float>(impostor));
        out["eer"] = eer ? py::object(py::float_(*eer)) : py::object(py::none());
        return out;
    });
}

}  // namespace zarvik_python
