/*
 * Trains networks on plain rows of numbers instead of a face database, and runs saved networks
 * over such rows. Training checks options and rows, lays the rows out as a database inside a
 * private Workbench, and then takes the same initialise and learn steps as the panel. The
 * functions for outputs, decisions and network distances rebuild a network from its saved form and
 * feed it row by row through RowSlots. Bad arguments throw OptionError, while a refusal or a stop
 * during training comes back in the RowFit. Two globals are involved: training sets the random
 * state, and deciding swaps TheFaceDB for a while.
 */
#include "workbench/array_fit.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "experiments/metrics.h"
#include "facedb/random.h"
#include "workbench/experiment_panel.h"
#include "workbench/option_text.h"
#include "workbench/workbench.h"

namespace {

// The options of each network: its own, then the step, weight and thread options every
// layered network takes.
std::vector<std::string> WithLayerOptions(std::vector<std::string> own) {
    for (const char* name : {"step-from", "step-to", "no-constant-step", "no-adaptive-step", "range", "width", "gauss",
                             "threads"})
        own.emplace_back(name);
    return own;
}
// These lists last for the whole program, so RowNetworkOptions can hand out references to them.
const std::vector<std::string> ClassifierOptions = WithLayerOptions({"layers", "layer1", "layer2", "loops", "reject"});
const std::vector<std::string> RecirculationOptions = WithLayerOptions({"npca-hidden", "npca-loops"});
const std::vector<std::string> MetricOptions = WithLayerOptions({"metric", "l0", "layers", "layer1", "layer2", "loops"});

// A host that shows nothing; the only thing it passes on is the question whether to stop.
class QuietHost : public Host {
public:
    explicit QuietHost(const std::function<bool()>& stop) : stop_(stop) {}
    void SetStatus(const std::string&) override {}
    void SetTitle(const std::string&) override {}
    bool StopRequested() override { return stop_ && stop_(); }

private:
    // Held by reference, not copied: the caller's function has to outlive the host. An empty
    // function means that nobody asks to stop.
    const std::function<bool()>& stop_;
};

// The shape and the list lengths are checked first, because the loop below indexes Class and
// Training by row. An empty Training list means that all rows train. A class without rows is
// accepted.
void CheckRows(const LabelledRows& rows) {
    const RowMatrix& x = rows.X;
    if (x.Rows <= 0 || x.Columns <= 0)
        throw OptionError{"the rows hold no values: " + std::to_string(x.Rows) + " x " + std::to_string(x.Columns)};
    if (x.Columns > MaxNeurons)
        throw OptionError{"rows of " + std::to_string(x.Columns) + " values: a network layer takes at most " +
                          std::to_string(MaxNeurons)};
    if (rows.ClassCount <= 0) throw OptionError{"no class: the rows need at least one"};
    if (static_cast<int>(rows.Class.size()) != x.Rows ||
        (!rows.Training.empty() && static_cast<int>(rows.Training.size()) != x.Rows))
        throw OptionError{"the classes and training marks must give one value per row"};
    bool anyTraining = false;
    for (int i = 0; i < x.Rows; ++i) {
        const int c = rows.Class[static_cast<std::size_t>(i)];
        // With a ClassCount of 3 the classes 0, 1 and 2 pass, and 3 is refused; FillDatabase later
        // uses the number directly as an index.
        if (c < 0 || c >= rows.ClassCount)
            throw OptionError{"row " + std::to_string(i) + ": class " + std::to_string(c) + " outside 0.." +
                              std::to_string(rows.ClassCount - 1)};
        anyTraining = anyTraining || rows.Training.empty() || rows.Training[static_cast<std::size_t>(i)] != 0;
        const float* v = x.Row(i);
        // A single NaN or infinity would spread through the sums into the weights, so it is
        // reported here with its row and column.
        for (int k = 0; k < x.Columns; ++k)
            if (!std::isfinite(v[k]))
                throw OptionError{"row " + std::to_string(i) + ", value " + std::to_string(k) + " is not a finite number"};
    }
    if (!anyTraining) throw OptionError{"no row is marked for training"};
}

// Looks at the names alone; the values are read later with the settings. It has to see the
// caller's options before FitNetworkOnRows adds "method", which is in none of the lists.
void CheckOptions(RowNetwork which, const SettingValues& values) {
    const std::vector<std::string>& allowed = RowNetworkOptions(which);
    for (const auto& [name, text] : values) {
        bool found = false;
        for (const std::string& a : allowed) found = found || a == name;
        if (!found) throw OptionError{"option --" + name + " does not apply to this network"};
    }
}

// The rows as the database and input set of wb: classes in ascending order, each class's
// rows in row order.
void FillDatabase(Workbench& wb, const LabelledRows& rows, CClassSet<float>& set) {
    CFaceDB& db = wb.FaceDB;
    std::vector<int> perClass(static_cast<std::size_t>(rows.ClassCount), 0);
    std::vector<std::pair<int, int>> slot(static_cast<std::size_t>(rows.X.Rows));
    for (int i = 0; i < rows.X.Rows; ++i) {
        const int c = rows.Class[static_cast<std::size_t>(i)];
        // Gives each row its class and its position within that class, counting the class sizes on
        // the way. Rows of classes 1, 0, 1 get the slots (1,0), (0,0) and (1,1), and perClass ends
        // as 1, 2.
        slot[static_cast<std::size_t>(i)] = {c, perClass[static_cast<std::size_t>(c)]++};
    }
    // The counts have to be complete here, since the names and marks below are written into the
    // classes and samples this shape provides.
    db.SetShape(perClass);
    for (int c = 0; c < rows.ClassCount; ++c) std::snprintf(db.Classes[c].Name, sizeof db.Classes[c].Name, "%d", c);
    for (int i = 0; i < rows.X.Rows; ++i) {
        const auto [c, s] = slot[static_cast<std::size_t>(i)];
        SampleRecord& sample = db.Classes[c].Samples[s];
        std::snprintf(sample.Name, sizeof sample.Name, "row %d", i);
        sample.Training = rows.Training.empty() || rows.Training[static_cast<std::size_t>(i)] != 0 ? 1 : 0;
        // One training row is enough to authorize its class; a class with none keeps the value it
        // had after SetShape.
        if (sample.Training) db.Classes[c].Authorized = 1;
    }
    // A row passes for a picture one pixel high, with as many pixels as the row has values.
    db.Width = rows.X.Columns;
    db.Height = 1;
    db.SampleSize = rows.X.Columns;
    set.AllocateForDatabase(db, rows.X.Columns);
    for (int i = 0; i < rows.X.Rows; ++i) {
        const auto [c, s] = slot[static_cast<std::size_t>(i)];
        std::memcpy(set.Vectors[c][s], rows.X.Row(i), sizeof(float) * static_cast<std::size_t>(rows.X.Columns));
    }
    set.Changed();
}

// A network to run rows through, made from a saved one.
template <class Net>
std::unique_ptr<Net> NetworkOf(const SavedNetwork& saved) {
    // Checked before anything is loaded, so the callers can rely on the layer count, sizes and
    // weights of a network they get back.
    const std::string problem = SavedNetworkProblem(saved);
    if (!problem.empty()) throw OptionError{"the network cannot be run: " + problem};
    auto net = std::make_unique<Net>();
    saved.Into(*net);
    return net;
}

// Two slots of a sample set pointed at rows held elsewhere, so that SetInput reads them where
// they are (the set frees only its own block).
class RowSlots {
public:
    // One class with two samples: slot 0 holds the row being run, slot 1 the second row of a pair,
    // which only the metric network uses.
    explicit RowSlots(int length) {
        set_.ReserveInOrder(2, length);
        set_.ShapeInOrder({2});
    }
    CClassSet<float>* Set() { return &set_; }
    // The cast is needed because the set stores pointers to writable values. The row is not
    // copied, so it has to stay alive until the network has read it.
    void Point(int s, const float* row) { set_.Vectors[0][s] = const_cast<float*>(row); }

private:
    CClassSet<float> set_;
};

// TheFaceDB as a database of classCount classes while the classifier decides, then as before.
class ClassCountScope {
public:
    // The classes get no samples, as only their number is wanted. The change is global: as long as
    // this object lives, other code that reads TheFaceDB sees this database too.
    explicit ClassCountScope(int classCount) : db_(std::make_unique<CFaceDB>(nullptr)), before_(TheFaceDB) {
        db_->SetShape(std::vector<int>(static_cast<std::size_t>(classCount), 0));
        TheFaceDB = db_.get();
    }
    // The destructor's body runs before db_ is destroyed, so TheFaceDB is back at the earlier
    // database before this one goes away. This also happens when an exception ends the scope.
    ~ClassCountScope() { TheFaceDB = before_; }
    ClassCountScope(const ClassCountScope&) = delete;
    ClassCountScope& operator=(const ClassCountScope&) = delete;

private:
    std::unique_ptr<CFaceDB> db_;
    CFaceDB* before_;
};

// Zero rows are accepted, even without values, and lead to empty results; the column count has to
// match all the same.
void CheckColumns(const SavedNetwork& net, const RowMatrix& x, int expected) {
    if (x.Rows < 0 || (x.Rows > 0 && x.Values == nullptr)) throw OptionError{"no rows given"};
    if (x.Columns != expected)
        throw OptionError{"rows of " + std::to_string(x.Columns) + " values, the network takes " +
                          std::to_string(expected) + " (" + NetworkRoleName(net.Role) + ")"};
}

}  // namespace

