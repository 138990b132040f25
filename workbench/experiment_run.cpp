#include "workbench/experiment_run.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "experiments/acceptance.h"
#include "experiments/measure_csv.h"
#include "experiments/measures.h"
#include "experiments/result_table.h"
#include "experiments/run_reports.h"
#include "experiments/run_scores.h"
#include "facedb/memory_budget.h"
#include "facedb/output_file.h"
#include "facedb/random.h"
#include "facedb/split.h"
#include "workbench/experiment_panel.h"
#include "workbench/json_text.h"
#include "workbench/option_text.h"
#include "workbench/pairs_run.h"
#include "workbench/plot_data.h"
#include "workbench/workbench.h"

struct NpcaReuse::Entry {
    std::uint64_t StateBefore = 0, StateAfter = 0;
    SavedNetwork Network;
};
struct NpcaReuse::Store {
    std::map<std::string, Entry> Entries;
    int Reused = 0;
};
NpcaReuse::NpcaReuse() : Kept(std::make_unique<Store>()) {}
NpcaReuse::~NpcaReuse() = default;
int NpcaReuse::Trained() const { return static_cast<int>(Kept->Entries.size()); }
int NpcaReuse::Reused() const { return Kept->Reused; }

std::string ProtocolText(const ExperimentSettings& s) {
    if (s.Pairs) return "verification pairs";
    std::string text = s.Protocol.Protocol.UsesShares() ? std::string("split \"") + TrainingPercentNames[s.Split] + "\""
                                                        : s.Protocol.Protocol.Describe();
    if (s.Protocol.InnerFolds > 0)
        text += "; validation within its training images, inner fold " + std::to_string(s.Protocol.InnerFold) + " of " +
                std::to_string(s.Protocol.InnerFolds);
    return text;
}

std::string NpcaReuseKey(const ExperimentSettings& s) {
    if (!MethodOf(s.Method).TrainsNpca || s.LoadNet || s.Curve) return "";
    std::string key;
    for (const SettingRow& row : ExperimentSettingTable()) {
        if (row.Stage != SettingStage::Upstream) continue;
        const auto it = s.Given.find(row.Name);
        key += row.Name;
        key += it == s.Given.end() ? std::string("\x01") : "=" + it->second;
        key += '\0';
    }
    return key;
}

namespace {

// Passes status texts on as the status line shows them.
class RunHost : public Host {
public:
    RunHost(const RunTexts& texts, const std::function<bool()>& stop) : texts_(texts), stop_(stop) {}
    std::string LastStatus;
    // The window's start-up and the panel set up before the database is opened write texts
    // about a database that is not there yet ("Input not computed: no database ..."); the
    // user sees the texts from seeding on.
    bool Quiet = true;
    void SetStatus(const std::string& text) override {
        LastStatus = text;
        if (!Quiet) Show(text);
    }
    void SetImageStatus(const std::string& text) override {
        if (texts_.Images) Show(text);
    }
    void LogText(const std::string& text) override {
        if (texts_.Images) Show(text);
    }
    void SetTitle(const std::string&) override {}
    bool StopRequested() override { return stop_ && stop_(); }

