// zarvik-cli experiment: the whole research loop of the main window without a window. It
// constructs the workbench, sets the panel's controls from the options, seeds, opens the
// database, chooses the input type, trains the networks the method needs with Init NN and
// Learn All, and presses "Recognize all" (or "Recognize training") on the chosen tree node,
// doing what a user would do in the window, so that the same seed gives the same numbers.
//
// Output: every status text a user would see, one per line (the per-image texts of loading
// and transforms only with --verbose), ending with the summary line; with --json one JSON
// object instead. Exit codes as cli/exit_codes.h lists them: 2 for a bad option value, an
// output path that cannot be written or a database that gives no images (all found before
// any training), 3 when a step of the recipe was refused (loading a network file among them)
// or the recognition run tested no image (the reason on stderr; no summary and no figures
// follow), 4 when an output file could not be written after the run.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli_args.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/exit_codes.h"
#include "cli/experiment_outputs.h"
#include "facedb/split.h"
#include "workbench/workbench.h"

namespace {

constexpr const char* Usage =
    "experiment --db DIR [--method M] [--input TYPE] [--loops N] [--seed N] [--json] ... "
    "(\"experiment --help\" lists every option)";

constexpr const char* FullUsage =
    "experiment --db DIR [--kind K] [--scale S] [--mirror] [--split OPTION] [--input TYPE]\n"
    "      [--method \"MLP\"|\"NPCA + MLP\"|\"NPCA + Metric\"] [--metric ITEM] [--layers N] [--layer1 N]\n"
    "      [--layer2 N] [--npca-hidden N] [--npca-loops N] [--loops N] [--step-from F] [--step-to F]\n"
    "      [--no-constant-step] [--no-adaptive-step] [--range F] [--width F] [--gauss] [--input-scale F]\n"
    "      [--reject F] [--l0 F] [--use-negative] [--no-use-mirrors] [--block B] [--begin N] [--end N]\n"
    "      [--ct-scale] [--recognize test|all|training] [--candidates all|training] [--seed N]\n"
    "      [--negative CLASS[,CLASS...]] [--unknown FILE] [--threads N] [--verbose] [--json]\n"
    "      [--curve F] [--curve-every K] [--roc F] [--results F] [--confusion F] [--save-net F] [--load-net F]\n";

// Prints status texts as the status line would show them, one per line.
class CliHost : public Host {
public:
    CliHost(bool print, bool verbose, std::FILE* out) : print_(print), verbose_(verbose), out_(out) {}
    std::string LastStatus;
    // The window's start-up and the panel set up before the database is opened write texts
    // about a database that is not there yet ("Input not computed: no database ..."); the
    // user of the command line sees the texts from seeding on.
    bool Quiet = true;
    void SetStatus(const std::string& text) override {
        LastStatus = text;
        if (print_ && !Quiet) Print(text);
    }
    void SetImageStatus(const std::string& text) override {
        if (print_ && verbose_) Print(text);
    }
    void SetTitle(const std::string&) override {}

    // While held, texts wait until Release prints them: a run whose outcome is judged
    // afterwards shows its summary only when it stands. Release prints them to `to`,
    // leaving out the text `dropped`.
    void Hold() { holding_ = true; }
    void Release(std::FILE* to, const std::string& dropped = std::string()) {
        holding_ = false;
        for (const std::string& text : held_)
            if (text != dropped) std::fprintf(to, "%s\n", text.c_str());
        held_.clear();
    }
    void Release() { Release(out_); }

private:
    void Print(const std::string& text) {
        if (holding_) held_.push_back(text);
        else std::fprintf(out_, "%s\n", text.c_str());
    }
    bool holding_ = false;
    std::vector<std::string> held_;
    bool print_;
    bool verbose_;
    std::FILE* out_;
};

const char* const RecognizeNodes[3] = {"test", "all", "training"};
const char* const CandidateChoices[2] = {"all", "training"};

// The options that set a network's own panel values, read once and set into the panel after
// every choice of a network (the panel shows the chosen network's values otherwise).
struct NetworkOptions {
    std::optional<std::string> StepFrom, StepTo, Range, Width, Layers, Layer1, Layer2;
    bool NoConstantStep = false, NoAdaptiveStep = false, Gauss = false;

