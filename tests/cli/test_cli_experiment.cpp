// zarvik-cli experiment: the research loop without a window, run as a separate program.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "cli/cli_args.h"
#include "facedb/synthetic_faces.h"
#include "fake_host.h"
#include "cli_fixtures.h"
#include "test_support.h"
#include "workbench/workbench.h"

namespace {

using zarvik_test::RunCli;
using zarvik_test::TempDir;

// A final line break adds no empty entry, so lines.back() is the last text printed. Empty output
// gives an empty list, which callers rule out before they use back().
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The JSON output without the wall time, which differs from run to run.
std::string WithoutTime(std::string json) {
    // The key goes together with its value but both commas stay:
    // {"a":1,"training_seconds":0.4,"b":2} becomes {"a":1,,"b":2}. The result is good for
    // comparing two runs, not for parsing. A text without the key comes back unchanged.
    const std::size_t at = json.find("\"training_seconds\":");
    if (at == std::string::npos) return json;
    const std::size_t end = json.find_first_of(",}", at);
    return json.erase(at, end - at);
}

// The number after "key": in a JSON text, or -1 when absent.
double NumberAfter(const std::string& json, const std::string& key) {
    // The 3 added to the key's length stands for its two quotes and the colon. std::stod then
    // reads up to the first character that cannot belong to a number, and throws if the value does
    // not start with one.
    const std::size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos) return -1.0;
    return std::stod(json.substr(at + key.size() + 3));
}

