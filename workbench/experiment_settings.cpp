/*
 * Describes every experiment option in one table and turns the option texts a caller gives into
 * checked ExperimentSettings. The table supplies names, kinds, stages and help; ReadSettings
 * refuses a name the table lacks, then reads the values through small helpers that look a name up,
 * parse it and check its range. Numbers and items used here are stored parsed, while values meant
 * for the panel stay optional texts, empty when not given. The first problem found ends the
 * reading with an OptionError, so a bad option or combination is reported before anything is
 * trained. Defaults stand both in the table and as fallbacks in ReadSettings, and the two must be
 * changed together.
 */
#include "workbench/experiment_settings.h"

#include <limits>
#include <utility>

#include "experiments/lab.h"
#include "facedb/output_file.h"
#include "facedb/face_db.h"
#include "facedb/limits.h"
#include "facedb/split.h"
#include "features/block_cosine.h"
#include "features/input_types.h"
#include "workbench/controls.h"
#include "workbench/option_text.h"

#ifndef ZARVIK_VERSION
// Must be a string literal, quotes included: ProgramVersion joins it to its own literal at compile
// time. A build that defines no version reports "zarvik 0".
#define ZARVIK_VERSION "0"
#endif

// The position is the value kept in Recognize, and 0 ("test") is the fallback when the option is
// not given. Reordering these names changes what a run without --recognize does.
const char* const RecognizeNodeNames[3] = {"test", "all", "training"};
// Used by position: ReadSettings sets TrainingOnly for index 1, and CandidatesInEffect and
// CandidatesMeaning take index 0 as the wider choice. The order has to stay "all", "training".
const char* const CandidateChoiceNames[2] = {"all", "training"};

const char* ProgramVersion() { return "zarvik " ZARVIK_VERSION; }