const std::vector<std::string>& RowNetworkOptions(RowNetwork which) {
    switch (which) {
        case RowNetwork::Classifier: return ClassifierOptions;
        case RowNetwork::Recirculation: return RecirculationOptions;
        case RowNetwork::Metric: break;
    }
    return MetricOptions;
}

// There are three ways out: OptionError for arguments that cannot work, a RowFit with Error set
// when the workbench refuses or learning was stopped, and one with Done set when the network is
// complete. StateAfter lets a caller carry on the random sequence where training left it.
RowFit FitNetworkOnRows(RowNetwork which, const SettingValues& values, const LabelledRows& rows, std::uint64_t state,
                        const std::function<bool()>& stop) {
    CheckOptions(which, values);
    SettingValues given = values;
    given["method"] = which == RowNetwork::Classifier ? "MLP" : "NPCA + Metric";
    const ExperimentSettings s = ReadSettingsWithoutDatabase(given);
    // Only metrics computed by a network have something to learn; asking to train one of the
    // others is an error, not an empty result.
    if (which == RowNetwork::Metric && !IsNetworkMetric(s.Metric))
        throw OptionError{std::string("option --metric: \"") + FindMetric(s.Metric)->Text +
                          "\" measures without a network; nothing is trained for it"};
    CheckRows(rows);

    QuietHost host(stop);
    // The workbench holds large fixed tables: keep it off the stack.
    auto wb = std::make_unique<Workbench>(host);
    SetUpPanel(s, *wb);
    // The panel as a run applies it once its database is open, then the network chosen: no
    // database is held yet, so the input computation these ask for finds nothing to compute.
    wb->ApplyParameterPanel();
    const int item = which == RowNetwork::Recirculation ? 0 : which == RowNetwork::Classifier ? 1 : 2;
    ChooseNetwork(s, *wb, item, which == RowNetwork::Recirculation ? s.NpcaLoops : s.Loops);

    // The metric network learns from NetInput, the other two from RawInput. The rows are written
    // straight into that set, so no input computation runs on them.
    CClassSet<float>& set = which == RowNetwork::Metric ? wb->NetInput : wb->RawInput;
    FillDatabase(*wb, rows, set);
    CMLP& net = *wb->CurrentNet;
    net.Inputs = &set;
    // Set after the panel and the database are ready, so that random numbers drawn during the
    // setup cannot shift those used for training.
    SetRandomState(state);
    // Taken before the main components are computed, so that a refusal there is noticed below as
    // well as one from the two clicks.
    const int refusalsBefore = wb->RefusalCount;
    if (which == RowNetwork::Recirculation) {
        // A database just opened has its main components pending, and the first choice of
        // NPCA in the list computes them, initialising the network it has never initialised:
        // those draws come before Init NN's.
        wb->ComponentsPending = true;
        wb->ComputeMainComponents();
    }
    RowFit fit;
    // Learning is not started if the initialisation fails. The count is compared too, because a
    // step can be refused without any of these calls returning false.
    if (!wb->InitNNClick() || !wb->LearnAllClick() || wb->RefusalCount != refusalsBefore) {
        fit.Error = wb->LastRefusal;
        return fit;
    }
    fit.StateAfter = RandomState();
    // A stopped network is not handed out: the caller learns the loop at which it ended, but
    // Network stays unset and Done stays false.
    if (net.StoppedAfterLoop > 0) {
        fit.Interrupted = true;
        fit.Error = std::string(net.NetName) + " stopped after loop " + std::to_string(net.StoppedAfterLoop) + " of " +
                    std::to_string(wb->LearnLoopCount);
        return fit;
    }
    // The last argument depends on the role: the number of hidden neurons for the recirculation
    // network, the pair mode for the metric network, 0 for the classifier.
    if (which == RowNetwork::Classifier)
        fit.Network = SavedNetwork::From(net, RoleClassifier, 0);
    else if (which == RowNetwork::Recirculation)
        fit.Network = SavedNetwork::From(net, RoleRecirculation, wb->NPCA.HiddenCount);
    else
        fit.Network = SavedNetwork::From(net, RoleMetric, wb->NNMetric.PairMode);
    // Mark 1 is the value FillDatabase gives to training rows, so this is the error over the rows
    // the network learned from.
    if (wb->ImagesOfMark(1) > 0) fit.RmseTraining = net.MeanError(1);
    fit.Done = true;
    return fit;
}