    void SetInto(Controls& ctl) const {
        if (StepFrom) ctl.SpeedFrom = *StepFrom;
        if (StepTo) ctl.SpeedTo = *StepTo;
        if (Range) ctl.WeightRange = *Range;
        if (Width) ctl.WeightWidth = *Width;
        if (Layers) ctl.LayersCount = *Layers;
        if (Layer1) ctl.Layer2Size = *Layer1;
        if (Layer2) ctl.Layer3Size = *Layer2;
        if (NoConstantStep) ctl.ConstantStep = false;
        if (NoAdaptiveStep) ctl.AdaptiveStep = false;
        if (Gauss) ctl.GaussNoise = true;
    }
};

// Text of a float option after checking it: the panel reads it again with "%f".
std::optional<std::string> FloatText(const ArgParser& args, const std::string& name, float min, float max) {
    if (!args.Has(name)) return std::nullopt;
    const std::string text = *args.Value(name);
    ParseFloat(text, name, min, max);
    return text;
}
std::optional<std::string> IntText(const ArgParser& args, const std::string& name, long long min, long long max) {
    if (!args.Has(name)) return std::nullopt;
    return std::to_string(args.Int(name, 0, min, max));
}

// The class names of --negative, each checked to be non-empty.
std::vector<std::string> NegativeNames(const ArgParser& args) {
    std::vector<std::string> names;
    const std::optional<std::string> list = args.Value("--negative");
    if (!list) return names;
    std::size_t begin = 0;
    while (true) {
        const std::size_t comma = list->find(',', begin);
        const std::string name = list->substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        if (name.empty()) throw UsageError{"option --negative: empty class name in \"" + *list + "\""};
        names.push_back(name);
        if (comma == std::string::npos) return names;
        begin = comma + 1;
    }
}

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

// Marks the class named `name` negative as Ctrl+click on its tree node does (a class already
// negative stays so).
void MarkNegative(Workbench& wb, const std::string& name, const std::string& dbPath) {
    for (int c = 0; c < wb.FaceDB.ClassCount; ++c) {
        const ClassRecord& cls = wb.FaceDB.Classes[c];
        if (name != std::string(cls.Name, strnlen(cls.Name, sizeof cls.Name))) continue;
        FaceTreeNode* node = ClassNode(wb.Tree.TopLevel(), c);
        if (node == nullptr) break;
        if (cls.Negative) return;
        wb.Tree.Select(node);
        wb.NegativeToggle();
        wb.Tree.Select(nullptr);
        return;
    }
    throw UsageError{"option --negative: no class \"" + name + "\" in \"" + dbPath + "\""};
}

// Recognises an outside image as the "?" button does: true with its verdict (empty for the
// method "NPCA + Metric", which writes none), or false with the refusal.
bool RecognizeUnknown(Workbench& wb, CliHost& host, const std::string& path, std::string& text) {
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

int RunExperiment(const std::vector<std::string>& argv) {
    const ArgParser args(argv,
                         {"--db", "--kind", "--scale", "--split", "--input", "--method", "--metric", "--layers",
                          "--layer1", "--layer2", "--npca-hidden", "--npca-loops", "--loops", "--step-from",
                          "--step-to", "--range", "--width", "--input-scale", "--reject", "--l0", "--block",
                          "--begin", "--end", "--recognize", "--candidates", "--seed", "--negative", "--unknown",
                          "--curve", "--curve-every", "--roc", "--results", "--confusion", "--save-net", "--load-net",
                          "--threads"},
                         {"--mirror", "--no-constant-step", "--no-adaptive-step", "--gauss", "--use-negative",
                          "--no-use-mirrors", "--ct-scale", "--verbose", "--json"});
    const DatabaseOptions database = DatabaseOptions::Read(args);
    const std::string& dbPath = database.Path;
    const int kind = database.Kind, scale = database.Scale, split = database.Split;
    const unsigned int seed = database.Seed;
    const int inputType = ReadInputType(args, InputRawImage);
    const int method = args.Item("--method", NNMethodNames, 3, MethodMlp);
    const int metric = args.Item("--metric", MetricItemNames, 8, MetricEuclidian);
    const int npcaHidden = static_cast<int>(args.Int("--npca-hidden", 20, 1, MaxNeurons));
    const int npcaLoops = static_cast<int>(args.Int("--npca-loops", 100, 0, 100000000));
    const int loops = static_cast<int>(args.Int("--loops", 100, 0, 100000000));
    const int threads = static_cast<int>(args.Int("--threads", 0, 1, 2));   // 0: the workbench's own
    const int recognize = args.Item("--recognize", RecognizeNodes, 3, 0);
    // "100/100" lists the classes without the group nodes: refused before any work is done.
    if (split == 0)
        throw UsageError{std::string("option --recognize: the split \"") + TrainingPercentNames[split] +
                         "\" makes no \"" + RecognizeNodes[recognize] + "\" node"};
    const bool trainingOnly = args.Item("--candidates", CandidateChoices, 2, 0) == 1;
    const bool verbose = args.Flag("--verbose");
    const bool json = args.Flag("--json");
    const ExperimentOutputs outputs = ExperimentOutputs::Read(args, method);

    NetworkOptions net;
    net.StepFrom = FloatText(args, "--step-from", -1e6f, 1e6f);
    net.StepTo = FloatText(args, "--step-to", -1e6f, 1e6f);
    net.Range = FloatText(args, "--range", -1e6f, 1e6f);
    net.Width = FloatText(args, "--width", -1e6f, 1e6f);
    // The panel sets the sizes of two hidden layers: "Layers count" 4 would leave a third
    // hidden layer of no neurons.
    net.Layers = IntText(args, "--layers", 1, 3);
    net.Layer1 = IntText(args, "--layer1", 1, MaxNeurons);
    net.Layer2 = IntText(args, "--layer2", 1, MaxNeurons);
    net.NoConstantStep = args.Flag("--no-constant-step");
    net.NoAdaptiveStep = args.Flag("--no-adaptive-step");
    net.Gauss = args.Flag("--gauss");
    // exp(-0.5 * sqrt(r / (32767 * width))) of Gauss initialization is NaN for a width of 0 or
    // less: every weight would be.
    if (net.Gauss && net.Width && ParseFloat(*net.Width, "--width", -1e6f, 1e6f) <= 0.0f)
        throw UsageError{"option --width: Gauss initialization (--gauss) needs a width above 0, got \"" + *net.Width +
                         "\""};
    std::optional<std::string> inputScale;
    if (args.Has("--input-scale")) {
        ParseInputScale(*args.Value("--input-scale"));
        inputScale = *args.Value("--input-scale");
    }
    const std::optional<std::string> reject = FloatText(args, "--reject", -1e6f, 1e6f);
    const std::optional<std::string> l0 = FloatText(args, "--l0", -1e6f, 1e6f);
    const CosineOptions cosine = CosineOptions::Read(args);
    const std::vector<std::string> negative = NegativeNames(args);
    const std::optional<std::string> unknown = args.Value("--unknown");
    database.Check();

    CliHost host(!json || verbose, verbose, json ? stderr : stdout);
    // The workbench holds large fixed tables: keep it off the stack.
    auto wb = std::make_unique<Workbench>(host);
    Controls& ctl = wb->Ctl;
    // Start-up has nothing to compute yet; from here on every refusal ends the run.
    const int refusalsBefore = wb->RefusalCount;
    auto refused = [&] { return wb->RefusalCount != refusalsBefore; };
    auto refusedExit = [&] {
        std::fprintf(stderr, "zarvik-cli experiment: refused: %s\n", wb->LastRefusal.c_str());
        return ExitRefused;
    };

    if (threads != 0) wb->SetTrainingThreads(threads);
    // The panel and the learning panel, as the user sets them.
    ctl.NNMethod = method;
    ctl.Metric = metric;
    ctl.NPCANeurons = std::to_string(npcaHidden);
    if (l0) ctl.L0Edit = *l0;
    if (reject) {
        ctl.NNRejectRateEdit = *reject;
        wb->NNRejectRateEditExit();
    }
    ctl.UseNegative = args.Flag("--use-negative");
    wb->UseNegativeClick();
    ctl.UseMirrors = !args.Flag("--no-use-mirrors");
    wb->UseMirrorsClick();
    if (cosine.Block) ctl.BlockEdit = std::to_string(*cosine.Block);
    if (cosine.Begin) ctl.BeginEdit = std::to_string(*cosine.Begin);
    if (cosine.End) ctl.EndEdit = std::to_string(*cosine.End);
    ctl.ct_scaleCB = cosine.CtScale;
    if (cosine.Block || cosine.Begin || cosine.End || ctl.ct_scaleCB) {
        wb->BlockEditChange();
        wb->ReadBlockFields();
    }
    ctl.MirrorImages = database.Mirror;
    ctl.TrainingPercent = split;
    net.SetInto(ctl);
    wb->NNMethodClick();

    ctl.SRand = std::to_string(seed);
    host.Quiet = false;
    wb->SRandChange();

    wb->OpenFaceDatabase(kind, scale, dbPath);
    if (refused()) return refusedExit();
    database.RequireImages(wb->FaceDB);
    ctl.InputType = inputType;
    wb->InputTypeChange();
    if (inputScale) {
        ctl.InputScale = *inputScale;
        wb->InputScaleChange();
    }
    wb->ApplyParameterPanel();
    if (refused()) return refusedExit();
    for (const std::string& name : negative) MarkNegative(*wb, name, dbPath);
    // The outside image is recognised after the run; whether it is a picture of the
    // database's kind and size is known now, before anything is trained.
    if (unknown) {
        const int size = wb->FaceDB.SampleSize;
        std::vector<unsigned char> scratch(static_cast<std::size_t>(size > 0 ? size : 0));
        const std::string why = wb->FaceDB.ReadOutsideImage(*unknown, scratch.data());
        if (!why.empty()) throw UsageError{"option --unknown: cannot read \"" + *unknown + "\": " + why};
    }

    // The metric network's input layer holds a pair of component vectors: a layout that cannot
    // fit is refused before the recirculation network spends its loops on the components.
    if (method == MethodNpcaMetric && metric >= MetricNNOnly) {
        const std::string why = CNNMetric::LayoutRefusal(metric - MetricNNOnly, npcaHidden);
        if (!why.empty()) {
            if (!json || verbose) std::fprintf(json ? stderr : stdout, "%s\n", why.c_str());
            std::fprintf(stderr, "zarvik-cli experiment: refused: %s\n", why.c_str());
            return ExitRefused;
        }
    }

    double trainingSeconds = 0.0;
    CMLP* lastTrained = nullptr;
    auto train = [&](int item, int loopCount) {
        // The list reports a change of its item only: choosing the network already shown
        // (the classifier after start-up) runs nothing, so the main components are not
        // computed here and the generator's draws stay those of the window.
        if (ctl.NNList != item) {
            ctl.NNList = item;
            wb->NNListChange();
        }
        net.SetInto(ctl);
        wb->ApplyParameterPanel();
        ctl.LearnLoops = std::to_string(loopCount);
        wb->LearnLoopsChange();
        if (refused()) return false;
        if (!wb->InitNNClick() || !wb->LearnAllClick()) return false;
        trainingSeconds += wb->TrainingWallSeconds;
        lastTrained = wb->CurrentNet;
        return true;
    };
    bool trained = true;
    PrepareOutputs(outputs, *wb);
    if (outputs.LoadNet) {
        std::string why;
        if (!wb->LoadNetworks(*outputs.LoadNet, &why)) {
            std::fprintf(stderr, "zarvik-cli experiment: refused: option --load-net: %s\n", why.c_str());
            return ExitRefused;
        }
        lastTrained = method == MethodNpcaMetric
                          ? (metric >= MetricNNOnly ? static_cast<CMLP*>(&wb->NNMetric) : &wb->NPCA)
                          : &wb->MLP;
    } else if (method == MethodMlp) {
        trained = train(1, loops);
    } else {
        trained = train(0, npcaLoops);
        if (trained && method == MethodNpcaMlp)
            trained = train(1, loops);
        else if (trained && metric >= MetricNNOnly)
            trained = train(2, loops);
    }
    if (!trained || refused()) return refusedExit();
    // Mean errors over no image (a split without test images) are no figures.
    std::optional<float> rmseTest, rmseTraining;
    if (wb->ImagesOfMark(0) > 0) rmseTest = lastTrained->MeanError(0);
    if (wb->ImagesOfMark(1) > 0) rmseTraining = lastTrained->MeanError(1);

    FaceTreeNode* node = recognize == 0 ? wb->Tree.TestNode : recognize == 1 ? wb->Tree.AllNode : wb->Tree.TrainingNode;
    if (node == nullptr)
        throw UsageError{std::string("option --recognize: the split \"") + TrainingPercentNames[split] +
                         "\" makes no \"" + RecognizeNodes[recognize] + "\" node"};
    wb->Tree.Select(node);
    host.Hold();
    if (trainingOnly)
        wb->RecognizeTrainingButtonClick();
    else
        wb->RecognizeAllButtonClick();
    if (refused()) {
        host.Release(stderr);
        return refusedExit();
    }
    // A run that tested nothing has no error rate: its "n/a (0/0)" summary is no result.
    if (wb->Counts().Tested == 0) {
        host.Release(stderr, wb->LastSummary);
        std::fprintf(stderr,
                     "zarvik-cli experiment: no image was tested: the \"%s\" node of the split \"%s\" holds "
                     "no image that could be recognised; choose another split or node\n",
                     RecognizeNodes[recognize], TrainingPercentNames[split]);
        return ExitRefused;
    }
    // The summary stands only when the outside image, if any, is recognised too.
    std::string unknownVerdict;
    if (unknown && !RecognizeUnknown(*wb, host, *unknown, unknownVerdict)) {
        host.Release(stderr, wb->LastSummary);
        std::fprintf(stderr, "zarvik-cli experiment: refused: option --unknown: %s\n", unknownVerdict.c_str());
        return ExitRefused;
    }
    host.Release();

    JsonObject o;
    if (json) {
        const RecognitionCounts k = wb->Counts();
        const int errors = k.Misclassified + k.AuthorizedRejected + k.UnauthorizedAccepted;
        o.Add("summary", wb->LastSummary)
            .Add("tested", k.Tested)
            .Add("authorized_tested", k.AuthorizedTested)
            .Add("misclassified", k.Misclassified)
            .Add("rejected", k.Rejected)
            .Add("authorized_rejected", k.AuthorizedRejected)
            .Add("misclassified_rejected", k.MisclassifiedRejected)
            .Add("unauthorized_accepted", k.UnauthorizedAccepted);
        if (k.Tested > 0)
            o.Add("error_percent", static_cast<double>(errors) * 100.0 / static_cast<double>(k.Tested));
        else
            o.Add("error_percent", nullptr);
        o.Add("training_seconds", trainingSeconds);
        if (rmseTraining)
            o.Add("rmse_training", *rmseTraining);
        else
            o.Add("rmse_training", nullptr);
        if (rmseTest)
            o.Add("rmse_test", *rmseTest);
        else
            o.Add("rmse_test", nullptr);
        o.Add("seed", seed)
            .Add("method", NNMethodNames[method])
            .Add("metric", MetricItemNames[metric])
            .Add("input", InputTypeNames[inputType])
            .Add("classes", wb->FaceDB.ClassCount)
            .Add("images", wb->FaceDB.ImageCount)
            .Add("no_candidate", wb->NoCandidateCount);
        if (unknown) o.Add("unknown_verdict", unknownVerdict);
    }
    WriteOutputs(outputs, *wb, o);
    if (json) std::printf("%s\n", o.Str().c_str());
    return ExitSuccess;
}

std::string ExperimentHelp() {
    constexpr int column = 22;
    return std::string("usage: zarvik-cli ") + FullUsage +
           "Runs one experiment as a user would in the main window and prints its status texts,\n"
           "ending with the summary line of the recognition run.\n"
           "\n" +
           DatabaseOptionsHelp(column) +
           OptionHelp("--input TYPE",
                      "input type, item text or index (default \"raw image vector\"); the\n"
                      "types \"fourier re & im\", \"fourier re\", \"fourier im\" compute no vectors\n"
                      "and are refused",
                      column) +
           InputScaleHelp(column) + CosineOptionsHelp(column) +
           OptionHelp("--method M", "\"MLP\" (default), \"NPCA + MLP\" or \"NPCA + Metric\"", column) +
           OptionHelp("--metric ITEM", "metric of \"NPCA + Metric\" (default \"Euclidian\")", column) +
           OptionHelp("--layers N",
                      "\"Layers count\" 1..3 of the classifier or metric network (default: the\n"
                      "network's own, 2 for the classifier after start-up, 1 for the metric network)",
                      column) +
           OptionHelp("--layer1 N",
                      "first hidden layer size, used with --layers 2 or 3 (default: the network's\n"
                      "own, 30 for the classifier, 0 for the metric network: give it there)",
                      column) +
           OptionHelp("--layer2 N", "second hidden layer size (used with --layers 3)", column) +
           OptionHelp("--npca-hidden N", "hidden neurons (main components) of NPCA (default 20)", column) +
           OptionHelp("--npca-loops N", "learning loops of NPCA (default 100)", column) +
           OptionHelp("--loops N", "learning loops of the classifier or metric network (default 100)", column) +
           "  --step-from F, --step-to F, --no-constant-step, --no-adaptive-step, --range F, --width F,\n" +
           OptionHelp("--gauss",
                      "learning step and initial weights of every network trained (each\n"
                      "network keeps its own values when they are not given); with --gauss\n"
                      "the width must be above 0",
                      column) +
           OptionHelp("--reject F", "classifier rejection threshold (default 1)", column) +
           OptionHelp("--l0 F", "L0 threshold (default 0.07)", column) +
           OptionHelp("--use-negative", "train on negative classes; --no-use-mirrors: skip mirrored images", column) +
           OptionHelp("--recognize NODE", "tree node recognised: \"test\" (default), \"all\" or \"training\"", column) +
           OptionHelp("--candidates C", "\"all\" (Recognize all, default) or \"training\" (Recognize training)",
                      column) +
           OptionHelp("--negative LIST",
                      "classes (names, comma-separated) marked negative before training, as\n"
                      "Ctrl+click in the tree marks them; with --use-negative the classifier\n"
                      "trains on their images",
                      column) +
           OptionHelp("--unknown FILE",
                      "after the run, recognise FILE from outside the database as the \"?\"\n"
                      "button does; its verdict follows the summary line",
                      column) +
           OptionHelp("--threads N",
                      "threads a training may use: 2 (the default where there are two cores)\n"
                      "splits a large first layer between them, 1 keeps it on one; the\n"
                      "results are the same",
                      column) +
           OptionHelp("--verbose", "also the per-image loading and transform texts", column) +
           OptionHelp("--json", "one JSON object with the summary, the counters and the errors", column) +
           "\n"
           "Options are checked before any work is done: a bad value, an --unknown file that is not a\n"
           "picture of the database's kind, or an output file that cannot be written where it is named\n"
           "(a directory, a FIFO or a device is never replaced; a symbolic link is written through)\n"
           "exits 2 at once, and so does a database without images of the kind. A step the window\n"
           "refuses (the input computation, Init NN, Learn All, loading a --load-net file that is\n"
           "damaged or was saved for other data, the recognition run) exits 3.\n"
           "\nResearch outputs:\n" +
           ExperimentOutputs::Help() + "\nitems:\n" + DatabaseItemsHelp(16) +
           OptionHelp("--input", ItemTexts(InputTypeNames, InputTypeCount), 16) +
           OptionHelp("--method", ItemTexts(NNMethodNames, 3), 16) +
           OptionHelp("--metric", ItemTexts(MetricItemNames, 8), 16) +
           OptionHelp("--recognize", ItemTexts(RecognizeNodes, 3), 16) +
           OptionHelp("--candidates", ItemTexts(CandidateChoices, 2), 16);
}

const CommandRegistration Registration({"experiment", Usage, ExperimentHelp, RunExperiment});

}  // namespace