namespace {

using K = SettingKind;
// The stage decides what NpcaReuseKey sees: only the seed and the upstream settings enter the key.
// A setting that changes the NPCA or its input but is marked Down would let two runs that differ
// in it share one trained network.
constexpr SettingStage Up = SettingStage::Upstream;
constexpr SettingStage Down = SettingStage::Downstream;

// The texts the item tables give the list options: their defaults' item texts and help.
struct ItemOptionTexts {
    // These strings own the characters that the table rows for "input" and "metric" point to, so
    // they have to outlive the table.
    std::string InputHelp, MetricHelp;
};

// Built once, at the first call, and kept until the program ends. BuildTable stores c_str()
// pointers into these texts, which would dangle if this returned a temporary.
const ItemOptionTexts& ItemOptionHelp() {
    static const ItemOptionTexts texts = [] {
        ItemOptionTexts t;
        // The list is made with the same Provided() test by which ReadSettings refuses an input
        // type, so the help and the refusal cannot disagree.
        t.InputHelp = "input type, item text or index (the items below); these compute no\nvectors and are refused: " +
                      QuotedInputTypes([](const InputTypeRow& row) { return !row.Provided(); });
        // Collects the methods that compare images as quoted names. The first adds an opening
        // quote, its text and a closing quote; later ones put a comma and a space before theirs,
        // so A and B give "A", "B".
        std::string comparing;
        for (const MethodRow& row : MethodTable())
            if (row.Candidates == CandidateKind::Images)
                comparing += (comparing.empty() ? "\"" : ", \"") + std::string(row.Text) + "\"";
        t.MetricHelp = "metric of " + comparing + ", item text or index (the items below)";
        return t;
    }();
    return texts;
}

// A row holds the name without dashes, the value's kind, the default's text, the stage, the
// placeholder shown for the value and the help. A null default means there is no fixed one: the
// option is off, absent, or left to the network or panel. The default here is text for the reader
// of the table; ReadSettings does not look it up but has its own fallback, such as 20 for
// "npca-hidden", so a new default has to be written in both places.
std::vector<SettingRow> BuildTable() {
    // A reference, not a copy: the c_str() pointers taken below must point into the static texts
    // and not into a local that ends with this function.
    const ItemOptionTexts& items = ItemOptionHelp();
    return {
    {"db", K::Text, nullptr, Up, "DIR", "face database directory (one sub-directory per person)"},
    {"kind", K::Item, "orl_faces", Up, "K", "database kind, item text or index"},
    {"scale", K::Item, "1/4", Up, "S", "image scale, item text"},
    {"mirror", K::Flag, nullptr, Up, "", "add a mirrored copy of every image (\"Mirror images\")"},
    {"split", K::Item, "100/50", Up, "OPTION",
     "training/test split, item text or index (\"custom\", the marks set by\n"
     "hand in the window, is refused: nothing would be taught)"},
    {"folds", K::Int, nullptr, Up, "K",
     "k-fold cross-validation: each person's images dealt into K folds by the\n"
     "seed, fold --fold I tested, the others trained (\"sweep --folds K\" runs\n"
     "every fold: each image is tested once per seed)"},
    {"fold", K::Int, nullptr, Up, "I", "the fold tested, 1 to K (with --folds or --leave-one-out)"},
    {"leave-one-out", K::Flag, nullptr, Up, "",
     "one image of each person a fold: --fold I, 1 to the most images a\n"
     "person has (\"sweep --leave-one-out\" runs every fold)"},
    {"train-per-person", K::Int, nullptr, Up, "N",
     "N images of each person (drawn by the seed) train, the rest are tested"},
    {"train-list", K::Text, nullptr, Up, "FILE",
     "the training images, one person/file a line (as \"info --save-train-list\"\n"
     "writes them); alone: every other image is tested"},
    {"test-list", K::Text, nullptr, Up, "FILE",
     "the test images, one person/file a line; alone: every other image\n"
     "trains; with --train-list an image in neither list is not loaded"},
    {"inner-folds", K::Int, nullptr, Up, "K",
     "validation within the training images: the test images are not loaded,\n"
     "the training images are dealt into K folds and --inner-fold J is tested"},
    {"inner-fold", K::Int, nullptr, Up, "J", "the inner fold tested, 1 to K (with --inner-folds)"},
    {"pairs", K::Text, nullptr, Up, "FILE",
     "verification pairs in the LFW format (\"zarvik-cli pairs\" makes them):\n"
     "for each fold, train on the images of the other folds' pairs, score the\n"
     "fold's pairs, choose the threshold on the other folds' pairs; reports\n"
     "the accuracy's mean and sd over the folds (--roc: the pooled curve)"},
    {"input", K::Item, RawInputRow().Text, Up, "TYPE", items.InputHelp.c_str()},
    {"method", K::Item, MethodOf(MethodMlp).Text, Down, "M",
     "recognition method, item text or index (the items below)"},
    {"metric", K::Item, FindMetric(MetricEuclidian)->Text, Down, "ITEM", items.MetricHelp.c_str()},
    {"layers", K::Int, nullptr, Down, "N",
     "\"Layers count\" 1..3 of the classifier or metric network (default: the\n"
     "network's own, 2 for the classifier after start-up, 1 for the metric network)"},
    {"layer1", K::Int, nullptr, Down, "N",
     "first hidden layer size, used with --layers 2 or 3 (default: the network's\n"
     "own, 30 for the classifier, 0 for the metric network: give it there)"},
    {"layer2", K::Int, nullptr, Down, "N", "second hidden layer size (used with --layers 3)"},
    {"npca-hidden", K::Int, "20", Up, "N", "hidden neurons (main components) of NPCA"},
    {"npca-loops", K::Int, "100", Up, "N", "learning loops of NPCA"},
    {"loops", K::Int, "100", Down, "N", "learning loops of the classifier or metric network"},
    {"step-from", K::Float, nullptr, Up, "F", "learning step of the first loop"},
    {"step-to", K::Float, nullptr, Up, "F", "second parameter of the step schedule"},
    {"no-constant-step", K::Flag, nullptr, Up, "", "the step follows its schedule"},
    {"no-adaptive-step", K::Flag, nullptr, Up, "", "no adaptive step per layer"},
    {"range", K::Float, nullptr, Up, "F", "range of the initial weights"},
    {"width", K::Float, nullptr, Up, "F", "width of the initial weights (above 0 with --gauss)"},
    {"gauss", K::Flag, nullptr, Up, "",
     "bell-shaped initial weights; the step and weight options apply to\n"
     "every network trained (each keeps its own values when they are not given)"},
    {"input-scale", K::Float, nullptr, Up, "F",
     "\"Input Scale\" of the raw input, of magnitude 1e-6 to 1e9\n"
     "(default by the scale: 6400, 2560, 1280, 640 for \"1\" ... \"1/8\")"},
    {"reject", K::Float, "1", Down, "F", "classifier rejection threshold"},
    {"components", K::Int, "0", Down, "N",
     "components Eigenfaces and Fisherfaces keep (OpenCV's num_components; 0\n"
     "keeps all the training gives: one per training picture, one fewer\n"
     "than the persons for Fisherfaces)"},
    {"radius", K::Int, "1", Down, "N", "LBPH: radius of the circle of neighbours, in pixels"},
    {"neighbors", K::Int, "8", Down, "N",
     "LBPH: neighbours sampled on the circle, 1 to 16 (2^N histogram bins)"},
    {"grid-x", K::Int, "8", Down, "N", "LBPH: cells across the picture, one histogram each"},
    {"grid-y", K::Int, "8", Down, "N", "LBPH: cells down the picture"},
    {"baseline-threshold", K::Float, nullptr, Down, "F",
     "a baseline accepts its nearest training picture only at a distance\n"
     "below F (OpenCV's threshold; default none: nothing is rejected)"},
    {"l0", K::Float, "0.07", Down, "F", "L0 threshold"},
    {"use-negative", K::Flag, nullptr, Down, "", "train the classifier on negative classes too"},
    {"no-use-mirrors", K::Flag, nullptr, Up, "", "skip mirrored images in training"},
    {"block", K::Int, "8", Up, "B", "side of the cosine blocks, 1 to 32"},
    {"begin", K::Int, "0", Up, "N", "first band of the cosine coefficients kept"},
    {"end", K::Int, "8", Up, "N", "end of the band of the cosine coefficients kept"},
    {"ct-scale", K::Flag, nullptr, Up, "", "tick \"Scale\": log-compressed cosine coefficients, smaller divisors"},
    {"recognize", K::Item, "test", Down, "NODE", "tree node recognised: \"test\", \"all\" or \"training\""},
    {"candidates", K::Item, "all", Down, "C",
     "\"all\" (Recognize all) or \"training\" (Recognize training): what \"NPCA +\n"
     "Metric\" compares a test image with, the training and the other test\n"
     "images or the training images only; a classifier learned the persons\n"
     "from the training images alone, and so did a baseline, so their\n"
     "results say \"training\""},
    {"dev-threshold", K::Text, nullptr, Down, "RULE",
     "development/evaluation: \"eer\" or \"far=F\" chooses the threshold on the\n"
     "scores of the development persons' images (every other person in class\n"
     "order, or --dev-persons) and reports FAR, FRR and HTER on the others'\n"
     "(with --pairs also \"accuracy\", the default there)"},
    {"dev-persons", K::Text, nullptr, Down, "LIST", "the development persons of --dev-threshold (names, comma-separated)"},
    {"negative", K::Text, nullptr, Up, "LIST",
     "classes (names, comma-separated) marked negative before training, as\n"
     "Ctrl+click in the tree marks them; with --use-negative the classifier\n"
     "trains on their images"},
    {"unknown", K::Text, nullptr, Down, "FILE",
     "after the run, recognise FILE from outside the database as the \"?\"\n"
     "button does; its verdict follows the summary line"},
    {"seed", K::Int, "1", Up, "N", "the \"srand\" seed of the program's generator"},
    {"threads", K::Int, nullptr, Down, "N",
     "threads a training may use: 2 (the default where the process may use\n"
     "two CPUs) splits a large first layer between them, 1 keeps it on one;\n"
     "the results are the same"},
    {"curve", K::Output, nullptr, Up, "FILE.csv",
     "learning curve of the last network trained: loop, rmse_training,\n"
     "rmse_test every --curve-every K loops (default: about 50 points);\n"
     "rmse is the window's figure: 1/2 sum (target - output)^2 per image"},
    {"curve-every", K::Int, nullptr, Up, "K", "loops between two points of --curve"},
    {"roc", K::Output, nullptr, Down, "FILE.csv",
     "acceptance curve: for a classifier method the false-accept and\n"
     "false-reject rates for every rejection threshold (its equal-error rate\n"
     "is acceptance_eer); for \"NPCA + Metric\" and the baselines the\n"
     "genuine/impostor curve of the distances to each taught person's\n"
     "training images (threshold, far, tar), whose equal-error rate is eer"},
    {"results", K::Output, nullptr, Down, "FILE.csv",
     "one row per recognised image: class, sample, winner, max_response,\n"
     "uncertainty, rejected, correct, authorized, distance"},
    {"confusion", K::Output, nullptr, Down, "FILE.csv", "confusion matrix: images of each class by the class recognised"},
    {"save-net", K::Output, nullptr, Down, "FILE", "save the trained networks of the method"},
    {"load-net", K::Text, nullptr, Up, "FILE", "load networks saved with --save-net instead of training"},
    {"scores", K::Output, nullptr, Down, "FILE",
     "every comparison of the images recognised (and the --unknown image)\n"
     "with every taught person, one line each: claimed_id real_id\n"
     "sample_name score (higher: more likely the same person; a method\n"
     "of distances, \"NPCA + Metric\" or a baseline, scores minus the\n"
     "distance; names percent-encoded); genuine lines have claimed_id ==\n"
     "real_id"},
    {"cmc", K::Output, nullptr, Down, "FILE.csv", "rank,identification_rate for ranks 1 to the taught persons"},
    {"det", K::Output, nullptr, Down, "FILE.csv", "threshold,far,frr,far_probit,frr_probit of the same scores"},
    {"per-person", K::Output, nullptr, Down, "FILE.csv",
     "per taught person: tested, errors, rejected, most confused with"},
    };
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Tells an option that was not given (no value) from one given as an empty text (a value of length
// 0). The checks for empty file names in ReadOutputs and ReadVerificationOptions depend on that
// difference.
std::optional<std::string> Value(const SettingValues& v, const char* name) {
    const auto it = v.find(name);
    if (it == v.end()) return std::nullopt;
    return it->second;
}

// The range applies to a given text only; the fallback is returned unchecked. Callers use this to
// mark "not given" with a number outside the range: --threads accepts 1 to 2 and falls back to 0,
// so a 0 in the settings cannot have come from the user.
long long IntOf(const SettingValues& v, const char* name, long long fallback, long long min, long long max) {
    const auto text = Value(v, name);
    return text ? ParseInt(*text, std::string("--") + name, min, max) : fallback;
}

// Returns the position of the item in the list, which is what the settings store. The fallback is
// a position too and is returned without a check, so it must lie below count.
int ItemOf(const SettingValues& v, const char* name, const char* const* items, int count, int fallback) {
    const auto text = Value(v, name);
    return text ? FindItem(*text, items, count, std::string("--") + name) : fallback;
}
// Takes the count from the vector, so the lists of methods, metrics and input types can grow
// without a change here.
int ItemOf(const SettingValues& v, const char* name, const std::vector<const char*>& items, int fallback) {
    return ItemOf(v, name, items.data(), static_cast<int>(items.size()), fallback);
}

// Text of a float option after checking it: the panel reads it again with "%f".
std::optional<std::string> FloatText(const SettingValues& v, const char* name, float min, float max) {
    const auto text = Value(v, name);
    // Parsed only for its check, which throws on a bad text or a value out of range. The number is
    // dropped and the text goes on as it was typed, so nothing is lost by writing the number out
    // again.
    if (text) ParseFloat(*text, std::string("--") + name, min, max);
    return text;
}
std::optional<std::string> IntText(const SettingValues& v, const char* name, long long min, long long max) {
    // Returns before IntOf is asked, so the fallback 0 below is never used and an absent option
    // stays absent instead of becoming "0".
    if (!Value(v, name)) return std::nullopt;
    // Unlike FloatText, this writes the text anew from the parsed number, so the panel gets plain
    // digits whatever form was accepted.
    return std::to_string(IntOf(v, name, 0, min, max));
}

// The class names of a list option (--negative, --dev-persons), each checked to be non-empty.
std::vector<std::string> ClassNames(const std::optional<std::string>& list, const char* option) {
    std::vector<std::string> names;
    // No list and no names look the same to the caller: an empty vector. A list given as an empty
    // text does not get here; it fails below as an empty class name.
    if (!list) return names;
    std::size_t begin = 0;
    while (true) {
        const std::size_t comma = list->find(',', begin);
        // For "a,b" the first pass has begin 0 and comma 1 and takes one character, "a"; the
        // second has begin 2 and no comma and takes the rest, "b". For "a," the second pass starts
        // at the end of the text, which substr allows, and gets an empty name, which is refused.
        // Spaces are kept as part of a name, and a repeated name appears twice.
        const std::string name = list->substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        if (name.empty())
            throw OptionError{std::string("option --") + option + ": empty class name in \"" + *list + "\""};
        names.push_back(name);
        // Tested after the name is stored, so the last name, which has no comma after it, is kept
        // too.
        if (comma == std::string::npos) return names;
        begin = comma + 1;
    }
}

// Reads the file options and checks them while the settings are being read, so a path that cannot
// be written stops the run before the training and not after it.
void ReadOutputs(const SettingValues& v, ExperimentSettings& s) {
    s.Curve = Value(v, "curve");
    s.Roc = Value(v, "roc");
    s.Results = Value(v, "results");
    s.Confusion = Value(v, "confusion");
    s.SaveNet = Value(v, "save-net");
    s.LoadNet = Value(v, "load-net");
    s.Scores = Value(v, "scores");
    s.Cmc = Value(v, "cmc");
    s.Det = Value(v, "det");
    s.PerPerson = Value(v, "per-person");
    // 0 stands for "not given", since a given value is at least 1. The next check relies on it,
    // and the spacing of about 50 points then applies.
    s.CurveEvery = static_cast<int>(IntOf(v, "curve-every", 0, 1, 100000000));
    if (s.CurveEvery != 0 && !s.Curve) throw OptionError{"option --curve-every: give --curve FILE.csv too"};
    if (s.LoadNet && s.Curve) throw OptionError{"option --curve: nothing is learned with --load-net"};
    // Covers --load-net as well as the outputs. An option that is absent is passed over; only one
    // given with an empty name is refused.
    for (const auto* file :
         {&s.Curve, &s.Roc, &s.Results, &s.Confusion, &s.SaveNet, &s.LoadNet, &s.Scores, &s.Cmc, &s.Det, &s.PerPerson})
        if (*file && (*file)->empty()) throw OptionError{"an output option was given an empty file name"};
    // --load-net is missing from this list because it is read, not written: neither the test for
    // writing nor the comparison between outputs applies to it. A new output option belongs both
    // here and in the loop above.
    const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
        {"--curve", &s.Curve}, {"--roc", &s.Roc}, {"--results", &s.Results}, {"--confusion", &s.Confusion},
        {"--save-net", &s.SaveNet}, {"--scores", &s.Scores}, {"--cmc", &s.Cmc}, {"--det", &s.Det},
        {"--per-person", &s.PerPerson}};
    // The outputs accepted so far. Each new file is compared with these alone, so a pair is tested
    // once and the message names the option that stands earlier in the list first: --curve and
    // --det on one file give "options --curve and --det name the same file".
    std::vector<std::pair<const char*, std::string>> targets;
    for (const auto& [option, file] : outputs) {
        if (!*file) continue;
        const std::string problem = OutputPathProblem(**file);
        if (!problem.empty())
            throw OptionError{std::string("option ") + option + ": cannot write \"" + **file + "\": " + problem};
        // Two outputs in one file would leave only the last one written.
        for (const auto& [other, path] : targets)
            if (SameOutputFile(path, **file))
                throw OptionError{std::string("options ") + other + " and " + option + " name the same file \"" +
                                  **file + "\""};
        // Added only after the comparison, otherwise a file would be found equal to itself.
        targets.emplace_back(option, **file);
    }
}

// --pairs and the development/evaluation threshold.
void ReadVerificationOptions(const SettingValues& v, ExperimentSettings& s) {
    // Read first, because the rule "accuracy" below is accepted only when pairs are given.
    s.Pairs = Value(v, "pairs");
    if (s.Pairs && s.Pairs->empty()) throw OptionError{"option --pairs: no file named"};
    if (const auto rule = Value(v, "dev-threshold")) {
        s.DevThreshold = ParseThresholdRule(*rule);
        // Two cases share this message: a text that is no rule at all, and "accuracy" without
        // --pairs. The message offers "accuracy" only where it would be accepted.
        if (!s.DevThreshold || (s.DevThreshold->Rule == ThresholdRule::Kind::Accuracy && !s.Pairs))
            throw OptionError{"option --dev-threshold: expected \"eer\" or \"far=F\" (F from 0 to 1)" +
                              std::string(s.Pairs ? " or \"accuracy\"" : "") + ", got " + Quoted(*rule)};
    }
    s.DevPersons = ClassNames(Value(v, "dev-persons"), "dev-persons");
    // Development persons serve only to choose the threshold, so naming them without a rule is
    // refused rather than ignored.
    if (!s.DevPersons.empty() && !s.DevThreshold)
        throw OptionError{"option --dev-persons: give --dev-threshold too (how the threshold is chosen on them)"};
    // Everything after this line restricts pairs runs alone; an ordinary recognition run is
    // finished here.
    if (!s.Pairs) return;
    if (!s.DevPersons.empty())
        throw OptionError{"option --dev-persons: with --pairs the threshold is chosen on the other folds' pairs"};
    // A pairs run trains once a fold and scores pairs, not a recognition run: what belongs to
    // one recognition run or one trained network has no meaning here.
    for (const char* name : {"results", "confusion", "cmc", "per-person", "scores", "unknown", "save-net", "load-net",
                             "curve", "recognize", "negative"})
        if (s.Has(name))
            throw OptionError{std::string("option --") + name +
                              ": not with --pairs (a pairs run trains once a fold and scores pairs; it makes "
                              "no recognition run)"};
}

}  // namespace

// Built at the first call and never changed afterwards, so the row pointers FindSetting hands out
// stay valid for the rest of the program.
const std::vector<SettingRow>& ExperimentSettingTable() {
    static const std::vector<SettingRow> table = BuildTable();
    return table;
}

// The choice that really applies, which may differ from the one given: a method that does not
// compare images yields "training" even when --candidates says "all". Only an image-comparing
// method without TrainingOnly yields "all".
const char* CandidatesInEffect(const ExperimentSettings& s) {
    const bool images = MethodOf(s.Method).Candidates == CandidateKind::Images;
    return images && !s.TrainingOnly ? CandidateChoiceNames[0] : CandidateChoiceNames[1];
}

// The same answer from the raw option texts, before any settings are read. Its fallbacks,
// MethodMlp and index 0, have to match those in ReadSettings or the two overloads would disagree
// on options left out. An unknown item is refused by the lookup, as it is there.
const char* CandidatesInEffect(const SettingValues& v) {
    const bool images = MethodOf(ItemOf(v, "method", MethodTexts(), MethodMlp)).Candidates == CandidateKind::Images;
    const bool trainingOnly = ItemOf(v, "candidates", CandidateChoiceNames, 2, 0) == 1;
    return images && !trainingOnly ? CandidateChoiceNames[0] : CandidateChoiceNames[1];
}

// Expects a name returned by CandidatesInEffect. Any text other than "all" gets the sentence for
// "training".
const char* CandidatesMeaning(const std::string& candidates) {
    return candidates == CandidateChoiceNames[0] ? "a test image is compared with the training and the other test images"
                                                 : "a test image is compared with the training images only";
}

// Takes the name without its dashes and returns null for one the table does not hold; ReadSettings
// turns that null into the "unknown option" error.
const SettingRow* FindSetting(const std::string& name) {
    for (const SettingRow& row : ExperimentSettingTable())
        if (name == row.Name) return &row;
    return nullptr;
}

namespace {

// With database set, --db is required and its directory is checked; otherwise the same options are
// read without one. The steps build on each other: the combination checks use fields filled
// earlier, so moving a check above the line that reads its field would make it test a default.
ExperimentSettings ReadSettings(const SettingValues& v, bool database) {
    // Done before any value is read, because the lookups below ask for fixed names and would pass
    // over a misspelt option without a word. A flag must carry the text "on", so a value such as
    // "off" is an error and is not taken as setting the flag.
    for (const auto& [name, text] : v) {
        const SettingRow* row = FindSetting(name);
        if (row == nullptr) throw OptionError{"unknown option \"--" + name + "\""};
        if (row->Kind == SettingKind::Flag && text != "on")
            throw OptionError{"option --" + name + " takes no value, got " + Quoted(text)};
    }
    ExperimentSettings s;
    s.Given = v;
    const auto db = Value(v, "db");
    if (!db && database) throw OptionError{"missing option --db"};
    if (db) s.Db = *db;
    s.Kind = ItemOf(v, "kind", DbKindNames, DbKindCount, KindOrlFaces);
    if (const std::string why = KindOpenProblem(s.Kind); !why.empty()) throw OptionError{"option --kind: " + why};
    // Matched by item text only, not by index, since "1" is itself the name of a scale and could
    // otherwise also mean position 1. When not given, the field keeps its initial value.
    if (const auto scale = Value(v, "scale")) s.Scale = FindItemText(*scale, DbScaleNames, DbScaleCount, "--scale");
    // The fallback is a position in TrainingPercentNames and must point to the item the table
    // names as the default, "100/50".
    s.Split = ItemOf(v, "split", TrainingPercentNames, TrainingPercentCount, 2);
    s.Input = ItemOf(v, "input", InputTypeTexts(), InputRawImage);
    if (const InputTypeRow& input = InputTypeTable()[s.Input]; !input.Provided())
        throw OptionError{std::string("option --input: the input type \"") + input.Text +
                          "\" is not provided (it computes no vectors)"};
    s.Method = ItemOf(v, "method", MethodTexts(), MethodMlp);
    // An empty text means the method can be used; any other is the reason shown to the user.
    if (const std::string why = MethodUnavailableText(MethodOf(s.Method)); !why.empty())
        throw OptionError{std::string("option --method: \"") + MethodOf(s.Method).Text + "\" is not available: " + why};
    s.Metric = ItemOf(v, "metric", MetricTexts(), MetricEuclidian);
    // At least one hidden neuron is required, while the loop counts below may be 0, which asks for
    // no learning loops.
    s.NpcaHidden = static_cast<int>(IntOf(v, "npca-hidden", 20, 1, MaxNeurons));
    s.NpcaLoops = static_cast<int>(IntOf(v, "npca-loops", 100, 0, 100000000));
    s.Loops = static_cast<int>(IntOf(v, "loops", 100, 0, 100000000));
    // The upper limit is 2^32 - 1, the largest value a 32-bit unsigned int holds, so the cast does
    // not change the seed. The range needs long long, as it goes beyond a signed 32-bit int.
    s.Seed = static_cast<unsigned int>(IntOf(v, "seed", 1, 0, 4294967295LL));
    // 0 means the option was not given and the default described in the table applies.
    s.Threads = static_cast<int>(IntOf(v, "threads", 0, 1, 2));
    s.Recognize = ItemOf(v, "recognize", RecognizeNodeNames, 3, 0);
    // Has to come before the test of the split: "100/100" is refused only when the protocol
    // divides the images by the split's shares, and is no obstacle to one that does not.
    s.Protocol = ReadProtocolOptions(v);
    // "100/100" lists the classes without the group nodes: refused before any work is done.
    if (s.Split == 0 && s.Protocol.Protocol.UsesShares())
        throw OptionError{std::string("option --recognize: the split \"") + TrainingPercentNames[s.Split] +
                          "\" makes no \"" + RecognizeNodeNames[s.Recognize] + "\" node"};
    // "custom" keeps the marks a user set by hand in the window's tree; here nobody sets any,
    // so nothing would be taught.
    if (s.Split == TrainingPercentCustom)
        throw OptionError{"option --split: \"custom\" keeps the marks set by hand in the window's tree, and here "
                          "none are set: nothing would be taught; choose another split"};
    s.TrainingOnly = ItemOf(v, "candidates", CandidateChoiceNames, 2, 0) == 1;
    // Fills LoadNet and the output fields, which the --load-net check near the end needs.
    ReadOutputs(v, s);
    // A baseline trains in one step through OpenCV: no network to save or load, no learning curve.
    if (IsBaseline(MethodOf(s.Method))) {
        for (const char* option : {"save-net", "load-net", "curve"})
            if (s.Has(option))
                throw OptionError{std::string("option --") + option + ": the method \"" + MethodOf(s.Method).Text +
                                  "\" trains no network (OpenCV trains it in one step)"};
    }

    // From here on most values stay texts for the panel. One that is not given stays empty, so
    // each network keeps its own step and weight values instead of getting a common default.
    s.StepFrom = FloatText(v, "step-from", -1e6f, 1e6f);
    s.StepTo = FloatText(v, "step-to", -1e6f, 1e6f);
    s.Range = FloatText(v, "range", -1e6f, 1e6f);
    s.Width = FloatText(v, "width", -1e6f, 1e6f);
    // The panel sets the sizes of two hidden layers: "Layers count" 4 would leave a third
    // hidden layer of no neurons.
    s.Layers = IntText(v, "layers", 1, 3);
    // Starts at 1, so the metric network's own first size of 0 cannot be typed; it is had only by
    // leaving the option out.
    s.Layer1 = IntText(v, "layer1", 1, MaxNeurons);
    s.Layer2 = IntText(v, "layer2", 1, MaxNeurons);
    s.NoConstantStep = s.Has("no-constant-step");
    s.NoAdaptiveStep = s.Has("no-adaptive-step");
    s.Gauss = s.Has("gauss");
    // exp(-0.5 * sqrt(r / (32767 * width))) of Gauss initialization is NaN for a width of 0 or
    // less: every weight would be.
    if (s.Gauss && s.Width && ParseFloat(*s.Width, "--width", -1e6f, 1e6f) <= 0.0f)
        throw OptionError{"option --width: Gauss initialization (--gauss) needs a width above 0, got \"" + *s.Width +
                          "\""};
    if (const auto scale = Value(v, "input-scale")) {
        // Called only for its check, which throws on a bad scale; the text itself is kept, as in
        // FloatText.
        ParseInputScale(*scale);
        s.InputScale = *scale;
    }
    s.Reject = FloatText(v, "reject", -1e6f, 1e6f);
    // 0 is a valid value here and means that all components are kept, so the range starts there
    // and not at 1.
    s.Components = IntText(v, "components", 0, 1000000);
    s.Radius = IntText(v, "radius", 1, 1000);
    // Each neighbour doubles the bins of a histogram: the default 8 gives 2^8 = 256 bins a cell,
    // and with the default grid of 8 by 8 cells that is 64 * 256 = 16384 numbers a picture. The
    // limit keeps this growth in bounds.
    s.Neighbors = IntText(v, "neighbors", 1, MaxLbphNeighbors);
    s.GridX = IntText(v, "grid-x", 1, 1000);
    s.GridY = IntText(v, "grid-y", 1, 1000);
    if (const auto threshold = Value(v, "baseline-threshold")) {
        // The limits are those of double itself, so a finite threshold is not cut off at the 1e6
        // used for the other decimal options. Leaving the option out differs from giving a large
        // number: then no threshold is set at all.
        const double largest = std::numeric_limits<double>::max();
        ParseDouble(*threshold, "--baseline-threshold", -largest, largest);
        s.BaselineThreshold = *threshold;
    }
    s.L0 = FloatText(v, "l0", -1e6f, 1e6f);
    s.Block = IntText(v, "block", 1, MaxBlockSide);
    s.Begin = IntText(v, "begin", -100000, 100000);
    s.End = IntText(v, "end", -100000, 100000);
    s.CtScale = s.Has("ct-scale");
    s.Mirror = s.Has("mirror");
    s.UseNegative = s.Has("use-negative");
    s.NoUseMirrors = s.Has("no-use-mirrors");
    s.Negative = ClassNames(Value(v, "negative"), "negative");
    s.Unknown = Value(v, "unknown");
    // Comes after the outputs, so a bad output path is reported before a conflict between --pairs
    // and that output.
    ReadVerificationOptions(v, s);
    // A validation measures settings trained on the training images alone; a network loaded
    // from a file was trained on whatever images it was saved from.
    if (s.Protocol.InnerFolds > 0 && s.LoadNet)
        throw OptionError{"option --load-net: a validation within the training images trains its own networks"};
    // Left to the end, so a mistake in the options is reported before the directory is examined.
    if (database) CheckDatabaseDirectory(s.Db);
    return s;
}

}  // namespace

ExperimentSettings ReadExperimentSettings(const SettingValues& v) { return ReadSettings(v, true); }

// Refuses --db instead of ignoring it, so a caller cannot believe that a database was read. The
// other checks are the same as for a full run, including the output files.
ExperimentSettings ReadSettingsWithoutDatabase(const SettingValues& v) {
    if (v.count("db") > 0) throw OptionError{"option --db: these settings read no database"};
    return ReadSettings(v, false);
}