// An empty string means that the network can be run. The layer count is checked first because it
// bounds the walk through Sizes. Layers of 4, 3 and 2 neurons need 4·3 + 3·2 = 18 weights.
std::string SavedNetworkProblem(const SavedNetwork& net) {
    if (net.LayerCount < 2 || net.LayerCount > MaxLayers)
        return std::to_string(net.LayerCount) + " layers, 2 to " + std::to_string(MaxLayers) + " allowed";
    std::size_t weights = 0;
    for (int l = 0; l < net.LayerCount; ++l) {
        if (net.Sizes[l] < 1 || net.Sizes[l] > MaxNeurons)
            return "layer " + std::to_string(l) + " of " + std::to_string(net.Sizes[l]) + " neurons, 1 to " +
                   std::to_string(MaxNeurons) + " allowed";
        if (l > 0) weights += static_cast<std::size_t>(net.Sizes[l]) * static_cast<std::size_t>(net.Sizes[l - 1]);
    }
    if (net.Weights.size() != weights)
        return std::to_string(net.Weights.size()) + " weights, the layers need " + std::to_string(weights);
    for (std::size_t w = 0; w < weights; ++w)
        if (!std::isfinite(net.Weights[w])) return "weight " + std::to_string(w) + " is not a finite number";
    return "";
}