TEST(CliExperiment, HelpExitsZero) {
    const auto r = RunCli({"experiment", "--help"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_NE(r.Out.find("--npca-loops"), std::string::npos);
    EXPECT_NE(r.Out.find("--candidates"), std::string::npos);
}

// Mentions is the option the message must name, which need not be the one in Args.
struct BadCase {
    std::vector<std::string> Args;
    const char* Mentions;
};

class CliExperimentBadValue : public ::testing::TestWithParam<BadCase> {};

TEST_P(CliExperimentBadValue, ExitsTwoNamingTheOption) {
    TempDir dir("zarvik-cli-exp-bad");
    // The database is a good one, so in the two-word rows nothing but the option can be the reason
    // for the refusal.
    const std::string db = SyntheticDatabase(dir);
    // A row of one word is run without --db, so it tests the missing database and not the word
    // itself.
    const std::vector<std::string>& a = GetParam().Args;
    // RunCli takes a fixed list: pass the database and up to two more words.
    const auto r = a.size() == 2 ? RunCli({"experiment", "--db", db, a[0], a[1]}) : RunCli({"experiment", a[0]});
    EXPECT_EQ(r.ExitCode, 2) << r.Out << r.Err;
    EXPECT_NE(r.Err.find(GetParam().Mentions), std::string::npos) << r.Err;
}

// In two rows the message names another option than the one given: --split 100/100 is answered
// with --recognize, and --verbose alone with the missing --db. The other rows expect their own
// option's name.
INSTANTIATE_TEST_SUITE_P(
    Values, CliExperimentBadValue,
    ::testing::Values(BadCase{{"--loops", "abc"}, "--loops"}, BadCase{{"--method", "SVM"}, "--method"},
                      BadCase{{"--scale", "3/4"}, "--scale"}, BadCase{{"--seed", "-1"}, "--seed"},
                      BadCase{{"--input-scale", "0"}, "--input-scale"}, BadCase{{"--layers", "9"}, "--layers"},
                      BadCase{{"--reject", "high"}, "--reject"}, BadCase{{"--recognize", "everything"}, "--recognize"},
                      BadCase{{"--block", "40"}, "--block"}, BadCase{{"--l0", "nan"}, "--l0"},
                      BadCase{{"--metric", "cosine"}, "--metric"}, BadCase{{"--split", "100/100"}, "--recognize"},
                      BadCase{{"--input", "fourier re"}, "--input"}, BadCase{{"--threads", "3"}, "--threads"},
                      BadCase{{"--verbose"}, "--db"}),
    [](const auto& info) { return zarvik_test::ArgsName(info.param.Args); });

// At scale "1" the first layer is large enough to be split between two threads: one thread
// or two, the same figures.
TEST(CliExperiment, OneOrTwoThreadsGiveTheSameResults) {
    TempDir dir("zarvik-cli-exp-threads");
    const std::string db = SyntheticDatabase(dir);
    // Slot 0 holds the run with one thread, slot 1 the run with two.
    std::string figures[2];
    for (int threads : {1, 2}) {
        const auto r = RunCli({"experiment", "--db", db, "--scale", "1", "--method", "NPCA + MLP", "--loops", "3",
                               "--npca-loops", "2", "--threads", std::to_string(threads), "--json"});
        ASSERT_EQ(r.ExitCode, 0) << r.Err;
        // The wall time is cut out because it differs even between equal runs. Without this check
        // a missing key would make the substr calls below work on a wrong range.
        const std::size_t from = r.Out.find("\"training_seconds\":");
        ASSERT_NE(from, std::string::npos) << r.Out;
        // The figures, before what ran (whose "threads" differ by design).
        const std::size_t to = r.Out.find(",\"version\":");
        ASSERT_NE(to, std::string::npos) << r.Out;
        // Joins the text before the time to the text from the comma after it up to "version". From
        // {"a":1,"training_seconds":0.4,"b":2,"version":... this keeps {"a":1,,"b":2. The doubled
        // comma does no harm, as both runs are cut in the same way.
        figures[threads - 1] = r.Out.substr(0, from) + r.Out.substr(r.Out.find(',', from), to - r.Out.find(',', from));
        // Shows that the option reached the run. Otherwise two runs with the same number of
        // threads would compare equal and prove nothing.
        EXPECT_NE(r.Out.find("\"threads\":" + std::to_string(threads)), std::string::npos) << r.Out;
    }
    EXPECT_EQ(figures[0], figures[1]);
}

TEST(CliExperiment, MissingDatabaseDirectory) {
    TempDir dir("zarvik-cli-exp-missing");
    // The parent directory exists and only its child is absent, so the word "nothing" can reach
    // the message only through the path given.
    const auto r = RunCli({"experiment", "--db", (dir / "nothing").string()});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find("nothing"), std::string::npos) << r.Err;
}

TEST(CliExperiment, PrintsTheStatusTextsEndingWithTheSummary) {
    TempDir dir("zarvik-cli-exp-run");
    const std::string db = SyntheticDatabase(dir);
    const auto r = RunCli({"experiment", "--db", db, "--loops", "5", "--npca-loops", "5"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    const std::vector<std::string> lines = Lines(r.Out);
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 looks at the start of the line only, so this means "begins with". The
    // summary has to be the last line, because a reader of the plain output finds the result
    // there.
    EXPECT_EQ(lines.back().rfind("(MLP) total err ", 0), 0u) << lines.back();
    bool faces = false, done = false, loop = false, perImage = false;
    // Each flag stays set once a line has matched, so the loop asks whether the texts occur, not
    // in which order.
    for (const std::string& l : lines) {
        faces = faces || l == "4 faces";
        // "Done in " has 8 characters and " sec" has 4, so a length above 12 requires something
        // between them. The length is tested before substr, which keeps size() - 4 from wrapping
        // around on a short line.
        done = done || (l.rfind("Done in ", 0) == 0 && l.size() > 12 && l.substr(l.size() - 4) == " sec");
        // Number 5 is the last of the requested loops, so finding it shows that training went all
        // the way.
        loop = loop || l == "Learning all loop 5 ...";
        perImage = perImage || l.find(" - 1.pgm") != std::string::npos;
    }
    EXPECT_TRUE(faces && done && loop);
    EXPECT_FALSE(perImage);   // the per-image loading texts only with --verbose

    const auto verbose = RunCli({"experiment", "--db", db, "--loops", "1", "--verbose"});
    EXPECT_NE(verbose.Out.find("s1 - 1.pgm"), std::string::npos);
}

// The parameter is the list of extra arguments that follows the common ones.
class CliExperimentNothingTested : public ::testing::TestWithParam<std::vector<std::string>> {};

// One image per person under "100/50": every image is a training image, the "test" node is
// empty, and a run that tested nothing has no result to print.
TEST_P(CliExperimentNothingTested, ExitsThreeWithoutFigures) {
    TempDir dir("zarvik-cli-exp-none");
    SynthOptions options;
    // With a single image per person there is nothing left over for the test node once training
    // has taken its share.
    options.Persons = 3;
    options.Images = 1;
    const std::string db = (dir / "db").string();
    std::string error;
    ASSERT_TRUE(WriteSyntheticDatabase(db, options, &error)) << error;
    std::vector<std::string> args = {"experiment", "--db", db, "--loops", "2", "--npca-loops", "2"};
    args.insert(args.end(), GetParam().begin(), GetParam().end());
    const auto r = RunCli(args);
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_NE(r.Err.find("no image was tested: the \"test\" node of the split \"100/50\""), std::string::npos)
        << r.Err;
    // Neither stream may show a summary, and the missing brace shows that no JSON object was begun
    // before the refusal.
    EXPECT_EQ(r.Out.find("total err"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Err.find("total err"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Out.find('{'), std::string::npos) << r.Out;
}

// The empty list covers the plain text output. The other two ask for JSON, once with the default
// method and once with recognition by a metric.
INSTANTIATE_TEST_SUITE_P(Outputs, CliExperimentNothingTested,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--json"},
                                           std::vector<std::string>{"--method", "NPCA + Metric", "--json"}),
                         [](const auto& info) { return zarvik_test::ArgsName(info.param); });

// Under a protocol other than the split the refusal names the protocol that left no test image.
TEST(CliExperiment, NothingTestedNamesTheProtocolInForce) {
    TempDir dir("zarvik-cli-exp-none-protocol");
    // No person here has more than 4 images, so asking for 5 per person makes every image a
    // training image.
    const std::string db = SyntheticDatabase(dir, 3, 4);
    const auto r = RunCli({"experiment", "--db", db, "--loops", "2", "--train-per-person", "5"});
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_NE(r.Err.find("the \"test\" node of the protocol \"5 images per person for training\" holds no image"),
              std::string::npos)
        << r.Err;
}

TEST(CliExperiment, NpcaMetricWithTrainingCandidates) {
    TempDir dir("zarvik-cli-exp-npca");
    const std::string db = SyntheticDatabase(dir);
    const auto r = RunCli({"experiment", "--db", db, "--method", "NPCA + Metric", "--npca-loops", "3",
                           "--candidates", "training", "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // The spelling "Euclidian" is the program's own and has to be matched as it is.
    EXPECT_NE(r.Out.find("\"summary\":\"(NPCA + Euclidian metric) total err"), std::string::npos) << r.Out;
    // Half of the 16 images of the 4 persons with 4 each. The comma after the 8 keeps a number
    // such as 80 from matching.
    EXPECT_NE(r.Out.find("\"tested\":8,"), std::string::npos) << r.Out;
}

TEST(CliExperiment, OrlJsonIsCompleteAndRepeatable) {
    ZARVIK_REQUIRE_ORL();
    const auto a = RunCli({"experiment", "--db", zarvik_test::OrlDir(), "--scale", "1/8", "--loops", "30", "--json",
                           "--seed", "3"});
    ASSERT_EQ(a.ExitCode, 0) << a.Err;
    ASSERT_FALSE(a.Out.empty());
    // Together the next checks require one object on one line with a closing line break, so that a
    // script can read the output line by line.
    EXPECT_EQ(a.Out.front(), '{');
    EXPECT_EQ(a.Out.substr(a.Out.size() - 2), "}\n");
    EXPECT_EQ(Lines(a.Out).size(), 1u);
    for (const char* key : {"summary", "tested", "authorized_tested", "misclassified", "rejected",
                            "authorized_rejected", "misclassified_rejected", "unauthorized_accepted", "error_percent",
                            "training_seconds", "rmse_training", "rmse_test", "seed"})
        EXPECT_NE(a.Out.find(std::string("\"") + key + "\":"), std::string::npos) << key;
    EXPECT_NE(a.Out.find("\"tested\":200,"), std::string::npos);
    EXPECT_NE(a.Out.find("\"seed\":3"), std::string::npos);
    // An absent key comes back as -1 and fails the lower bound.
    const double error = NumberAfter(a.Out, "error_percent");
    EXPECT_GE(error, 0.0) << a.Out;
    // A blind guess among 40 persons is wrong 39 times in 40, which is 97.5 percent. A result
    // under 20 therefore needs networks that have learned something.
    EXPECT_LT(error, 20.0) << a.Out;   // untrained: about 97.5

    const auto b = RunCli({"experiment", "--db", zarvik_test::OrlDir(), "--scale", "1/8", "--loops", "30", "--json",
                           "--seed", "3"});
    // The same seed must repeat the whole object apart from the time, not just the summary.
    EXPECT_EQ(WithoutTime(a.Out), WithoutTime(b.Out));
}

}  // namespace

namespace {

// What a user gets in the window for the same experiment: seed, open the database, leave the
// parameter sheet (the panel is applied), choose the networks the method needs in NNList (a
// list only reports a change of its item), Init NN and Learn All each, select "test" and
// press "Recognize all".
struct WindowOutcome {
    // Kept as the window shows it. The caller turns it into a JSON string before looking for it in
    // the program's output.
    std::string Summary;
    float RmseTraining = 0.0f, RmseTest = 0.0f;
};

// Plays the user's part inside the test process: it sets a control's value, then calls the handler
// that a click or an edit would call. The handlers work on the state left by the earlier ones, so
// the order of the calls belongs to what is compared.
WindowOutcome RunInTheWindow(const std::string& db, int method, int metric, const std::string& seed, int loops) {
    // Declared before the workbench and so destroyed after it, because the workbench is built on a
    // reference to this host.
    FakeHost host;
    auto wb = std::make_unique<Workbench>(host);
    wb->Ctl.NNMethod = method;
    wb->Ctl.Metric = metric;
    wb->NNMethodClick();
    wb->Ctl.SRand = seed;
    wb->SRandChange();
    wb->OpenFaceDatabase(KindOrlFaces, 2, db);
    wb->LeaveParameterSheet();
    wb->Ctl.LearnLoops = std::to_string(loops);
    wb->LearnLoopsChange();
    // Skips the handler when the item is already selected, as a real list would. Calling it
    // regardless would add a step that the user's session does not have.
    auto choose = [&](int item) {
        if (wb->Ctl.NNList == item) return;
        wb->Ctl.NNList = item;
        wb->NNListChange();
    };
    // MethodMlp trains list item 1 only, MethodNpcaMetric item 0 only, and MethodNpcaMlp both,
    // with item 0 first.
    if (method != MethodMlp) {
        choose(0);
        wb->InitNNClick();
        wb->LearnAllClick();
    }
    if (method != MethodNpcaMetric) {
        choose(1);
        wb->InitNNClick();
        wb->LearnAllClick();
    }
    WindowOutcome o;
    // Read straight after training, from the network chosen last. For MethodNpcaMlp that is item
    // 1, so the errors of item 0 are not compared.
    o.RmseTest = wb->CurrentNet->MeanError(0);
    o.RmseTraining = wb->CurrentNet->MeanError(1);
    // The selected node decides which images are recognized, so it has to be set before the button
    // is pressed.
    wb->Tree.Select(wb->Tree.TestNode);
    wb->RecognizeAllButtonClick();
    o.Summary = wb->LastSummary;
    return o;
}

// Metric is the text of a row in the metric table, the same word that --metric takes.
struct WindowCase {
    const char* Name;
    int Method;
    const char* Metric;
};

class CliExperimentAsInTheWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(CliExperimentAsInTheWindow, SameSeedSameNumbers) {
    TempDir dir("zarvik-cli-exp-window");
    const std::string db = SyntheticDatabase(dir);
    const int method = GetParam().Method;
    // Stays -1 when no row has this text, and the assertion after the loop then ends the test
    // before a wrong index reaches the window.
    int metric = -1;
    for (const MetricRow& row : MetricTable())
        if (std::string(row.Text) == GetParam().Metric) metric = row.Index;
    ASSERT_GE(metric, 0) << GetParam().Metric;
    // Seed 7 and 4 loops must agree with the arguments given to the program below.
    const WindowOutcome w = RunInTheWindow(db, method, metric, "7", 4);
    // The metric appears in the summary only when it does the recognizing. This check makes sure
    // the window really used the metric asked for, since both sides could otherwise agree on a
    // wrong one.
    if (method == MethodNpcaMetric) {
        EXPECT_EQ(w.Summary.rfind(std::string("(NPCA + ") + GetParam().Metric + " metric) total err", 0), 0u)
            << w.Summary;
    }
    // The window has one loop count that serves both networks, so --loops and --npca-loops are
    // both given as 4.
    const auto r = RunCli({"experiment", "--db", db, "--method", MethodTable()[method].Text, "--metric",
                           GetParam().Metric, "--seed", "7", "--loops", "4", "--npca-loops", "4", "--json"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    // JsonString and JsonNumber put the window's values into JSON form, so the comparison is one
    // of text. The comma at the end rules out a match with a longer number that merely starts with
    // the same digits.
    EXPECT_NE(r.Out.find("\"summary\":" + JsonString(w.Summary) + ","), std::string::npos) << w.Summary << "\n"
                                                                                            << r.Out;
    EXPECT_NE(r.Out.find("\"rmse_training\":" + JsonNumber(w.RmseTraining) + ","), std::string::npos)
        << JsonNumber(w.RmseTraining) << "\n" << r.Out;
    EXPECT_NE(r.Out.find("\"rmse_test\":" + JsonNumber(w.RmseTest) + ","), std::string::npos)
        << JsonNumber(w.RmseTest) << "\n" << r.Out;
}

// The cases cover item 1 alone, both items, and item 0 alone with two different metrics.
INSTANTIATE_TEST_SUITE_P(Methods, CliExperimentAsInTheWindow,
                         ::testing::Values(WindowCase{"Mlp", MethodMlp, "Euclidian"},
                                           WindowCase{"NpcaMlp", MethodNpcaMlp, "Euclidian"},
                                           WindowCase{"NpcaMetric", MethodNpcaMetric, "Euclidian"},
                                           // A metric added as a row of the metric table.
                                           WindowCase{"NpcaCosine", MethodNpcaMetric, "Cosine"}),
                         zarvik_test::ByName{});

}  // namespace

namespace {

// ---- Refused runs exit 3 with the refusal and no figures ----

struct RefusedCase {
    const char* Name;
    std::vector<std::string> Args;   // after --db DIR
    // Only the beginning is compared, so a row may leave out what the program adds after it, such
    // as the limit that was exceeded.
    const char* Refusal;             // the start of the refusal text
};

class CliExperimentRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CliExperimentRefused, ExitsThreeWithTheRefusalAndNoFigures) {
    TempDir dir("zarvik-cli-exp-refused");
    const std::string db = SyntheticDatabase(dir);
    // Each row runs twice, because plain text may already have printed its progress when the
    // refusal comes, while JSON must print nothing.
    for (bool json : {false, true}) {
        // The small loop counts keep the steps before a refusal short. The row's own arguments
        // follow them.
        std::vector<std::string> args = {"experiment", "--db", db, "--npca-loops", "2", "--loops", "2"};
        args.insert(args.end(), GetParam().Args.begin(), GetParam().Args.end());
        if (json) args.push_back("--json");
        const auto r = RunCli(args);
        EXPECT_EQ(r.ExitCode, 3) << r.Out << r.Err;
        // On stderr the text carries the prefix "refused: ", whereas the status line in the plain
        // output starts with the refusal itself.
        EXPECT_NE(r.Err.find(std::string("refused: ") + GetParam().Refusal), std::string::npos) << r.Err;
        EXPECT_EQ(r.Out.find("total err"), std::string::npos) << r.Out;
        if (json) {
            EXPECT_EQ(r.Out, "");
        } else {
            // The status line's last text is the refusal (earlier steps may have finished).
            ASSERT_FALSE(Lines(r.Out).empty());
            EXPECT_EQ(Lines(r.Out).back().rfind(GetParam().Refusal, 0), 0u) << r.Out;
        }
    }
}

// The rows are refused for different reasons. In the first, 4000 values per vector take 3 x 4000 =
// 12000 input positions, more than the input layer may have. The second asks for two layers
// without giving the hidden one a size, which leaves it 0 neurons. The third has a band from 5 to
// 2, so the input itself is not computed.
INSTANTIATE_TEST_SUITE_P(
    Runs, CliExperimentRefused,
    ::testing::Values(
        RefusedCase{"MetricPairBeyondTheInputLayer",
                    {"--npca-hidden", "4000", "--method", "NPCA + Metric", "--metric", "NN + diff"},
                    "Cannot initialize NNMetric: a pair of 4000-value vectors needs 12000 input positions"},
        RefusedCase{"MetricHiddenLayerWithoutSize",
                    {"--method", "NPCA + Metric", "--metric", "NN + abs", "--layers", "2"},
                    "Cannot initialize NNMetric: layer 1 of 0 neurons requested"},
        RefusedCase{"BandBackwards",
                    {"--input", "cosine part", "--begin", "5", "--end", "2"},
                    "Input not computed: the band begins at 5 after its end 2"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.Name); });

// The same refusal on the real database, here with its limit: 12000 positions are needed and 10304
// allowed. The loop counts are left at their defaults.
TEST(CliExperiment, OrlMetricPairBeyondTheInputLayerIsRefused) {
    ZARVIK_REQUIRE_ORL();
    const auto r = RunCli({"experiment", "--db", zarvik_test::OrlDir(), "--npca-hidden", "4000", "--method",
                           "NPCA + Metric", "--metric", "NN + diff", "--json"});
    EXPECT_EQ(r.ExitCode, 3);
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find("Cannot initialize NNMetric: a pair of 4000-value vectors needs 12000 input positions, "
                         "at most 10304 allowed"),
              std::string::npos)
        << r.Err;
}

}  // namespace