    // While held, texts wait until Release passes them on: a run whose outcome is judged
    // afterwards shows its summary only when it stands. Release(failed) leaves out `dropped`.
    void Hold() { holding_ = true; }
    void Release(bool failed, const std::string& dropped = std::string()) {
        holding_ = false;
        for (const std::string& text : held_)
            if (text != dropped && texts_.Write) texts_.Write(text, failed);
        held_.clear();
    }

private:
    void Show(const std::string& text) {
        if (!texts_.Write) return;
        if (holding_) held_.push_back(text);
        else texts_.Write(text, false);
    }
    const RunTexts& texts_;
    const std::function<bool()>& stop_;
    bool holding_ = false;
    std::vector<std::string> held_;
};

// The first node of the tree that lists class c with its samples.
FaceTreeNode* ClassNode(const std::vector<std::unique_ptr<FaceTreeNode>>& nodes, int c) {
    for (const auto& node : nodes) {
        if (!node->HasChildren()) continue;
        if (!node->FirstChild()->HasChildren()) {
            if (node->Data == c) return node.get();
            continue;
        }
        if (FaceTreeNode* found = ClassNode(node->Children, c)) return found;
    }
    return nullptr;
}

std::string ClassName(const ClassRecord& cls) { return std::string(cls.Name, strnlen(cls.Name, sizeof cls.Name)); }

// Marks the class named `name` negative as Ctrl+click on its tree node does (a class already
// negative stays so).
void MarkNegative(Workbench& wb, const std::string& name, const std::string& dbPath) {
    for (int c = 0; c < wb.FaceDB.ClassCount; ++c) {
        const ClassRecord& cls = wb.FaceDB.Classes[c];
        if (name != ClassName(cls)) continue;
        FaceTreeNode* node = ClassNode(wb.Tree.TopLevel(), c);
        if (node == nullptr) break;
        if (cls.Negative) return;
        wb.Tree.Select(node);
        wb.NegativeToggle();
        wb.Tree.Select(nullptr);
        return;
    }
    throw OptionError{"option --negative: no class \"" + name + "\" in \"" + dbPath + "\""};
}

int FindClass(const Workbench& wb, const std::string& name) {
    for (int c = 0; c < wb.FaceDB.ClassCount; ++c)
        if (name == ClassName(wb.FaceDB.Classes[c])) return c;
    return -1;
}

// Recognises an outside image as the "?" button does: true with its verdict (empty for the
// method "NPCA + Metric", which writes none), or false with the refusal.
bool RecognizeUnknown(Workbench& wb, RunHost& host, const std::string& path, std::string& text) {
    host.LastStatus.clear();
    const int refusalsBefore = wb.RefusalCount;
    wb.RecognizeImageFile(path);
    text = host.LastStatus;
    // A refused verdict (a classifier that does not fit) is no verdict.
    if (wb.RefusalCount != refusalsBefore || wb.Tree.UnknownNode == nullptr ||
        wb.CurrentClass != wb.FaceDB.ClassCount || text.rfind("Cannot ", 0) == 0) {
        if (text.empty()) text = "cannot recognize \"" + path + "\"";
        return false;
    }
    return true;
}

template <class T>
void AddOptional(JsonObject& o, const std::string& key, const std::optional<T>& value) {
    if (value) o.Add(key, *value);
    else o.Add(key, nullptr);
}

std::string NumberOrNull(const std::optional<double>& v) { return v ? JsonNumber(*v) : "null"; }

// The threshold chosen on the development persons' comparison scores and the rates it gives
// there and on the other persons' (experiments/dev_eval.h): flat members of the result, null
// where the scores give none.
void AddDevEval(const ExperimentSettings& s, Workbench& wb, const FaceTreeNode* node, JsonObject& json) {
    std::set<std::string> dev(s.DevPersons.begin(), s.DevPersons.end());
    // Without names: every other person in class order, the first, the third, ...
    if (s.DevPersons.empty())
        for (int c = 0; c < wb.FaceDB.ClassCount; c += 2) dev.insert(ClassName(wb.FaceDB.Classes[c]));
    ScoreRecords records;
    std::string why;
    DevEvalRates r;
    if (ExtractScores(wb, ScoreOptions{ScoredImagesOf(wb.Tree, node), false}, &records, &why))
        r = DevEvalOfRecords(*s.DevThreshold, records, dev);
    json.Add("dev_eval", s.DevThreshold->Text());
    AddOptional(json, "dev_threshold", r.Threshold);
    AddOptional(json, "dev_far", r.Dev.Far);
    AddOptional(json, "dev_frr", r.Dev.Frr);
    AddOptional(json, "dev_hter", r.DevHter);
    AddOptional(json, "eval_far", r.Eval.Far);
    AddOptional(json, "eval_frr", r.Eval.Frr);
    AddOptional(json, "eval_hter", r.EvalHter);
    json.Add("dev_genuine", r.DevGenuine)
        .Add("dev_impostor", r.DevImpostor)
        .Add("eval_genuine", r.EvalGenuine)
        .Add("eval_impostor", r.EvalImpostor);
}


// The verification figures of every method, from its comparison scores: eer (a fraction) and
// eer_percent, the score threshold there (for "NPCA + Metric" also as the distance), the
// acceptance rates at two false-accept rates, the area under the ROC and the pair counts.
// Each is null where the scores give none (no genuine or no impostor comparison).
const char* const VerificationKeys[] = {"eer", "eer_percent", "eer_threshold", "tar_at_far_1_percent",
                                        "tar_at_far_0_1_percent", "auc", "genuine_pairs", "impostor_pairs"};

// The figures are null when there are none (nullptr: the scores would not fit the memory).
void AddVerification(const VerificationFigures* figures, bool metric, JsonObject& json) {
    if (figures == nullptr) {
        for (const char* key : VerificationKeys) json.Add(key, nullptr);
        if (metric) json.Add("eer_distance", nullptr);
        return;
    }
    const VerificationFigures& f = *figures;
    AddOptional(json, "eer", f.Eer);
    AddOptional(json, "eer_percent", f.Eer ? std::optional<double>(*f.Eer * 100.0) : std::nullopt);
    AddOptional(json, "eer_threshold", f.EerThreshold);
    // The metric method's score is minus the distance: the threshold as the distance a user
    // compares with.
    if (metric)
        AddOptional(json, "eer_distance", f.EerThreshold ? std::optional<float>(-*f.EerThreshold) : std::nullopt);
    AddOptional(json, "tar_at_far_1_percent", f.TarAtFar1Percent);
    AddOptional(json, "tar_at_far_0_1_percent", f.TarAtFar01Percent);
    AddOptional(json, "auc", f.Auc);
    json.Add("genuine_pairs", static_cast<int>(f.GenuinePairs)).Add("impostor_pairs", static_cast<int>(f.ImpostorPairs));
}

// A method's training in a run: each network through the run's own steps.
class RunTraining : public MethodTraining {
public:
    RunTraining(Workbench& wb, int metric, std::function<bool(NetworkRole)> train)
        : wb_(wb), metric_(metric), train_(std::move(train)) {}
    bool TrainNetwork(NetworkRole role) override { return train_(role); }
    int Metric() const override { return metric_; }
    Lab& Session() override { return wb_; }

private:
    Workbench& wb_;
    int metric_;
    std::function<bool(NetworkRole)> train_;
};

// The reports of the run's comparison scores (experiments/run_reports.h): the verification
// figures, cmc, dir_at_far, hter and d_prime in the JSON, the report files asked for, and for a
// method of nearest images, which rejects nothing, the genuine/impostor curve of its distances
// as --roc. False with why when a file cannot be written or the scores a file needs cannot be
// computed.
bool WriteReports(const ExperimentSettings& s, Workbench& wb, const FaceTreeNode* node, JsonObject& json,
                  std::string* error) {
    const bool metric = !RanksClasses(wb.Method());
    const bool metricRoc = s.Roc && metric;
    const bool anyFile = s.Scores || s.Cmc || s.Det || s.PerPerson || metricRoc;
    const ScoreOptions options{ScoredImagesOf(wb.Tree, node), true};
    // The JSON's figures alone come from the scores one probe at a time; the files need them all.
    RunReport report;
    RunSummary summary;
    std::string why;
    const bool computed = anyFile ? ComputeRunReport(wb, options, &report, &why)
                                  : ComputeRunSummary(wb, options, &summary, &why);
    if (!computed) {
        if (anyFile) {
            *error = why;
            return false;
        }
        AddVerification(nullptr, metric, json);
        for (const char* key : {"cmc", "dir_at_far", "hter", "d_prime"}) json.Add(key, nullptr);
        return true;
    }
    if (anyFile)
        summary = RunSummary{report.Cmc, report.DirAtFar, report.AtThreshold, report.DPrime,
                             VerificationFiguresOf(std::vector<float>(report.Split.Genuine),
                                                   std::vector<float>(report.Split.Impostor))};
    AddVerification(summary.Verification ? &*summary.Verification : nullptr, metric, json);
    std::vector<std::string> cmc;
    for (std::size_t r = 0; r < summary.Cmc.size() && r < static_cast<std::size_t>(ReportCmcRanks); ++r)
        cmc.push_back(JsonNumber(summary.Cmc[r]));
    JsonObject dir;
    for (std::size_t k = 0; k < ReportFars.size(); ++k)
        dir.AddRaw(JsonNumber(ReportFars[k]), NumberOrNull(summary.DirAtFar[k]));
    // No probe of a taught person: no identification rate at any rank.
    json.AddRaw("cmc", cmc.empty() ? "null" : JsonArray(cmc))
        .AddRaw("dir_at_far", dir.Str())
        .AddRaw("hter", NumberOrNull(summary.AtThreshold.Hter))
        .AddRaw("d_prime", NumberOrNull(summary.DPrime));
    if (!anyFile) return true;
    if (metricRoc && !WriteTextFileAtomically(*s.Roc, RocCsv(report.Roc), error)) return false;
    ReportFiles files;
    files.Scores = s.Scores;
    files.Cmc = s.Cmc;
    files.Det = s.Det;
    files.PerPerson = s.PerPerson;
    return WriteReportFiles(report, files, error);
}

// Writes every file asked for and adds the acceptance figures and the reports to json. False
// with the first failure's text (the files written before it stay).
bool WriteOutputs(const ExperimentSettings& s, Workbench& wb, const FaceTreeNode* node, JsonObject& json,
                  std::string* error) {
    // The classifier's rejection curve has an equal-error point of its own (false accepts
    // counted over every tested image): a figure apart from the verification EER, named apart.
    if (RanksClasses(wb.Method())) {
        const AcceptanceCurve roc = ComputeAcceptanceCurve(wb.Records);
        if (roc.HasEer)
            json.Add("acceptance_eer", roc.Eer)
                .Add("acceptance_eer_percent", roc.Eer * 100.0)
                .Add("acceptance_eer_threshold", roc.EerThreshold);
        else
            json.Add("acceptance_eer", nullptr).Add("acceptance_eer_percent", nullptr).Add("acceptance_eer_threshold", nullptr);
        if (s.Roc && !WriteAcceptanceCsv(*s.Roc, roc, error)) return false;
    }
    if (s.Curve && !WriteTextFileAtomically(*s.Curve, LearningCurveCsv(wb.LastCurve), error)) return false;
    if (s.Results && !WriteTextFileAtomically(*s.Results, ResultTableCsv(wb.Records, wb.FaceDB), error)) return false;
    if (s.Confusion) {
        // Persons x persons cells, and their text: thousands of persons take a lot of it.
        const std::uint64_t persons = static_cast<std::uint64_t>(std::max(wb.FaceDB.ClassCount, 0));
        const std::string why = MemoryShortage(persons * persons * (sizeof(int) + 2),
                                               "the confusion matrix of " + std::to_string(persons) + " persons");
        if (!why.empty()) {
            *error = "cannot write \"" + *s.Confusion + "\": " + why;
            return false;
        }
        if (!WriteTextFileAtomically(*s.Confusion,
                                     ConfusionCsv(ComputeConfusion(wb.Records, wb.FaceDB.ClassCount), wb.FaceDB), error))
            return false;
    }
    if (s.SaveNet && !wb.SaveNetworks(*s.SaveNet, error)) return false;
    return WriteReports(s, wb, node, json, error);
}

// The protocol's options as the settings echo them: each number where its protocol is in
// force, else null; the lists and the pairs file by the names given.
void AddProtocolSettings(const ExperimentSettings& s, JsonObject& o) {
    const SplitProtocol& p = s.Protocol.Protocol;
    auto number = [&](const char* key, bool inForce, int value) {
        if (inForce) o.Add(key, value);
        else o.Add(key, nullptr);
    };
    const bool folds = p.Rule == ProtocolRule::Folds, leaveOneOut = p.Rule == ProtocolRule::LeaveOneOut;
    number("folds", folds, p.Folds);
    number("fold", folds || leaveOneOut, p.Fold);
    o.Add("leave-one-out", leaveOneOut);
    number("train-per-person", p.Rule == ProtocolRule::PerPerson, p.TrainPerPerson);
    auto text = [&](const char* key) {
        const auto it = s.Given.find(key);
        if (it != s.Given.end()) o.Add(key, it->second);
        else o.Add(key, nullptr);
    };
    text("train-list");
    text("test-list");
    number("inner-folds", s.Protocol.InnerFolds > 0, s.Protocol.InnerFolds);
    number("inner-fold", s.Protocol.InnerFolds > 0, s.Protocol.InnerFold);
    text("pairs");
}

// Every option's value in effect: what was given, or the default, or what the networks used.
std::string SettingsJson(const ExperimentSettings& s, Workbench& wb, const CMLP& trained) {
    // The layers options set the network trained after NPCA, when the method has one.
    const std::vector<NetworkRole> roles = MethodNetworks(MethodOf(s.Method), s.Metric);
    const CMLP* second =
        !roles.empty() && roles.back() != RoleRecirculation ? &wb.NetworkOf(roles.back()) : nullptr;
    auto given = [&](const char* name) { return s.Given.count(name) > 0; };
    auto text = [&](const char* name) -> std::optional<std::string> {
        const auto it = s.Given.find(name);
        if (it == s.Given.end()) return std::nullopt;
        return it->second;
    };
    auto number = [&](const char* name, float inEffect) {
        return given(name) ? ParseFloat(*text(name), name, -1e9f, 1e9f) : inEffect;
    };
    JsonObject o;
    o.Add("db", s.Db)
        .Add("kind", DbKindNames[s.Kind])
        .Add("scale", DbScaleNames[s.Scale])
        .Add("mirror", s.Mirror);
    // A protocol decides the training images instead of the split.
    if (s.Protocol.Protocol.UsesShares() && !s.Pairs) o.Add("split", TrainingPercentNames[s.Split]);
    else o.Add("split", nullptr);
    AddProtocolSettings(s, o);
    o.Add("input", InputTypeTable()[s.Input].Text)
        .Add("method", MethodTable()[s.Method].Text)
        .Add("metric", MetricTable()[s.Metric].Text);
    // "Layers count" counts the layers after the input; a hidden size is shown where it exists.
    const int layers = second != nullptr ? second->LayerCount - 1 : 0;
    if (second != nullptr) o.Add("layers", layers);
    else o.Add("layers", nullptr);
    if (layers >= 2) o.Add("layer1", second->Sizes[1]);
    else o.Add("layer1", nullptr);
    if (layers >= 3) o.Add("layer2", second->Sizes[2]);
    else o.Add("layer2", nullptr);
    o.Add("npca-hidden", s.NpcaHidden)
        .Add("npca-loops", s.NpcaLoops)
        .Add("loops", s.Loops)
        .Add("step-from", number("step-from", trained.StepFrom))
        .Add("step-to", number("step-to", trained.StepTo))
        .Add("no-constant-step", trained.ConstStep == 0)
        .Add("no-adaptive-step", trained.AdaptStep == 0)
        .Add("range", number("range", trained.InitRange))
        .Add("width", number("width", trained.InitWidth))
        .Add("gauss", trained.GaussInit != 0)
        .Add("input-scale", wb.InputScaleValue)
        .Add("reject", wb.MLP.RejectThreshold)
        .Add("components", wb.Baseline.Components)
        .Add("radius", wb.Baseline.Radius)
        .Add("neighbors", wb.Baseline.Neighbors)
        .Add("grid-x", wb.Baseline.GridX)
        .Add("grid-y", wb.Baseline.GridY);
    if (wb.Baseline.HasThreshold()) o.Add("baseline-threshold", wb.Baseline.Threshold);
    else o.Add("baseline-threshold", nullptr);
    o.Add("l0", wb.L0Threshold)
        .Add("use-negative", s.UseNegative)
        .Add("no-use-mirrors", s.NoUseMirrors)
        .Add("block", wb.BlockSize)
        .Add("begin", wb.BandBegin)
        .Add("end", wb.BandEnd)
        .Add("ct-scale", s.CtScale)
        .Add("recognize", RecognizeNodeNames[s.Recognize])
        .Add("candidates", CandidatesInEffect(s));
    std::vector<std::string> negative;
    for (const std::string& name : s.Negative) negative.push_back(JsonString(name));
    o.AddRaw("negative", JsonArray(negative));
    AddOptional(o, "unknown", s.Unknown);
    if (s.DevThreshold) o.Add("dev-threshold", s.DevThreshold->Text());
    else o.Add("dev-threshold", nullptr);
    std::vector<std::string> devPersons;
    for (const std::string& name : s.DevPersons) devPersons.push_back(JsonString(name));
    if (s.DevThreshold) o.AddRaw("dev-persons", JsonArray(devPersons));
    else o.Add("dev-persons", nullptr);
    o.Add("seed", s.Seed).Add("threads", wb.TrainingThreads());
    AddOptional(o, "curve", s.Curve);
    if (s.Curve) o.Add("curve-every", s.CurveEvery);
    else o.Add("curve-every", nullptr);
    AddOptional(o, "roc", s.Roc);
    AddOptional(o, "results", s.Results);
    AddOptional(o, "confusion", s.Confusion);
    AddOptional(o, "save-net", s.SaveNet);
    AddOptional(o, "load-net", s.LoadNet);
    AddOptional(o, "scores", s.Scores);
    AddOptional(o, "cmc", s.Cmc);
    AddOptional(o, "det", s.Det);
    AddOptional(o, "per-person", s.PerPerson);
    return o.Str();
}

}  // namespace

