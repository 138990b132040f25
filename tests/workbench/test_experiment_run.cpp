// One experiment as a function of its settings: what the result says about what ran, the
// reuse of a trained NPCA across settings that differ downstream of it, and the genuine/
// impostor figures of "NPCA + Metric".
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "facedb/synthetic_faces.h"
#include "fake_baseline_engine.h"
#include "test_support.h"
#include "workbench/experiment_run.h"
#include "workbench/json_text.h"
#include "workbench/option_text.h"
#include "workbench/workbench.h"

namespace {

using zarvik_test::TempDir;

// Six persons with six images each is what the literal counts in this file rest on: 36 images, 18
// of them for training under the default split. Changing either number means recomputing those
// expectations.
std::string SyntheticDb(const TempDir& dir) {
    SynthOptions options;
    options.Persons = 6;
    options.Images = 6;
    const std::string path = (dir / "db").string();
    std::string error;
    EXPECT_TRUE(WriteSyntheticDatabase(path, options, &error)) << error;
    return path;
}

// Parses one level. Values keep their JSON spelling, so a string still has its quotes and null is
// the text "null"; the nested settings object comes back as text and needs a second call.
std::map<std::string, std::string> Fields(const std::string& json) {
    std::map<std::string, std::string> fields;
    EXPECT_TRUE(ParseFlatJson(json, fields)) << json;
    return fields;
}

// The result without the wall-clock time, which no two runs share.
std::map<std::string, std::string> Figures(const ExperimentOutcome& outcome) {
    EXPECT_EQ(outcome.Status, RunStatus::Done) << outcome.Error;
    std::map<std::string, std::string> fields = Fields(outcome.Json);
    // Removed so that two results can be compared as whole maps.
    fields.erase("training_seconds");
    return fields;
}

// Without a reuse object the run trains everything itself. Settings that are refused leave here as
// an OptionError, before RunExperiment is entered.
ExperimentOutcome RunWith(const SettingValues& values, NpcaReuse* reuse = nullptr) {
    RunRequest request;
    request.Reuse = reuse;
    return RunExperiment(ReadExperimentSettings(values), request);
}

TEST(ExperimentRun, SettingsEchoEveryOptionAndTheVersion) {
    TempDir dir("zarvik-run-echo");
    const std::string db = SyntheticDb(dir);
    const ExperimentOutcome outcome = RunWith({{"db", db}, {"seed", "4"}, {"loops", "7"}, {"scale", "1/8"}, {"mirror", "on"}});
    const auto fields = Figures(outcome);
    EXPECT_EQ(FlatJsonString(fields, "version"), ProgramVersion());
    const auto settings = Fields(fields.at("settings"));
    // Walks the option table itself, so an option added there without being echoed fails here with
    // its name.
    for (const SettingRow& row : ExperimentSettingTable())
        EXPECT_EQ(settings.count(row.Name), 1u) << "settings lack " << row.Name;
    EXPECT_EQ(settings.at("loops"), "7");
    EXPECT_EQ(settings.at("seed"), "4");
    // The expected text includes the quotes because the parser leaves them on strings; the numbers
    // and the flag have none.
    EXPECT_EQ(settings.at("scale"), "\"1/8\"");
    EXPECT_EQ(settings.at("mirror"), "true");
    EXPECT_EQ(settings.at("method"), "\"MLP\"");
    // The classifier's own layout after start-up, in effect though not given.
    EXPECT_EQ(settings.at("layers"), "2");
    // Two layers have one hidden layer between input and output, so layer1 has a size and layer2,
    // which would be the second hidden one, is null.
    EXPECT_EQ(settings.at("layer1"), "30");
    EXPECT_EQ(settings.at("layer2"), "null");
}

struct BadValue {
    // Becomes the test's name through the lambda at the instantiation, so gtest wants it unique
    // and made of letters, digits and underscores.
    const char* Name;
    SettingValues Values;
    // A part of the expected message, looked for anywhere in it.
    const char* Says;
};

// Calls only ReadExperimentSettings, never RunExperiment, so a refusal has to come from reading
// the settings.
void ExpectRefused(const BadValue& bad) {
    TempDir dir("zarvik-run-bad");
    SettingValues values = bad.Values;
    // Cases about other options get an existing, empty directory, so the database path is not what
    // is refused. A case that brings its own db keeps it.
    if (values.count("db") == 0) values["db"] = dir.Str();
    try {
        ReadExperimentSettings(values);
        // Reached only when nothing was thrown. FAIL records the failure and returns; it does not
        // throw in gtest's default setting, so the handler below does not see it.
        FAIL() << "accepted";
    } catch (const OptionError& e) {
        EXPECT_NE(e.Message.find(bad.Says), std::string::npos) << e.Message;
    }
}

class ExperimentRefusal : public ::testing::TestWithParam<BadValue> {};

TEST_P(ExperimentRefusal, NamesTheOptionBeforeAnyWork) { ExpectRefused(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    ExperimentRun, ExperimentRefusal,
    ::testing::Values(BadValue{"UnknownOption", {{"hidden", "4"}}, "unknown option \"--hidden\""},
                      BadValue{"NotANumber", {{"npca-hidden", "4x"}}, "option --npca-hidden: expected an integer"},
                      BadValue{"UnknownItem", {{"method", "SVM"}}, "option --method: unknown item \"SVM\""},
                      BadValue{"FlagWithAValue", {{"mirror", "yes"}}, "option --mirror takes no value"},
                      BadValue{"NoDatabase", {{"db", "/nonexistent/zarvik"}}, "no such directory"},
                      // This test program registers no baselines' engine, as a build without OpenCV's
                      // face module.
                      BadValue{"BaselineUnavailable", {{"method", "LBPH"}},
                               "option --method: \"LBPH\" is not available: this build has no OpenCV face module"}),
    [](const ::testing::TestParamInfo<BadValue>& info) { return std::string(info.param.Name); });

// Settings downstream of NPCA take the network trained for the first of them, and every
// figure equals what the run gives alone.
TEST(ExperimentRun, ReusedNpcaGivesTheNumbersOfSeparateRuns) {
    TempDir dir("zarvik-run-reuse");
    const std::string db = SyntheticDb(dir);
    // The NPCA options stand here, shared by all four variants, because one trained network can
    // serve them only if everything it depends on is equal.
    const SettingValues base = {{"db", db}, {"seed", "5"}, {"npca-hidden", "8"}, {"npca-loops", "15"}, {"threads", "1"}};
    std::vector<SettingValues> downstream;
    for (const SettingValues& extra : std::vector<SettingValues>{
             {{"method", "NPCA + Metric"}},
             {{"method", "NPCA + Metric"}, {"metric", "L0"}, {"l0", "0.2"}},
             {{"method", "NPCA + MLP"}, {"loops", "12"}},
             {{"method", "NPCA + MLP"}, {"loops", "9"}, {"reject", "0.5"}, {"layers", "1"}}}) {
        // insert keeps the value already present when a key occurs twice, so an extra can add to
        // the base but not override it. None of the extras repeats a base key.
        SettingValues v = base;
        v.insert(extra.begin(), extra.end());
        downstream.push_back(v);
    }
    NpcaReuse reuse;
    for (const SettingValues& v : downstream) {
        // The same settings run twice, once with the shared object and once without. Only the
        // first of these can change the counts checked after the loop.
        const auto shared = Figures(RunWith(v, &reuse));
        const auto alone = Figures(RunWith(v));
        // Compares every remaining field, the echoed settings included. For the NPCA + MLP
        // variants that covers a classifier trained after the NPCA, so reuse must not change how
        // that training starts.
        EXPECT_EQ(shared, alone) << FlatJsonString(alone, "summary");
    }
    // The first of the four variants trains and the other three take its network: 1 + 3.
    EXPECT_EQ(reuse.Trained(), 1);
    EXPECT_EQ(reuse.Reused(), 3);

    // An upstream change trains anew.
    SettingValues other = downstream[0];
    // The size of the hidden layer belongs to the NPCA itself, so the network of 8 hidden neurons
    // cannot serve and the training count goes from 1 to 2.
    other["npca-hidden"] = "6";
    RunWith(other, &reuse);
    EXPECT_EQ(reuse.Trained(), 2);
}

// Each option reaches the value it names: set away from its default, it is found in the
// workbench (the panel, the networks, the marks) at the end of the run, not only echoed.
struct WiringCase {
    // Also the test's name, which is why it has underscores where the option has hyphens.
    const char* What;
    SettingValues Values;   // besides db
    std::function<void(Workbench& wb)> Check;   // at the end of the run, the workbench still alive
};

// Found by gtest through argument-dependent lookup. Without it a failing case would be printed as
// the raw bytes of the structure.
void PrintTo(const WiringCase& c, std::ostream* os) { *os << c.What; }

int AuthorizedClasses(const Workbench& wb) {
    int n = 0;
    for (int c = 0; c < wb.FaceDB.ClassCount; ++c) n += wb.FaceDB.Classes[c].Authorized ? 1 : 0;
    return n;
}

// Has to stay above WiringCases. Both are initialised at program start, in their order within this
// file, and the table's entries read this map through With.
const SettingValues Metric = {{"method", "NPCA + Metric"}, {"npca-loops", "3"}};
// Unlike insert, the assignment lets the second map override the first.
SettingValues With(SettingValues base, const SettingValues& more) {
    for (const auto& [k, v] : more) base[k] = v;
    return base;
}

// Each entry sets an option away from its default and looks for the value where the workbench
// keeps it. The scale entry folds two checks into one number: width 11 and height 14 give 11 * 100
// + 14 = 1114. The authorized persons under split 50/50 are half of six. Entries for one metric or
// one baseline also select the method that uses the option.
const WiringCase WiringCases[] = {
    {"scale", {{"scale", "1/8"}}, [](Workbench& wb) { EXPECT_EQ(wb.FaceDB.Width * 100 + wb.FaceDB.Height, 1114); }},
    {"mirror", {{"mirror", "on"}}, [](Workbench& wb) {
         EXPECT_TRUE(wb.FaceDB.MirrorImages);
         // Each of the 36 images is counted with its mirrored copy, 72 in all.
         EXPECT_EQ(wb.FaceDB.ImageCount, 2 * 6 * 6);
     }},
    {"split", {{"split", "50/50"}}, [](Workbench& wb) { EXPECT_EQ(AuthorizedClasses(wb), 3); }},
    {"input", {{"input", "cosine transform"}}, [](Workbench& wb) { EXPECT_EQ(wb.Input.InputTypeIndex, 7); }},
    {"method", {{"method", "NPCA + MLP"}, {"npca-loops", "3"}}, [](Workbench& wb) { EXPECT_EQ(wb.MethodIndex, 1); }},
    {"metric", With(Metric, {{"metric", "Chess"}}), [](Workbench& wb) { EXPECT_EQ(wb.MetricIndex, 3); }},
    {"layers", {{"layers", "3"}, {"layer1", "12"}, {"layer2", "7"}}, [](Workbench& wb) {
         // LayerCount includes the input, so the option's 3 layers become 4. Sizes[0] is the
         // input, and the two hidden sizes follow at 1 and 2.
         EXPECT_EQ(wb.MLP.LayerCount, 4);
         EXPECT_EQ(wb.MLP.Sizes[1], 12);
         EXPECT_EQ(wb.MLP.Sizes[2], 7);
     }},
    {"npca_hidden", With(Metric, {{"npca-hidden", "9"}}), [](Workbench& wb) { EXPECT_EQ(wb.NPCA.HiddenCount, 9); }},
    {"npca_loops", With(Metric, {{"npca-loops", "4"}}), [](Workbench& wb) { EXPECT_EQ(wb.LearnLoopCount, 4); }},
    {"loops", {{"loops", "6"}}, [](Workbench& wb) { EXPECT_EQ(wb.LearnLoopCount, 6); }},
    {"step_from", {{"step-from", "0.5"}}, [](Workbench& wb) { EXPECT_EQ(wb.MLP.StepFrom, 0.5f); }},
    {"step_to", {{"step-to", "0.05"}}, [](Workbench& wb) { EXPECT_EQ(wb.MLP.StepTo, 0.05f); }},
    {"no_constant_step", {{"no-constant-step", "on"}}, [](Workbench& wb) { EXPECT_EQ(wb.MLP.ConstStep, 0); }},
    {"no_adaptive_step", {{"no-adaptive-step", "on"}}, [](Workbench& wb) { EXPECT_EQ(wb.MLP.AdaptStep, 0); }},
    {"range", {{"range", "0.02"}}, [](Workbench& wb) { EXPECT_EQ(wb.MLP.InitRange, 0.02f); }},
    {"width", {{"width", "0.03"}}, [](Workbench& wb) { EXPECT_EQ(wb.MLP.InitWidth, 0.03f); }},
    {"gauss", {{"gauss", "on"}}, [](Workbench& wb) { EXPECT_EQ(wb.MLP.GaussInit, 1); }},
    {"input_scale", {{"input-scale", "999"}}, [](Workbench& wb) { EXPECT_EQ(wb.Input.ActiveInputScale, 999.0f); }},
    {"reject", {{"reject", "0.4"}}, [](Workbench& wb) { EXPECT_EQ(wb.MLP.RejectThreshold, 0.4f); }},
    {"l0", With(Metric, {{"metric", "L0"}, {"l0", "0.2"}}), [](Workbench& wb) { EXPECT_EQ(wb.L0Threshold, 0.2f); }},
    {"use_negative", {{"use-negative", "on"}}, [](Workbench& wb) { EXPECT_EQ(wb.MLP.UseNegativeClasses, 1); }},
    {"no_use_mirrors", {{"no-use-mirrors", "on"}}, [](Workbench& wb) { EXPECT_EQ(wb.MLP.UseMirrorImages, 0); }},
    {"block", {{"input", "cosine block part"}, {"block", "4"}}, [](Workbench& wb) { EXPECT_EQ(wb.BlockSize, 4); }},
    {"band", {{"input", "cosine part"}, {"begin", "1"}, {"end", "5"}}, [](Workbench& wb) {
         EXPECT_EQ(wb.BandBegin, 1);
         EXPECT_EQ(wb.BandEnd, 5);
     }},
    {"ct_scale", {{"input", "cosine transform"}, {"ct-scale", "on"}},
     [](Workbench& wb) { EXPECT_TRUE(wb.Input.CosineCompressed); }},
    {"recognize", {{"recognize", "all"}}, [](Workbench& wb) { EXPECT_EQ(wb.Counts().Tested, 36); }},
    {"candidates", With(Metric, {{"candidates", "training"}}), [](Workbench& wb) {
         // An empty list would let the loop below pass without checking anything.
         ASSERT_FALSE(wb.Records.empty());
         // Winner and WinnerSample lead to the image that was nearest, which has to carry the
         // training mark when the candidates are restricted.
         for (const RecognitionRecord& r : wb.Records)
             EXPECT_TRUE(wb.FaceDB.Classes[r.Winner].Samples[r.WinnerSample].Training) << r.Class << "/" << r.Sample;
     }},
    {"negative", {{"negative", "s2"}}, [](Workbench& wb) { EXPECT_TRUE(wb.FaceDB.Classes[1].Negative); }},
    {"seed", {{"seed", "5"}}, [](Workbench& wb) { EXPECT_EQ(wb.LastSeed, 5u); }},
    {"threads", {{"threads", "1"}}, [](Workbench& wb) { EXPECT_EQ(wb.TrainingThreads(), 1); }},
    {"components", {{"method", "Eigenfaces"}, {"components", "7"}},
     [](Workbench& wb) { EXPECT_EQ(wb.Baseline.Components, 7); }},
    {"radius", {{"method", "LBPH"}, {"radius", "2"}}, [](Workbench& wb) { EXPECT_EQ(wb.Baseline.Radius, 2); }},
    {"neighbors", {{"method", "LBPH"}, {"neighbors", "4"}}, [](Workbench& wb) { EXPECT_EQ(wb.Baseline.Neighbors, 4); }},
    {"grid_x", {{"method", "LBPH"}, {"grid-x", "3"}}, [](Workbench& wb) { EXPECT_EQ(wb.Baseline.GridX, 3); }},
    {"grid_y", {{"method", "LBPH"}, {"grid-y", "5"}}, [](Workbench& wb) { EXPECT_EQ(wb.Baseline.GridY, 5); }},
    {"baseline_threshold", {{"method", "Fisherfaces"}, {"baseline-threshold", "1234.56789"}},
     [](Workbench& wb) { EXPECT_EQ(wb.Baseline.Threshold, 1234.56789); }},
    // 6 persons of 6 images: a fold of three tests 2 of each, leave-one-out 1, 4 per person 2.
    {"folds", {{"folds", "3"}, {"fold", "2"}}, [](Workbench& wb) { EXPECT_EQ(wb.Counts().Tested, 12); }},
    {"leave_one_out", {{"leave-one-out", "on"}, {"fold", "6"}}, [](Workbench& wb) {
         // Leaving out one of six images per person gives six folds, and fold 6 is the last. It
         // tests one image of each of the 6 persons, all of whom stay authorized.
         EXPECT_EQ(wb.Counts().Tested, 6);
         EXPECT_EQ(AuthorizedClasses(wb), 6);
     }},
    {"train_per_person", {{"train-per-person", "4"}}, [](Workbench& wb) {
         // Four of six images for each of 6 persons make 24 marked for training, and the remaining
         // two each make 12 tested.
         EXPECT_EQ(wb.ImagesOfMark(1), 24);
         EXPECT_EQ(wb.Counts().Tested, 12);
     }},
    // "100/50" trains 3 of each person: only they are loaded, and one inner fold of two tests
    // 9 of them.
    {"inner_folds", {{"inner-folds", "2"}, {"inner-fold", "1"}}, [](Workbench& wb) {
         EXPECT_EQ(wb.FaceDB.ImageCount, 18);
         EXPECT_EQ(wb.Counts().Tested, 9);
     }},
};

class OptionWiring : public ::testing::TestWithParam<WiringCase> {};

// Runs one entry of the table to its end and lets it examine the workbench from the Inspect
// callback.
TEST_P(OptionWiring, ReachesTheValueItNames) {
    TempDir dir("zarvik-run-wiring");
    // Needed by the entries whose method is a baseline: with no engine registered, reading their
    // settings would already refuse the method. It is declared before the object that registers
    // it, so it is destroyed after that object.
    const zarvik_test::FakeBaselineEngine engine;
    const zarvik_test::ScopedBaselineEngine baselines(&engine);
    SettingValues values = GetParam().Values;
    values["db"] = SyntheticDb(dir);
    // Entries that do not test loops get a short training. In the npca_loops entry this puts loops
    // 2 beside npca-loops 4, so the 4 found there cannot have come from loops.
    if (values.count("loops") == 0) values["loops"] = "2";
    RunRequest request;
    // Shows that the callback ran. Without it, a run that never called Inspect would pass with no
    // value examined.
    bool checked = false;
    request.Inspect = [&](Workbench& wb) {
        checked = true;
        GetParam().Check(wb);
    };
    const ExperimentOutcome outcome = RunExperiment(ReadExperimentSettings(values), request);
    ASSERT_EQ(outcome.Status, RunStatus::Done) << outcome.Error;
    EXPECT_TRUE(checked);
}

INSTANTIATE_TEST_SUITE_P(Options, OptionWiring, ::testing::ValuesIn(WiringCases),
                         [](const auto& info) { return std::string(info.param.What); });

// Checks the counts exactly, because they follow from the database, but the rates only by their
// ranges, because they depend on training.
TEST(ExperimentRun, MetricMethodGivesGenuineImpostorFigures) {
    TempDir dir("zarvik-run-roc");
    const std::string db = SyntheticDb(dir);
    const std::string roc = (dir / "roc.csv").string();
    const auto fields = Figures(RunWith({{"db", db}, {"method", "NPCA + Metric"}, {"npca-loops", "10"}, {"roc", roc}}));
    // 6 persons, 3 test images each, against 6 taught persons: 18 genuine and 90 impostor pairs.
    EXPECT_EQ(fields.at("genuine_pairs"), "18");
    EXPECT_EQ(fields.at("impostor_pairs"), "90");
    // The starting values lie outside the valid range of each figure, so one that was not filled
    // in could not pass for a result.
    double eer = -1, eerPercent = -1, auc = -1, tar = -1;
    ASSERT_TRUE(FlatJsonNumber(fields, "eer", &eer));
    ASSERT_TRUE(FlatJsonNumber(fields, "eer_percent", &eerPercent));
    ASSERT_TRUE(FlatJsonNumber(fields, "auc", &auc));
    ASSERT_TRUE(FlatJsonNumber(fields, "tar_at_far_1_percent", &tar));
    EXPECT_DOUBLE_EQ(eerPercent, eer * 100.0);
    // An area of 0.5 is what guessing gives, so the metric has to do at least as well as chance.
    EXPECT_GE(auc, 0.5);
    EXPECT_LE(auc, 1.0);
    // Despite the "1_percent" in its key, which names the false accept rate, this figure is a
    // fraction from 0 to 1.
    EXPECT_GE(tar, 0.0);
    EXPECT_LE(tar, 1.0);
    const std::string csv = zarvik_test::ReadWholeFile(roc);
    // rfind with position 0 tries only the start of the text, so this tests for a prefix: the
    // header has to be the first line.
    EXPECT_EQ(csv.rfind("threshold,far,tar\n", 0), 0u) << csv.substr(0, 80);
}

// A baseline's run, with a stand-in engine: its figures, its protocol and what it trained.
TEST(ExperimentRun, BaselineRunNamesItsProtocolAndHasNoNetworkFigures) {
    TempDir dir("zarvik-run-baseline");
    const std::string db = SyntheticDb(dir);
    const zarvik_test::FakeBaselineEngine engine;
    const zarvik_test::ScopedBaselineEngine baselines(&engine);
    const auto fields = Figures(RunWith({{"db", db}, {"method", "Eigenfaces"}, {"candidates", "all"}}));
    // Only the start of the summary is fixed; the figures after it depend on the engine's answers.
    EXPECT_EQ(FlatJsonString(fields, "summary").rfind("(Eigenfaces) total err", 0), 0u);
    EXPECT_EQ(FlatJsonString(fields, "method"), "Eigenfaces");
    // It knows the persons from their training pictures alone, whatever --candidates says.
    EXPECT_EQ(FlatJsonString(fields, "candidates"), "training");
    // A baseline trains no network, so the error figures keep their keys with null as value. The
    // acceptance_eer key, by contrast, has to be absent altogether.
    EXPECT_EQ(fields.at("rmse_training"), "null");
    EXPECT_EQ(fields.at("rmse_test"), "null");
    EXPECT_NE(fields.at("eer"), "null");
    EXPECT_NE(fields.at("eer_distance"), "null");
    EXPECT_EQ(fields.count("acceptance_eer"), 0u);
    const auto settings = Fields(fields.at("settings"));
    // Nothing was given for the baseline options, so these are their defaults in effect. The
    // layers option belongs to the networks and is null for this method.
    EXPECT_EQ(settings.at("components"), "0");
    EXPECT_EQ(settings.at("grid-x"), "8");
    EXPECT_EQ(settings.at("baseline-threshold"), "null");
    EXPECT_EQ(settings.at("layers"), "null");
    // 6 persons, half of each one's 6 pictures.
    EXPECT_EQ(engine.Trainings, 1);
    // One label for each training picture, 6 * 3 = 18, which also shows that no test picture
    // reached the engine's training.
    EXPECT_EQ(engine.Labels.size(), 18u);
}

TEST(ExperimentRun, BaselineVerdictOnAnOutsideCopyOfATrainingPicture) {
    TempDir dir("zarvik-run-baseline-unknown");
    const std::string db = SyntheticDb(dir);
    const zarvik_test::FakeBaselineEngine engine;
    const zarvik_test::ScopedBaselineEngine baselines(&engine);
    // "1-5,5-10" trains the first four of each person's pictures: s3/1.pgm among them.
    const std::string copy = (dir / "face.pgm").string();
    // The copy lies beside the database directory, not in it, so the run sees it only through the
    // unknown option. This overload throws if copying fails, which ends the test.
    std::filesystem::copy_file(std::filesystem::path(db) / "s3" / "1.pgm", copy);
    const auto fields =
        Figures(RunWith({{"db", db}, {"method", "LBPH"}, {"split", "1-5,5-10"}, {"unknown", copy}}));
    // The file equals a training picture, so its distance is zero and the nearest image has to be
    // its source. With a split that does not train on s3/1.pgm this expectation would no longer
    // hold.
    EXPECT_EQ(FlatJsonString(fields, "unknown_verdict"),
              "Unknown sample recognized as s3 (nearest s3/1.pgm), distance 0.00, ACCEPTED");
}

// With a baselines' engine registered, the options a baseline cannot take.
class BaselineSettingRefusal : public ::testing::TestWithParam<BadValue> {};

// The engine is registered so that the method itself is accepted and the refusal has to be about
// the option. The count afterwards confirms that the engine was not asked to train.
TEST_P(BaselineSettingRefusal, NamesTheOptionBeforeAnyWork) {
    const zarvik_test::FakeBaselineEngine engine;
    const zarvik_test::ScopedBaselineEngine baselines(&engine);
    ExpectRefused(GetParam());
    EXPECT_EQ(engine.Trainings, 0);
}

// The numeric cases sit just outside their ranges: -1 below 0, 17 above 16, and 0 for the radius.
// The text "nan" needs its own case because the standard conversion functions accept it as a
// floating-point value.
INSTANTIATE_TEST_SUITE_P(
    ExperimentRun, BaselineSettingRefusal,
    ::testing::Values(
        BadValue{"SaveNet", {{"method", "Eigenfaces"}, {"save-net", "/tmp/zarvik-never.zvn"}},
                         "option --save-net: the method \"Eigenfaces\" trains no network"},
        BadValue{"LoadNet", {{"method", "Fisherfaces"}, {"load-net", "n.zvn"}},
                         "option --load-net: the method \"Fisherfaces\" trains no network"},
        BadValue{"Curve", {{"method", "LBPH"}, {"curve", "/tmp/zarvik-never.csv"}},
                         "option --curve: the method \"LBPH\" trains no network"},
        BadValue{"NegativeComponents", {{"method", "Eigenfaces"}, {"components", "-1"}},
                         "option --components: \"-1\" is out of range 0..1000000"},
        BadValue{"TooManyNeighbors", {{"method", "LBPH"}, {"neighbors", "17"}},
                         "option --neighbors: \"17\" is out of range 1..16"},
        BadValue{"ZeroRadius", {{"method", "LBPH"}, {"radius", "0"}}, "option --radius: \"0\" is out of range"},
        BadValue{"ThresholdNotANumber", {{"method", "LBPH"}, {"baseline-threshold", "nan"}},
                         "option --baseline-threshold: expected a number, got \"nan\""}),
    [](const ::testing::TestParamInfo<BadValue>& info) { return std::string(info.param.Name); });

}  // namespace
