// Protocols through whole experiments: lists that leave images out, a validation that never
// sees the test images, development/evaluation rates, and the pairs protocol's folds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "experiments/dev_eval.h"
#include "facedb/pairs_file.h"
#include "facedb/random.h"
#include "facedb/split_protocol.h"
#include "facedb/synthetic_faces.h"
#include "fake_host.h"
#include "json_fields.h"
#include "synthetic_database.h"
#include "test_support.h"
#include "workbench/experiment_run.h"
#include "workbench/json_text.h"
#include "workbench/option_text.h"
#include "workbench/sweep_comparison.h"
#include "workbench/sweep_groups.h"
#include "workbench/workbench.h"

namespace {

using zarvik_test::TempDir;
namespace fs = std::filesystem;

// Writes a database under dir and returns its path. The tests' numbers rest on the defaults: 6
// persons with 6 images each, 36 in all.
std::string SyntheticDb(const TempDir& dir, int persons = 6, int images = 6) {
    return SyntheticDatabase(dir, persons, images);
}

using zarvik_test::Fields;
using zarvik_test::Number;

// The keys of the images the split of values leaves for testing.
std::vector<std::string> TestImages(const SettingValues& values) {
    RunRequest request;
    request.InputsOnly = true;
    std::vector<std::string> keys;
    // The marks are read from the database that the run itself has split, so the keys are those a
    // full run with the same settings and seed would test. Working the split out here again could
    // drift away from it.
    request.Inspect = [&](Workbench& wb) {
        for (int c = 0; c < wb.FaceDB.ClassCount; ++c)
            for (int s = 0; s < wb.FaceDB.Classes[c].SampleCount; ++s)
                if (!wb.FaceDB.Classes[c].Samples[s].Training) keys.push_back(ImageKey(wb.FaceDB, c, s));
    };
    // The function returns a value, so this can only be an EXPECT: after a failed run the caller
    // gets whatever was collected, and has to check the count.
    EXPECT_EQ(RunExperiment(ReadExperimentSettings(values), request).Status, RunStatus::Done);
    return keys;
}

TEST(ProtocolRuns, ListsGivingBothSidesLeaveEveryOtherImageOut) {
    TempDir dir("zarvik-protocol-lists");
    const std::string db = SyntheticDb(dir);
    // Five training images of s1, s2 and s3 against three test images of s1, s2 and s4. The "#
    // probes" line is a comment and must not count as an image.
    zarvik_test::WriteText(dir / "train.txt", "s1/1.pgm\ns1/2.pgm\ns2/1.pgm\ns2/4.pgm\ns3/6.pgm\n");
    zarvik_test::WriteText(dir / "test.txt", "# probes\ns1/3.pgm\ns2/2.pgm\ns4/1.pgm\n");
    RunRequest request;
    // -1 cannot be a real count, so the checks below also fail if Inspect is never called.
    int loaded = -1, classes = -1;
    request.Inspect = [&](Workbench& wb) {
        loaded = wb.FaceDB.ImageCount;
        classes = wb.FaceDB.ClassCount;
    };
    const ExperimentOutcome outcome =
        RunExperiment(ReadExperimentSettings({{"db", db}, {"loops", "3"}, {"train-list", (dir / "train.txt").string()},
                                              {"test-list", (dir / "test.txt").string()}}),
                      request);
    ASSERT_EQ(outcome.Status, RunStatus::Done) << outcome.Error;
    const auto fields = Fields(outcome.Json);
    // 5 + 3 images out of the 36 in the directory: an image in neither list is not loaded at all,
    // not merely left unmarked.
    EXPECT_EQ(loaded, 8);
    EXPECT_EQ(classes, 4);   // s5 and s6 are in neither list
    EXPECT_EQ(Number(fields, "tested"), 3);
    EXPECT_EQ(Number(fields, "authorized_tested"), 2);   // s4 has no training image: a stranger
    EXPECT_EQ(FlatJsonString(fields, "protocol"), "lists (training 5, test 3)");
}

// One set of options that must be refused. Name goes into the test's name, and Says is a part of
// the message, which in most rows opens with the option at fault.
struct DatabaseRefusal {
    const char* Name;
    SettingValues Values;   // besides db and loops; "{dir}" is the test's directory
    const char* Says;
};

class ProtocolRefusals : public ::testing::TestWithParam<DatabaseRefusal> {};

// What can only be checked against the database is refused as a bad option, before training.
TEST_P(ProtocolRefusals, NameTheOptionOnceTheDatabaseIsRead) {
    // Read only: one database for every case.
    static TempDir dir("zarvik-protocol-refused");
    // Runs once, when the first case gets here; dir is static as well and is constructed before
    // it. The list's s9 lies beyond the six persons s1 to s6, which is what the first case needs.
    static const std::string db = [] {
        zarvik_test::WriteText(dir / "list.txt", "s1/1.pgm\ns9/1.pgm\n");
        return SyntheticDb(dir);
    }();
    SettingValues values = {{"db", db}, {"loops", "2"}};
    // The pair is copied, so the placeholder can be replaced without touching the shared, constant
    // parameter. "{list}" stands for the path of list.txt, which is not known when the table is
    // built.
    for (auto [name, value] : GetParam().Values) {
        if (value == "{list}") value = (dir / "list.txt").string();
        values[name] = value;
    }
    try {
        // Reading the settings and running them share one try: some options contradict each other
        // on their own, others only once the database is known, and both kinds must come out as an
        // OptionError.
        RunExperiment(ReadExperimentSettings(values), RunRequest{});
        FAIL() << "accepted";
    } catch (const OptionError& e) {
        EXPECT_NE(e.Message.find(GetParam().Says), std::string::npos) << e.Message;
    }
}

// The numbers lie just outside what this database allows: fold 7 where leave-one-out has 6, fold 4
// of 3, and a cross-validation of a single fold. The rows that pass "{list}" to --pairs or
// --load-net expect a complaint about the combination of options, not about what that file holds.
INSTANTIATE_TEST_SUITE_P(
    Protocols, ProtocolRefusals,
    ::testing::Values(
        DatabaseRefusal{"list_names_an_image_not_there", {{"train-list", "{list}"}},
                        "option --train-list: the training list names \"s9/1.pgm\", which the database does not hold"},
        DatabaseRefusal{"leave_one_out_beyond_the_persons", {{"leave-one-out", "on"}, {"fold", "7"}},
                        "option --fold: leave-one-out has 6 folds here"},
        DatabaseRefusal{"dev_person_not_there", {{"dev-threshold", "eer"}, {"dev-persons", "s1,s77"}},
                        "option --dev-persons: no class \"s77\""},
        DatabaseRefusal{"two_protocols", {{"folds", "3"}, {"fold", "1"}, {"train-per-person", "2"}},
                        "options --folds and --train-per-person are two protocols"},
        DatabaseRefusal{"fold_beyond_the_folds", {{"folds", "3"}, {"fold", "4"}}, "option --fold: "},
        DatabaseRefusal{"one_fold", {{"folds", "1"}, {"fold", "1"}}, "option --folds: "},
        DatabaseRefusal{"inner_fold_alone", {{"inner-fold", "1"}}, "give --inner-folds K too"},
        DatabaseRefusal{"accuracy_rule_without_pairs", {{"dev-threshold", "accuracy"}}, "option --dev-threshold"},
        DatabaseRefusal{"pairs_with_results", {{"pairs", "{list}"}, {"results", "r.csv"}}, "option --results: not with --pairs"},
        DatabaseRefusal{"validation_with_a_loaded_network",
                        {{"inner-folds", "2"}, {"inner-fold", "1"}, {"load-net", "{list}"}},
                        "option --load-net: a validation within the training images trains its own networks"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The figure a paper may print: the choice of a setting, made on validation within the
// training images, stays the same bit for bit when every test image's pixels change, while
// the test errors themselves move. The cosine transform's input takes its mean over the
// images loaded: a validation that loaded the test images would feel them there too.
class ValidationBlindness : public ::testing::TestWithParam<const char*> {};

TEST_P(ValidationBlindness, TheChoiceDoesNotSeeTheTestImages) {
    // This test overwrites images, so it needs a database of its own and cannot use a shared one.
    TempDir dir("zarvik-protocol-blind");
    const std::string db = SyntheticDb(dir);
    // "NPCA + Metric" with candidates "all" compares a test image with the other test images
    // too: a validation that kept them would feel every pixel changed below.
    const SettingValues base = {{"db", db}, {"method", "NPCA + Metric"}, {"npca-loops", "6"}, {"threads", "1"},
                                {"input", GetParam()}};
    // Two hidden sizes by two metrics: the 4 settings that SelectByValidation is told of below.
    const std::vector<SettingValues> settings = ExpandGrid(base, ParseGrid("npca-hidden=3,6 metric=Euclidian,Chess"));
    SweepDesign design;
    design.Seeds = {3};
    design.InnerFolds = 3;
    // Plans and runs the whole sweep from the files as they are now, so that calling it again
    // after the images are rewritten reads the new pixels.
    auto sweep = [&] {
        std::vector<SweepRun> runs;
        for (const auto& group : PlanSweep(settings, design))
            for (SweepRun& run : RunGroup(group)) {
                EXPECT_TRUE(run.Ok()) << run.Error;
                runs.push_back(std::move(run));
            }
        // Puts the runs in a fixed order so that two sweeps can be compared element by element.
        // There is only one seed, so the setting and the inner fold are enough to identify a run.
        std::sort(runs.begin(), runs.end(), [](const SweepRun& a, const SweepRun& b) {
            return std::tie(a.Setting, a.InnerFold) < std::tie(b.Setting, b.InnerFold);
        });
        return runs;
    };
    // Picks either the validation runs or the test runs and turns each into one text of its
    // figures. A figure missing from the JSON becomes empty text, since operator[] adds the key.
    auto figures = [](const std::vector<SweepRun>& runs, bool validation) {
        std::vector<std::string> out;
        for (const SweepRun& run : runs) {
            if (run.Validation() != validation) continue;
            auto fields = Fields(run.Json);
            fields.erase("training_seconds");
            out.push_back(FlatJsonString(fields, "summary") + fields["error_percent"] + fields["eer"]);
        }
        return out;
    };
    const std::vector<SweepRun> before = sweep();
    // For each of the 4 settings, 3 validation runs and 1 run on the test images.
    ASSERT_EQ(before.size(), 4u * 4u);
    const Selection chosen = SelectByValidation(before, 4, 3);
    ASSERT_EQ(chosen.Repetitions.size(), 1u);
    // Two empty choices would compare equal at the end of the test, so there has to be a choice
    // here for that comparison to mean anything.
    ASSERT_TRUE(chosen.Repetitions[0].Chosen.has_value());

    SettingValues seeded = base;
    // The seed must be the one in design.Seeds: with another, TestImages could name images that
    // the sweep trained on, and changing those would rightly move the validation.
    seeded["seed"] = "3";
    const std::vector<std::string> tested = TestImages(seeded);
    ASSERT_EQ(tested.size(), 18u);
    for (const std::string& key : tested) {
        const fs::path file = fs::path(db) / key;
        int width = 0, height = 0;
        std::vector<unsigned char> pixels;
        ASSERT_TRUE(zarvik_test::ReadPgm(file, width, height, pixels)) << file;
        // Every pixel really changes: p = 255 - p would need p = 127.5, which is no byte value.
        // The size stays the same, so the images still load as before.
        for (unsigned char& p : pixels) p = static_cast<unsigned char>(255 - p);
        zarvik_test::WritePgm(file, width, height, pixels);
    }
    const std::vector<SweepRun> after = sweep();
    EXPECT_EQ(figures(after, true), figures(before, true));
    // The counterpart of the line above: the test figures must move, which shows that the new
    // pixels did reach the second sweep. Without this, a sweep that never read the files again
    // would pass too.
    EXPECT_NE(figures(after, false), figures(before, false));
    const Selection again = SelectByValidation(after, 4, 3);
    EXPECT_EQ(again.Repetitions[0].Chosen, chosen.Repetitions[0].Chosen);
    EXPECT_EQ(again.Repetitions[0].Validation, chosen.Repetitions[0].Validation);
}

// The inputs' names hold blanks, which a test name may not, so the suffix comes from the position:
// keep the lambda in step with the order of the values.
INSTANTIATE_TEST_SUITE_P(ProtocolRuns, ValidationBlindness, ::testing::Values("raw image vector", "cosine transform"),
                         [](const auto& info) { return std::string(info.index == 0 ? "raw" : "cosine"); });

TEST(ProtocolRuns, DevelopmentAndEvaluationSplitTheScoresByPerson) {
    TempDir dir("zarvik-protocol-dev");
    const std::string db = SyntheticDb(dir);
    const ExperimentOutcome outcome =
        RunExperiment(ReadExperimentSettings({{"db", db}, {"loops", "5"}, {"dev-threshold", "far=0.2"},
                                              {"dev-persons", "s2,s5"}}),
                      RunRequest{});
    ASSERT_EQ(outcome.Status, RunStatus::Done) << outcome.Error;
    const auto f = Fields(outcome.Json);
    // 3 test images of each person against 6 taught persons: 2 persons' are development.
    EXPECT_EQ(Number(f, "dev_genuine"), 6);
    // Each of the 6 development images is scored against the 5 taught persons it does not show: 6
    // x 5 = 30. The other 4 persons give 12 images and 12 x 5 = 60 in the same way.
    EXPECT_EQ(Number(f, "dev_impostor"), 30);
    EXPECT_EQ(Number(f, "eval_genuine"), 12);
    EXPECT_EQ(Number(f, "eval_impostor"), 60);
    // The threshold has to stay within the rate asked for, not merely near it. With 30 impostor
    // scores the rate moves in steps of 1/30, so at most 6 may be accepted.
    EXPECT_LE(Number(f, "dev_far"), 0.2);
    EXPECT_DOUBLE_EQ(Number(f, "eval_hter"), (Number(f, "eval_far") + Number(f, "eval_frr")) / 2);
    EXPECT_EQ(FlatJsonString(f, "dev_eval"), "far=0.2");
    // "settings" is itself an object, so it is parsed a second time; the persons come back as the
    // raw text of a JSON array.
    EXPECT_EQ(Fields(f.at("settings")).at("dev-persons"), "[\"s2\",\"s5\"]");
}

// Each fold trains on the other folds' images only: the persons of the held-out fold are
// taught nothing, and the figures are the folds' own.
TEST(ProtocolRuns, PairsTrainEachFoldOnTheOtherFoldsImages) {
    TempDir dir("zarvik-protocol-pairs");
    const std::string db = SyntheticDb(dir, 8, 5);
    std::vector<PersonImages> persons;
    for (int p = 0; p < 8; ++p) persons.push_back({SyntheticPersonName(p), 5});
    // Sets the random generator before the pairs are drawn, so that every run of the test gets the
    // same ones.
    SeedRandom(9);
    MadePairs made;
    std::string why;
    // 4 folds with 6 genuine and 6 impostor pairs each: 12 pairs a fold, and 24 of each kind in
    // all, as checked at the end.
    ASSERT_TRUE(MakePairs(persons, 4, 6, &made, &why)) << why;
    zarvik_test::WriteText(dir / "pairs.txt", PairsText(made.Pairs));
    std::vector<std::set<std::string>> foldPersons(4);
    // Only the first person of a pair is noted, so the check in Inspect relies on each person of a
    // fold coming first in at least one of its pairs.
    for (const ImagePairEntry& e : made.Pairs.Pairs) foldPersons[static_cast<std::size_t>(e.Fold)].insert(e.Person1);

    RunRequest request;
    // Counts the calls of Inspect. It serves as the index into foldPersons, so the folds must be
    // run in the order of the file, with one call each; the total is checked after the run.
    int fold = 0;
    request.Inspect = [&](Workbench& wb) {
        for (int c = 0; c < wb.FaceDB.ClassCount; ++c) {
            const bool heldOut = foldPersons[static_cast<std::size_t>(fold)].count(wb.FaceDB.Classes[c].Name) > 0;
            // Checked both ways: a held-out person must not be authorized, and every other person
            // must be, so a fold that trained on too few persons fails as well.
            EXPECT_EQ(wb.FaceDB.Classes[c].Authorized != 0, !heldOut) << "fold " << fold << " " << wb.FaceDB.Classes[c].Name;
        }
        ++fold;
    };
    const ExperimentOutcome outcome =
        RunExperiment(ReadExperimentSettings({{"db", db}, {"loops", "4"}, {"pairs", (dir / "pairs.txt").string()}}),
                      request);
    ASSERT_EQ(outcome.Status, RunStatus::Done) << outcome.Error;
    EXPECT_EQ(fold, 4);
    const auto f = Fields(outcome.Json);
    std::map<std::string, std::string> list{{"a", f.at("fold_accuracy")}};
    std::vector<double> accuracy;
    {
        // Drops the brackets of the JSON array and leaves the numbers with their commas.
        const std::string text = f.at("fold_accuracy").substr(1, f.at("fold_accuracy").size() - 2);
        std::size_t at = 0;
        // The last number has no comma after it: find gives npos, min cuts that to the length, and
        // at then becomes length + 1, which ends the loop. For "0.5,1" at takes the values 0, 4
        // and 6.
        while (at <= text.size()) {
            const std::size_t comma = std::min(text.find(',', at), text.size());
            accuracy.push_back(std::stod(text.substr(at, comma - at)));
            at = comma + 1;
        }
    }
    ASSERT_EQ(accuracy.size(), 4u);
    double mean = 0;
    for (double a : accuracy) mean += a / 4;
    double squares = 0;
    for (double a : accuracy) squares += (a - mean) * (a - mean);
    EXPECT_NEAR(Number(f, "pairs_accuracy"), mean, 1e-12);
    // The spread is that of a sample: the squares are divided by the number of folds less one, 4 -
    // 1 = 3.
    EXPECT_NEAR(Number(f, "pairs_accuracy_sd"), std::sqrt(squares / 3), 1e-12);
    // The error is the mean accuracy turned round and in percent: 0.75 gives 25. The factor of 100
    // enlarges the rounding too, hence the wider tolerance.
    EXPECT_NEAR(Number(f, "error_percent"), (1 - mean) * 100, 1e-9);
    EXPECT_EQ(Number(f, "genuine_pairs"), 24);
    EXPECT_EQ(Number(f, "impostor_pairs"), 24);
    // An accuracy is a count of right answers out of 12, so 12 times it is whole: 0.75 gives 9. A
    // fold scored on some other number of pairs would generally leave a remainder.
    for (double a : accuracy) EXPECT_EQ(std::fmod(a * 12, 1.0), 0.0) << a;   // 12 pairs a fold
}

}  // namespace

namespace {

// The Split Protocol dialog's operation on a loaded database.
struct Window {
    // Must stay above wb: members are constructed in this order and destroyed in reverse, so the
    // host exists before the workbench that is built on it and outlives it.
    FakeHost host;
    std::unique_ptr<Workbench> wb = std::make_unique<Workbench>(host);
    explicit Window(const std::string& db) {
        // As in the window, the control's text is set first and its handler called afterwards. The
        // seed comes before the database is opened, so every Window starts from the same one.
        wb->Ctl.SRand = "4";
        wb->SRandChange();
        wb->OpenFaceDatabase(KindOrlFaces, 3, db);
    }
    // The whole split as one flat list: each class's Authorized mark followed by the Training
    // marks of its images, 6 + 36 = 42 numbers for the full database. Two lists compare equal only
    // if the same number of marks agree in the same order.
    std::vector<int> Marks() const {
        std::vector<int> marks;
        for (int c = 0; c < wb->FaceDB.ClassCount; ++c) {
            marks.push_back(wb->FaceDB.Classes[c].Authorized);
            for (int s = 0; s < wb->FaceDB.Classes[c].SampleCount; ++s) marks.push_back(wb->FaceDB.Classes[c].Samples[s].Training);
        }
        return marks;
    }
    // Counts in the tree and not in the marks, so it also shows whether the tree was rebuilt after
    // a split. The images hang two levels below TestNode, under their classes.
    int TestNodeImages() const {
        int n = 0;
        for (const auto& cls : wb->Tree.TestNode->Children) n += static_cast<int>(cls->Children.size());
        return n;
    }
};

// One database for all the window tests, made on first use. They must only read it: a test that
// has files to write uses a directory of its own.
const std::string& WindowDb() {
    static TempDir dir("zarvik-protocol-window");
    static const std::string db = SyntheticDb(dir);
    return db;
}

TEST(ProtocolWindow, FoldsSplitTheDatabaseAndSayHow) {
    Window w(WindowDb());
    w.wb->Ctl.ProtocolRule = 1;
    w.wb->Ctl.ProtocolFolds = "3";
    w.wb->Ctl.ProtocolFold = "2";
    ASSERT_TRUE(w.wb->ProtocolChange()) << w.host.LastStatus();
    // Fold 2 of 3 holds a third of the 36 images for testing, 12, and the other 24 train.
    EXPECT_EQ(w.host.LastStatus(), "Split by 3-fold cross-validation, fold 2: 24 training images, 12 test images");
    EXPECT_EQ(w.TestNodeImages(), 12);
    // A TrainingPercent item gives the protocol up.
    w.wb->Ctl.TrainingPercent = 2;
    // Setting the control alone changes nothing; the handler splits anew by shares, and half of
    // the 36 images, 18, are then for testing.
    w.wb->TrainingPercentChange();
    EXPECT_TRUE(w.wb->Protocol.UsesShares());
    EXPECT_EQ(w.TestNodeImages(), 18);
}

// Folds and Fold are the texts of the window's fields, so they can hold something that is no
// number, or nothing where the rule does not use them.
struct WindowRefusal {
    const char* Name;
    int Rule;
    const char* Folds;
    const char* Fold;
    const char* Says;
};

class ProtocolWindowRefusal : public ::testing::TestWithParam<WindowRefusal> {};

TEST_P(ProtocolWindowRefusal, SaysWhyAndKeepsTheMarks) {
    Window w(WindowDb());
    const auto before = w.Marks();
    // The counter is compared with its value before the change, so the test does not depend on
    // what opening the database may have counted.
    const int refusals = w.wb->RefusalCount;
    w.wb->Ctl.ProtocolRule = GetParam().Rule;
    w.wb->Ctl.ProtocolFolds = GetParam().Folds;
    w.wb->Ctl.ProtocolFold = GetParam().Fold;
    EXPECT_FALSE(w.wb->ProtocolChange());
    EXPECT_NE(w.host.LastStatus().find(GetParam().Says), std::string::npos) << w.host.LastStatus();
    EXPECT_EQ(w.wb->RefusalCount, refusals + 1);
    // A refusal must leave everything as it was: neither the marks nor the protocol in force may
    // be half changed.
    EXPECT_EQ(w.Marks(), before);
    EXPECT_TRUE(w.wb->Protocol.UsesShares());
}

// Rule 2 leaves Folds empty and is refused for its fold alone, so it does not read that field. The
// message names the fold there, but for a k-fold split it says only "k-fold", even where the
// number of folds is readable.
INSTANTIATE_TEST_SUITE_P(
    Protocols, ProtocolWindowRefusal,
    ::testing::Values(
        WindowRefusal{"folds_not_a_number", 1, "x", "1",
                      "Cannot split by k-fold cross-validation: option --folds: expected an integer"},
        WindowRefusal{"fold_beyond_the_folds", 1, "3", "4", "Cannot split by k-fold cross-validation: option --fold"},
        WindowRefusal{"leave_one_out_beyond_the_images", 2, "", "9",
                      "Cannot split by leave-one-out, fold 9: leave-one-out has 6 folds here"},
        WindowRefusal{"lists_without_a_file", 4, "", "", "Cannot split by lists: name a training list, a test list"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ProtocolWindow, SavedListsReloadAsTheSameSplitAndTheWholeDatabaseComesBack) {
    TempDir dir("zarvik-protocol-window-lists");
    Window w(WindowDb());
    w.wb->Ctl.ProtocolRule = 3;
    w.wb->Ctl.ProtocolPerPerson = "2";
    ASSERT_TRUE(w.wb->ProtocolChange());
    const std::string train = (dir / "train.txt").string(), test = (dir / "test.txt").string();
    ASSERT_TRUE(w.wb->SaveSplitLists(train, test)) << w.host.LastStatus();
    // Rule 3 with 2 images per person trains on 6 x 2 = 12 and leaves 24 for testing. The file
    // must hold exactly the text that the list function gives for the training side.
    EXPECT_EQ(zarvik_test::ReadWholeFile(train), ImageListText(w.wb->FaceDB, true));
    const auto marks = w.Marks();
    // Only the test list's first line and the training list: the other test images are not loaded.
    const std::string firstTest = zarvik_test::ReadWholeFile(test).substr(0, zarvik_test::ReadWholeFile(test).find('\n') + 1);
    zarvik_test::WriteText(dir / "one.txt", firstTest);
    w.wb->Ctl.ProtocolRule = 4;
    w.wb->Ctl.ProtocolTrainList = train;
    w.wb->Ctl.ProtocolTestList = (dir / "one.txt").string();
    ASSERT_TRUE(w.wb->ProtocolChange()) << w.host.LastStatus();
    // The 12 training images and the single test image; the other 23 are not in memory now.
    EXPECT_EQ(w.wb->FaceDB.ImageCount, 13);
    EXPECT_EQ(w.TestNodeImages(), 1);
    // Both whole lists: the same marks as the split they came from.
    w.wb->Ctl.ProtocolTestList = test;
    ASSERT_TRUE(w.wb->ProtocolChange()) << w.host.LastStatus();
    // This also shows that the images the shorter list left out were loaded again: with them
    // missing, the list of marks would be shorter.
    EXPECT_EQ(w.Marks(), marks);
    w.wb->TrainingPercentChange();
    // Going back to shares must lift the restriction to the listed images too, or the new split
    // would cover only part of the database.
    EXPECT_EQ(w.wb->FaceDB.ImageCount, 36);
    EXPECT_FALSE(w.wb->LoadOnly.has_value());
    // A FIFO is no list file to write.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(w.wb->SaveSplitLists(train, (dir / "fifo").string()));
    EXPECT_NE(w.host.LastStatus().find("FIFO"), std::string::npos) << w.host.LastStatus();
}

}  // namespace