ExperimentOutcome RunExperiment(const ExperimentSettings& s, const RunRequest& request) {
    if (s.Pairs) return RunPairsExperiment(s, request);
    ExperimentOutcome outcome;
    RunHost host(request.Texts, request.StopRequested);
    // The workbench is large: keep it off the stack.
    auto wb = std::make_unique<Workbench>(host);
    Controls& ctl = wb->Ctl;
    // Start-up has nothing to compute yet; from here on every refusal ends the run.
    const int refusalsBefore = wb->RefusalCount;
    auto refused = [&] { return wb->RefusalCount != refusalsBefore; };
    auto refusal = [&](const std::string& why) {
        outcome.Status = RunStatus::Refused;
        outcome.Error = "refused: " + why;
        return outcome;
    };

    SetUpPanel(s, *wb);

    ctl.SRand = std::to_string(s.Seed);
    host.Quiet = false;
    wb->SRandChange();

    wb->Protocol = s.Protocol.Protocol;
    wb->LoadOnly = s.Protocol.LoadOnly();
    // Opens the database as the window does, split by the protocol in force; false when refused.
    auto open = [&] {
        wb->OpenFaceDatabase(s.Kind, s.Scale, s.Db);
        if (!wb->ProtocolRefusal.empty())
            throw OptionError{"option " + s.Protocol.OptionName() + ": " + wb->ProtocolRefusal};
        if (refused()) return false;
        if (wb->LoadOnly && wb->FaceDB.ClassCount <= 0)
            throw OptionError{"option " + s.Protocol.OptionName() + ": no image the lists name is a face image of kind \"" +
                              DbKindNames[s.Kind] + "\" in \"" + s.Db + "\""};
        if (wb->FaceDB.ClassCount <= 0 || wb->FaceDB.ImageCount <= 0)
            throw OptionError{"no face images of kind \"" + std::string(DbKindNames[s.Kind]) + "\" found in \"" + s.Db +
                              "\"" + NotLoadedNote(wb->FaceDB)};
        ctl.InputType = s.Input;
        wb->InputTypeChange();
        if (s.InputScale) {
            ctl.InputScale = *s.InputScale;
            wb->InputScaleChange();
        }
        wb->ApplyParameterPanel();
        if (refused()) return false;
        for (const std::string& name : s.Negative) MarkNegative(*wb, name, s.Db);
        return true;
    };
    if (!open()) return refusal(wb->LastRefusal);
    if (s.Protocol.InnerFolds > 0) {
        // Validation sees the training images alone: the test images are not even loaded, so
        // that nothing computed from all images (the input means, the candidates) knows them.
        std::set<std::string> training;
        for (int c = 0; c < wb->FaceDB.ClassCount; ++c)
            for (int i = 0; i < wb->FaceDB.Classes[c].SampleCount; ++i)
                if (wb->FaceDB.Classes[c].Samples[i].Training) training.insert(ImageKey(wb->FaceDB, c, i));
        if (training.empty()) return refusal("no training image to validate on");
        wb->LoadOnly = std::move(training);
        wb->Protocol = InnerProtocol(s.Protocol);
        if (!open()) return refusal(wb->LastRefusal);
    }
    for (const std::string& name : s.DevPersons)
        if (FindClass(*wb, name) < 0)
            throw OptionError{"option --dev-persons: no class \"" + name + "\" in \"" + s.Db + "\""};
    // The outside image is recognised after the run; whether it is a picture of the
    // database's kind and size is known now, before anything is trained.
    if (s.Unknown) {
        const int size = wb->FaceDB.SampleSize;
        std::vector<unsigned char> scratch(static_cast<std::size_t>(size > 0 ? size : 0));
        const std::string why = wb->FaceDB.ReadOutsideImage(*s.Unknown, scratch.data());
        if (!why.empty()) throw OptionError{"option --unknown: cannot read \"" + *s.Unknown + "\": " + why};
    }
    if (request.InputsOnly) {
        if (request.Inspect) request.Inspect(*wb);
        outcome.Status = RunStatus::Done;
        return outcome;
    }

    // The metric network's input layer holds a pair of component vectors: a layout that cannot
    // fit is refused before the recirculation network spends its loops on the components.
    const MethodRow& method = MethodOf(s.Method);
    const std::vector<NetworkRole> networks = MethodNetworks(method, s.Metric);
    if (std::find(networks.begin(), networks.end(), RoleMetric) != networks.end()) {
        const std::string why = CNNMetric::LayoutRefusal(MetricPairMode(s.Metric), s.NpcaHidden);
        if (!why.empty()) {
            if (request.Texts.Write) request.Texts.Write(why, false);
            return refusal(why);
        }
    }

    double trainingSeconds = 0.0;
    CMLP* lastTrained = nullptr;
    auto choose = [&](int item, int loopCount) { return ChooseNetwork(s, *wb, item, loopCount) && !refused(); };
    std::string stoppedText;
    auto train = [&](int item, int loopCount) {
        if (!choose(item, loopCount)) return false;
        if (!wb->InitNNClick() || !wb->LearnAllClick()) return false;
        trainingSeconds += wb->TrainingWallSeconds;
        lastTrained = wb->CurrentNet;
        if (wb->CurrentNet->StoppedAfterLoop > 0) {
            stoppedText = std::string(wb->CurrentNet->NetName) + " stopped after loop " +
                          std::to_string(wb->CurrentNet->StoppedAfterLoop) + " of " + std::to_string(loopCount);
            return false;
        }
        return true;
    };
    // NPCA as a run with the same seed and upstream settings trained it, or trained now.
    auto trainNpca = [&] {
        const std::string key = request.Reuse != nullptr ? NpcaReuseKey(s) : std::string();
        if (key.empty()) return train(0, s.NpcaLoops);
        auto& entries = request.Reuse->Kept->Entries;
        const auto found = entries.find(key);
        if (found != entries.end() && found->second.StateBefore == RandomState()) {
            if (!choose(0, s.NpcaLoops)) return false;
            found->second.Network.Into(wb->NPCA);
            wb->NPCA.HiddenCount = found->second.Network.Extra;
            wb->ComponentsPending = true;
            SetRandomState(found->second.StateAfter);
            lastTrained = &wb->NPCA;
            ++request.Reuse->Kept->Reused;
            return true;
        }
        NpcaReuse::Entry entry;
        entry.StateBefore = RandomState();
        if (!train(0, s.NpcaLoops)) return false;
        entry.StateAfter = RandomState();
        entry.Network = SavedNetwork::From(wb->NPCA, RoleRecirculation, wb->NPCA.HiddenCount);
        entries[key] = std::move(entry);
        return true;
    };
    bool trained = true;
    if (s.Curve || request.KeepPlotData) {
        wb->RecordCurve = true;
        wb->CurveEvery = s.CurveEvery;
    }
    if (s.LoadNet) {
        std::string why;
        if (!wb->LoadNetworks(*s.LoadNet, &why)) {
            return refusal("option --load-net: " + why);
        }
        if (!networks.empty()) lastTrained = &wb->NetworkOf(networks.back());
    } else {
        // The networks as the window's user trains them: NNList items 0, 1, 2.
        RunTraining training(*wb, s.Metric, [&](NetworkRole role) {
            return role == RoleRecirculation ? trainNpca()
                   : role == RoleClassifier  ? train(1, s.Loops)
                                             : train(2, s.Loops);
        });
        trained = method.Train(method, training);
        // A baseline is trained by no network step of the run.
        if (trained && IsBaseline(method)) trainingSeconds = wb->TrainingWallSeconds;
    }
    if (!stoppedText.empty()) {
        outcome.Status = RunStatus::Interrupted;
        outcome.Error = "interrupted: " + stoppedText;
        return outcome;
    }
    if (!trained || refused()) return refusal(wb->LastRefusal);
    if (request.TrainOnly) {
        if (request.Inspect) request.Inspect(*wb);
        outcome.Status = RunStatus::Done;
        outcome.Settings = SettingsJson(s, *wb, lastTrained != nullptr ? *lastTrained : *wb->CurrentNet);
        return outcome;
    }
    // Mean errors over no image (a split without test images) are no figures.
    std::optional<float> rmseTest, rmseTraining;
    // A method that trains no network has no mean errors either.
    if (lastTrained != nullptr && wb->ImagesOfMark(0) > 0) rmseTest = lastTrained->MeanError(0);
    if (lastTrained != nullptr && wb->ImagesOfMark(1) > 0) rmseTraining = lastTrained->MeanError(1);

    FaceTreeNode* node = s.Recognize == 0   ? wb->Tree.TestNode
                         : s.Recognize == 1 ? wb->Tree.AllNode
                                            : wb->Tree.TrainingNode;
    if (node == nullptr)
        throw OptionError{std::string("option --recognize: the split \"") + TrainingPercentNames[s.Split] +
                          "\" makes no \"" + RecognizeNodeNames[s.Recognize] + "\" node"};
    wb->Tree.Select(node);
    host.Hold();
    if (s.TrainingOnly)
        wb->RecognizeTrainingButtonClick();
    else
        wb->RecognizeAllButtonClick();
    if (refused()) {
        host.Release(true);
        return refusal(wb->LastRefusal);
    }
    // A run that tested nothing has no error rate: its "n/a (0/0)" summary is no result.
    if (wb->Counts().Tested == 0) {
        host.Release(true, wb->LastSummary);
        outcome.Status = RunStatus::Refused;
        const std::string protocol = s.Protocol.Protocol.UsesShares()
                                         ? std::string("split \"") + TrainingPercentNames[s.Split] + "\""
                                         : "protocol \"" + s.Protocol.Protocol.Describe() + "\"";
        outcome.Error = std::string("no image was tested: the \"") + RecognizeNodeNames[s.Recognize] +
                        "\" node of the " + protocol +
                        " holds no image that could be recognised; choose another split, protocol or node";
        return outcome;
    }
    // The summary stands only when the outside image, if any, is recognised too.
    std::string unknownVerdict;
    if (s.Unknown && !RecognizeUnknown(*wb, host, *s.Unknown, unknownVerdict)) {
        host.Release(true, wb->LastSummary);
        return refusal("option --unknown: " + unknownVerdict);
    }
    host.Release(false);

    const RecognitionCounts k = wb->Counts();
    const int errors = k.Misclassified + k.AuthorizedRejected + k.UnauthorizedAccepted;
    JsonObject o;
    o.Add("summary", wb->LastSummary)
        .Add("tested", k.Tested)
        .Add("authorized_tested", k.AuthorizedTested)
        .Add("misclassified", k.Misclassified)
        .Add("rejected", k.Rejected)
        .Add("authorized_rejected", k.AuthorizedRejected)
        .Add("misclassified_rejected", k.MisclassifiedRejected)
        .Add("unauthorized_accepted", k.UnauthorizedAccepted)
        .Add("error_percent", static_cast<double>(errors) * 100.0 / static_cast<double>(k.Tested))
        .Add("training_seconds", trainingSeconds);
    AddOptional(o, "rmse_training", rmseTraining);
    AddOptional(o, "rmse_test", rmseTest);
    o.Add("seed", s.Seed)
        .Add("method", method.Text)
        .Add("metric", MetricTable()[s.Metric].Text)
        .Add("input", InputTypeTable()[s.Input].Text)
        .Add("candidates", CandidatesInEffect(s))
        .Add("protocol", ProtocolText(s))
        .Add("classes", wb->FaceDB.ClassCount)
        .Add("images", wb->FaceDB.ImageCount)
        .Add("no_candidate", wb->NoCandidateCount);
    if (s.Unknown) o.Add("unknown_verdict", unknownVerdict);
    std::string error;
    if (!WriteOutputs(s, *wb, node, o, &error)) {
        outcome.Status = RunStatus::OutputFailed;
        outcome.Error = error;
        return outcome;
    }
    if (s.DevThreshold) AddDevEval(s, *wb, node, o);
    const CMLP& inEffect = lastTrained != nullptr ? *lastTrained : *wb->CurrentNet;
    o.Add("version", ProgramVersion()).AddRaw("settings", SettingsJson(s, *wb, inEffect));
    if (request.Inspect) request.Inspect(*wb);
    if (request.KeepScores) {
        std::string why;
        if (!ExtractScores(*wb, ScoreOptions{ScoredImagesOf(wb->Tree, node), true}, &outcome.Scores, &why))
            outcome.Scores.clear();
    }
    if (request.KeepResults) outcome.ResultsCsv = ResultTableCsv(wb->Records, wb->FaceDB);
    if (request.KeepPlotData) outcome.PlotJson = PlotDataJson(*wb, node, s.LoadNet ? nullptr : lastTrained);
    outcome.Status = RunStatus::Done;
    outcome.Json = o.Str();
    return outcome;
}