std::vector<float> LayerOutputsOfRows(const SavedNetwork& saved, const RowMatrix& x, int layer) {
    auto net = NetworkOf<CMLP1>(saved);
    // Layer 0 is the input itself and is refused; a network of three layers accepts 1 and 2.
    if (layer < 1 || layer >= saved.LayerCount)
        throw OptionError{"layer " + std::to_string(layer) + ": the network's layers are 1 to " +
                          std::to_string(saved.LayerCount - 1)};
    CheckColumns(saved, x, saved.Sizes[0]);
    const int width = saved.Sizes[layer];
    // One block, row after row: the outputs for row i start at i times width.
    std::vector<float> out(static_cast<std::size_t>(x.Rows) * static_cast<std::size_t>(width));
    RowSlots slots(x.Columns);
    net->Inputs = slots.Set();
    for (int i = 0; i < x.Rows; ++i) {
        // The same slot is pointed at each row in turn, so this has to come before SetInput reads
        // it.
        slots.Point(0, x.Row(i));
        net->SetInput(0, 0);
        net->Forward();
        std::memcpy(out.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(width), net->Outputs[layer],
                    sizeof(float) * static_cast<std::size_t>(width));
    }
    return out;
}

RowDecisions DecisionsOfRows(const SavedNetwork& saved, const RowMatrix& x, int classCount, float rejectThreshold) {
    auto net = NetworkOf<CMLP1>(saved);
    CheckColumns(saved, x, saved.Sizes[0]);
    // The loop below copies classCount values out of the last layer, so that layer has to be
    // exactly that wide.
    if (saved.Sizes[saved.LayerCount - 1] != classCount)
        throw OptionError{"the network has " + std::to_string(saved.Sizes[saved.LayerCount - 1]) + " outputs for " +
                          std::to_string(classCount) + " classes"};
    RowDecisions d;
    d.Outputs.resize(static_cast<std::size_t>(x.Rows) * static_cast<std::size_t>(classCount));
    d.Winner.resize(static_cast<std::size_t>(x.Rows));
    d.Uncertainty.resize(static_cast<std::size_t>(x.Rows));
    d.Rejected.resize(static_cast<std::size_t>(x.Rows));
    net->RejectThreshold = rejectThreshold;
    ClassCountScope classes(classCount);
    RowSlots slots(x.Columns);
    net->Inputs = slots.Set();
    for (int i = 0; i < x.Rows; ++i) {
        const auto r = static_cast<std::size_t>(i);
        slots.Point(0, x.Row(i));
        net->SetInput(0, 0);
        net->Forward();
        // Decide comes before the next two lines because they read the winner and the uncertainty
        // it leaves in the network for this row.
        d.Rejected[r] = net->Decide() ? 1 : 0;
        d.Winner[r] = net->Winner;
        d.Uncertainty[r] = net->Uncertainty;
        std::memcpy(d.Outputs.data() + r * static_cast<std::size_t>(classCount), net->Outputs[net->LastLayer],
                    sizeof(float) * static_cast<std::size_t>(classCount));
    }
    return d;
}

// Returns one distance per pair, with a line of fitted.Rows values for each query row. With 2
// query and 3 fitted rows, the pair (1, 2) is at index 1·3 + 2 = 5.
std::vector<float> DistancesOfRows(int metric, float l0Threshold, const RowMatrix& query, const RowMatrix& fitted,
                                   const SavedNetwork* metricNet) {
    const MetricRow* row = FindMetric(metric);
    if (row == nullptr) throw OptionError{"metric " + std::to_string(metric) + " unknown"};
    if (query.Columns != fitted.Columns)
        throw OptionError{"query rows of " + std::to_string(query.Columns) + " values, fitted rows of " +
                          std::to_string(fitted.Columns)};
    std::vector<float> out(static_cast<std::size_t>(query.Rows) * static_cast<std::size_t>(fitted.Rows));
    auto at = [&](int i, int j) -> float& {
        return out[static_cast<std::size_t>(i) * static_cast<std::size_t>(fitted.Rows) + static_cast<std::size_t>(j)];
    };
    const int m = query.Columns;
    // Plain metrics need no network, so metricNet is ignored here; l0Threshold in turn is used
    // only in this branch.
    if (row->Kind == MetricKind::Plain) {
        for (int i = 0; i < query.Rows; ++i)
            for (int j = 0; j < fitted.Rows; ++j) at(i, j) = row->Distance(query.Row(i), fitted.Row(j), m, l0Threshold);
        return out;
    }
    if (metricNet == nullptr) throw OptionError{std::string("the metric \"") + row->Text + "\" needs its network"};
    auto net = NetworkOf<CNNMetric>(*metricNet);
    // The pair mode comes from the chosen metric, not from the saved network, and is set before
    // DataMismatch is asked.
    net->PairMode = row->PairMode;
    RowSlots slots(m);
    net->Inputs = slots.Set();
    if (!net->DataMismatch().empty()) throw OptionError{"the metric network does not fit the rows: " + net->DataMismatch()};
    for (int i = 0; i < query.Rows; ++i) {
        // The query row stays in slot 0 for the whole inner loop, while slot 1 moves on to the
        // next fitted row.
        slots.Point(0, query.Row(i));
        for (int j = 0; j < fitted.Rows; ++j) {
            // As a recognition run asks it: the candidate second, the recognised image first.
            slots.Point(1, fitted.Row(j));
            net->SetSecondInput(0, 1);
            net->SetInput(0, 0);
            net->Forward();
            // The sign is turned so that a higher output counts as nearer: outputs of 0.9 and 0.2
            // become -0.9 and -0.2, and the first is the smaller distance. These values are for
            // ranking and can be negative.
            at(i, j) = -net->Outputs[net->LastLayer][0];
        }
    }
    return out;
}
