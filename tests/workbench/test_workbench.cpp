// The workbench without widgets: the start-up state, the parameter panel, the database
// commands, outside images and the repeatability of a whole experiment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "case_names.h"
#include "facedb/memory_budget.h"
#include "facedb/random.h"
#include "facedb/split.h"
#include "facedb/synthetic_faces.h"
#include "fake_host.h"
#include "test_support.h"
#include "workbench/workbench.h"

namespace {

namespace fs = std::filesystem;
using zarvik_test::TempDir;

// A synthetic ORL-style database of `persons` x `images` PGM files under dir/name.
std::string WriteDatabase(const TempDir& dir, const std::string& name, int persons, int images) {
    SynthOptions options;
    options.Persons = persons;
    options.Images = images;
    options.Seed = 3;
    const std::string path = (dir / name).string();
    std::string error;
    // A non-fatal EXPECT is used because the fatal ASSERT macros can only stand in functions
    // returning void. After a failed write the path is still returned and the calling test goes
    // on, so the first failure to read in its output is this one.
    EXPECT_TRUE(WriteSyntheticDatabase(path, options, &error)) << error;
    return path;
}

// The workbench keeps using the host after construction, so host is declared before wb: members
// are destroyed in reverse order and wb goes first. The constructor runs the whole start-up at
// once, therefore a test that needs a held key or another clock at start-up sets up its own
// FakeHost before it builds the Workbench.
struct Bench {
    FakeHost host;
    std::unique_ptr<Workbench> wb;
    Bench() { wb = std::make_unique<Workbench>(host); }
};

// ---- Start-up ----

TEST(Startup, LeavesTheDocumentedState) {
    // No command is run here, so each value checked is what construction alone leaves behind.
    Bench b;
    Workbench& wb = *b.wb;
    EXPECT_EQ(wb.CurrentNet, &wb.MLP);
    EXPECT_TRUE(wb.MLP.Ready);
    // LayerCount is one more than the number in the LayersCount edit: 3 here against "2" on the
    // panel, and "3" typed there gives 4 in the layer group test below.
    EXPECT_EQ(wb.MLP.LayerCount, 3);
    EXPECT_EQ(wb.MLP.Sizes[1], 30);
    EXPECT_EQ(wb.MLP.StepFrom, 1.0f);
    EXPECT_EQ(wb.MLP.RejectThreshold, 1.0f);
    EXPECT_EQ(wb.NPCA.HiddenCount, 20);
    EXPECT_EQ(wb.NPCA.StepFrom, 0.7f);   // the form values reached NPCA at the first application
    EXPECT_EQ(wb.NPCA.StepTo, 0.01f);
    EXPECT_EQ(wb.NPCA.InitRange, 0.01f);
    // The metric network keeps its constructor values; its PairMode follows "Metric".
    EXPECT_EQ(wb.NNMetric.LayerCount, 2);
    EXPECT_EQ(wb.NNMetric.StepFrom, 1.0f);
    EXPECT_EQ(wb.NNMetric.StepTo, 0.1f);
    EXPECT_FALSE(wb.NNMetric.Ready);
    // PairMode is the Metric item minus 4, so item 0 of start-up gives -4.
    EXPECT_EQ(wb.NNMetric.PairMode, -4);
    EXPECT_EQ(wb.MethodIndex, MethodMlp);
    EXPECT_EQ(wb.LearnLoopCount, 100);
    EXPECT_EQ(wb.FaceDB.ClassCount, 0);
    EXPECT_EQ(wb.FaceDB.DrawScale, 1);
    EXPECT_EQ(wb.Tree.TopLevelCount(), 0);
    EXPECT_EQ(TheFaceDB, &wb.FaceDB);
    EXPECT_EQ(wb.MLP.Inputs, &wb.RawInput);   // method "MLP", raw input
    EXPECT_EQ(wb.NNMetric.Inputs, &wb.NetInput);
    // The credit line, then the seed the clock gave (the fake clock reads 1000000).
    ASSERT_GE(b.host.Statuses.size(), 2u);
    // Indexing backwards from end() needs at least two entries, which the fatal check above
    // guarantees. Only the last two lines are fixed; start-up may write others before them.
    EXPECT_EQ(b.host.Statuses.end()[-2], CreditLine);
    EXPECT_EQ(std::string(CreditLine).rfind("Experimental-research complex 'Zarvik'", 0), 0u);
    EXPECT_EQ(b.host.LastStatus(),
              "Random seed 1000000 (from the clock): type it into srand on NN Params to repeat this run");
    EXPECT_EQ(wb.LastSeed, 1000000u);

    const Controls& ctl = wb.Ctl;
    EXPECT_EQ(ctl.TrainingPercent, 2);
    EXPECT_EQ(std::string(TrainingPercentNames[ctl.TrainingPercent]), "100/50");
    EXPECT_EQ(ctl.NNList, 1);
    EXPECT_EQ(ctl.NNMethod, MethodMlp);
    EXPECT_EQ(ctl.dbDrawScale, 1);
    EXPECT_EQ(ctl.LearnLoops, "100");
    EXPECT_EQ(ctl.InputType, 0);
    EXPECT_EQ(ctl.Metric, 0);
    EXPECT_EQ(ctl.LayersCount, "2");
    EXPECT_EQ(ctl.Layer2Size, "30");
    EXPECT_EQ(ctl.Layer3Size, "0");     // shown from the classifier's constructor values
    EXPECT_EQ(ctl.NPCANeurons, "20");
    EXPECT_EQ(ctl.SpeedFrom, "1");
    EXPECT_EQ(ctl.SpeedTo, "0.1");
    EXPECT_FALSE(wb.ParamsChanged);
}

TEST(Startup, CtrlHeldOpensTheFixedDatabaseFromTheCurrentDirectory) {
    TempDir dir("zarvik-wb-fixed");
    WriteDatabase(dir, "orl_faces", 2, 2);
    const fs::path previous = fs::current_path();
    fs::current_path(dir.Path());
    FakeHost host;
    // Ctrl has to be down before construction, because the fixed database is opened during it;
    // Bench would build the workbench too early. The current directory belongs to the whole
    // process, so it is switched only around the constructor and put back ahead of the checks,
    // which keeps later tests in their own directory.
    host.Ctrl = true;
    auto wb = std::make_unique<Workbench>(host);
    fs::current_path(previous);
    EXPECT_EQ(wb->FaceDB.ClassCount, 2);
    // The pictures are 92 pixels wide and the scale is a shift: 92 >> 2 = 23.
    EXPECT_EQ(wb->FaceDB.Width, 23);   // scale "1/4"
    EXPECT_EQ(wb->FaceDB.DrawScale, 3);
    EXPECT_EQ(wb->Ctl.dbDrawScale, 3);
    // The seed line is still the last status although a database was opened, so start-up reports
    // the seed after the opening and its messages.
    EXPECT_EQ(host.LastStatus(), StartSeedText(host.Now));
}

// ---- The parameter panel ----

TEST(Panel, ChoosingAnotherNetworkCommitsThePanelToThePreviousOne) {
    Bench b;
    Workbench& wb = *b.wb;
    wb.Ctl.SpeedFrom = "0.3";
    // NNMethodClick only marks the panel as changed; the typed 0.3 reaches a network when the
    // panel is committed.
    wb.NNMethodClick();
    EXPECT_TRUE(wb.ParamsChanged);
    wb.Ctl.NNList = 0;
    // By the time the handler runs, the list already names NPCA. The commit must therefore go to
    // CurrentNet as it was before the switch: 0.3 lands in MLP while NPCA keeps 0.7. Only then may
    // the panel be refilled from the new network, or the typed value would be lost.
    wb.NNListChange();
    EXPECT_EQ(wb.MLP.StepFrom, 0.3f);
    EXPECT_EQ(wb.NPCA.StepFrom, 0.7f);
    EXPECT_EQ(wb.CurrentNet, &wb.NPCA);
    EXPECT_EQ(wb.Ctl.SpeedFrom, "0.7");   // NPCA's own value is shown
    EXPECT_FALSE(wb.ParamsChanged);
    EXPECT_GE(b.host.GridRefreshes, 1);
}

TEST(Panel, LayersCountIsNeitherAppliedNorShownForNpca) {
    Bench b;
    Workbench& wb = *b.wb;
    wb.Ctl.NNList = 0;
    wb.NNListChange();
    EXPECT_EQ(wb.Ctl.LayersCount, "2");   // the layer group keeps what it showed
    EXPECT_EQ(wb.Ctl.Layer2Size, "30");
    // The values are read before the edits change and compared afterwards, so the check does not
    // depend on what NPCA holds at start-up. "4" and "77" are both valid numbers, which means they
    // are left out because of the network chosen and not because they cannot be read.
    const int layers = wb.NPCA.LayerCount;
    const int pending = wb.NPCA.PendingSizes[1];
    wb.Ctl.LayersCount = "4";
    wb.Ctl.Layer2Size = "77";
    wb.ApplyParameterPanel();
    EXPECT_EQ(wb.NPCA.LayerCount, layers);
    EXPECT_EQ(wb.NPCA.PendingSizes[1], pending);
}

TEST(Panel, LayerGroupSetsTwoHiddenLayersOfTheClassifier) {
    Bench b;
    Workbench& wb = *b.wb;
    wb.Ctl.LayersCount = "3";
    wb.Ctl.Layer2Size = "30";
    wb.Ctl.Layer3Size = "20";
    wb.ApplyParameterPanel();
    // The sizes are checked after Init NN, the step that builds the layers from what the panel
    // asked for. "3" gives 4 layers, with the two hidden ones at Sizes[1] and Sizes[2].
    wb.InitNNClick();
    EXPECT_EQ(wb.MLP.LayerCount, 4);
    EXPECT_EQ(wb.MLP.Sizes[1], 30);
    EXPECT_EQ(wb.MLP.Sizes[2], 20);
    // The largest scroll position is the index of the last of the 30 neurons in the first hidden
    // layer, 30 - 1 = 29.
    EXPECT_EQ(wb.WScrollBarMax, 29);
}

// Two suites share this type. For the neuron edit, Text is what the user types and Expected the
// resulting HiddenCount; for the metric list, Text is the label of an item and Expected the
// resulting PairMode.
struct TextCase {
    const char* Text;
    int Expected;
};

class NpcaNeuronsTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NpcaNeuronsTest, ReadAsIntegerOrTen) {
    Bench b;
    // NPCA starts with 20 hidden neurons, so an expected 10 can come only from the fallback and
    // not from a value left in place. Leading blanks are skipped and reading stops at the first
    // character that does not belong to the number, hence 7 from " 7x".
    b.wb->Ctl.NPCANeurons = GetParam().Text;
    b.wb->ApplyParameterPanel();
    EXPECT_EQ(b.wb->NPCA.HiddenCount, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, NpcaNeuronsTest,
                         ::testing::Values(TextCase{"abc", 10}, TextCase{"", 10}, TextCase{"25", 25},
                                           TextCase{" 7x", 7}, TextCase{"-", 10}),
                         [](const auto& info) { return "text_" + zarvik_test::ParamName(info.param.Text); });

class MetricItemTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(MetricItemTest, SetsPairModeItemMinusFour) {
    Bench b;
    // The item is looked up by its label, so the expected values do not repeat the table's order.
    // The -1 stays when no row carries the label, and the fatal check then stops the test before a
    // wrong item reaches the panel. Example: "NN + abs" expects PairMode 2, which is item 6, while
    // MetricIndex keeps the 6 itself.
    int item = -1;
    for (const MetricRow& row : MetricTable())
        if (std::strcmp(row.Text, GetParam().Text) == 0) item = row.Index;
    ASSERT_GE(item, 0);
    b.wb->Ctl.Metric = item;
    b.wb->ApplyParameterPanel();
    EXPECT_EQ(b.wb->MetricIndex, item);
    EXPECT_EQ(b.wb->NNMetric.PairMode, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Items, MetricItemTest,
                         ::testing::Values(TextCase{"NN + abs", 2}, TextCase{"Chess", -1}, TextCase{"NN only", 0},
                                           TextCase{"Euclidian", -4}, TextCase{"NN - abs only", 3},
                                           TextCase{"Cosine", NoPairLayout}),
                         [](const auto& info) { return zarvik_test::ParamName(info.param.Text); });

TEST(Panel, TextsWithoutANumberLeaveTheValues) {
    Bench b;
    Workbench& wb = *b.wb;
    // These edits keep the value in use when no number can be read, unlike NPCANeurons, which
    // falls back to 10. "nan" belongs here because common parsers accept it as a number, and a NaN
    // threshold would make every ordered comparison false.
    wb.Ctl.SpeedFrom = "fast";
    wb.Ctl.L0Edit = "nan";
    wb.Ctl.LayersCount = "x";
    wb.ApplyParameterPanel();
    EXPECT_EQ(wb.MLP.StepFrom, 1.0f);
    EXPECT_EQ(wb.L0Threshold, 0.07f);
    EXPECT_EQ(wb.MLP.LayerCount, 3);
    // The rejection box: no hidden -1 from a typo.
    wb.Ctl.NNRejectRateEdit = "0.4";
    // A readable 0.4 is committed first, so that the unreadable text afterwards is seen to keep
    // the last value and not to return to the 1.0 of start-up.
    wb.NNRejectRateEditExit();
    EXPECT_EQ(wb.MLP.RejectThreshold, 0.4f);
    wb.Ctl.NNRejectRateEdit = "high";
    wb.NNRejectRateEditExit();
    EXPECT_EQ(wb.MLP.RejectThreshold, 0.4f);
}

TEST(Panel, UseBoxesTakeEffectAtOnce) {
    Bench b;
    b.wb->Ctl.UseNegative = true;
    // Neither ApplyParameterPanel nor a change of network follows: the click handlers alone write
    // the box into the classifier.
    b.wb->UseNegativeClick();
    EXPECT_EQ(b.wb->MLP.UseNegativeClasses, 1);
    b.wb->Ctl.UseMirrors = false;
    b.wb->UseMirrorsClick();
    EXPECT_EQ(b.wb->MLP.UseMirrorImages, 0);
}

// ---- Number reading ----

struct FloatCase {
    // Value counts only when Read is true. For a refused text the test expects the caller's
    // variable to be untouched, so the zeros in those rows are placeholders.
    const char* Text;
    bool Read;
    float Value;
};

class ReadFloatTest : public ::testing::TestWithParam<FloatCase> {};

TEST_P(ReadFloatTest, PrefixRule) {
    // No row expects -7, so finding it afterwards proves that a refused text wrote nothing to the
    // output.
    float value = -7.0f;
    EXPECT_EQ(ReadFloat(GetParam().Text, value), GetParam().Read);
    EXPECT_EQ(value, GetParam().Read ? GetParam().Value : -7.0f);
}

// The longest leading number is taken and the rest ignored: "  -1.5e2xyz" gives -1.5 * 100 = -150,
// and "3e" drops its unfinished exponent and gives 3. "1e999" is beyond the range of a float and
// is refused instead of becoming infinity. After a sign a digit or point must follow directly, so
// "+ 1" fails as the double signs do.
INSTANTIATE_TEST_SUITE_P(Texts, ReadFloatTest,
                         ::testing::Values(FloatCase{"0.7", true, 0.7f}, FloatCase{"  -1.5e2xyz", true, -150.0f},
                                           FloatCase{".5", true, 0.5f}, FloatCase{"3e", true, 3.0f},
                                           FloatCase{"abc", false, 0}, FloatCase{"", false, 0},
                                           FloatCase{"nan", false, 0}, FloatCase{"inf", false, 0},
                                           FloatCase{"1e999", false, 0}, FloatCase{"-.", false, 0},
                                           FloatCase{"+-1", false, 0}, FloatCase{"-+1", false, 0},
                                           FloatCase{"++1", false, 0}, FloatCase{"--1", false, 0},
                                           FloatCase{"+ 1", false, 0}),
                         [](const auto& info) { return zarvik_test::ParamName(info.param.Text); });

// A sign followed by another sign is no number for the whole-number edits either.
class ReadIntSignsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ReadIntSignsTest, DoubleSignIsNoNumber) {
    // The 9 occurs in none of the texts, so a partial read that stored something before failing
    // would show.
    int value = 9;
    EXPECT_FALSE(ReadInt(GetParam(), value));
    EXPECT_EQ(value, 9);
}

INSTANTIATE_TEST_SUITE_P(Texts, ReadIntSignsTest, ::testing::Values("+-1", "-+1", "++1", "--1", " +-7"),
                         [](const auto& info) { return zarvik_test::ParamName(info.param); });

TEST(Numbers, IntPrefixAndGeneralWriting) {
    int v = 5;
    EXPECT_TRUE(ReadInt("250", v));
    EXPECT_EQ(v, 250);
    EXPECT_TRUE(ReadInt(" -3abc", v));
    EXPECT_EQ(v, -3);
    // An integer too large is clamped to the greatest int and counts as read, whereas ReadFloat
    // refuses a number out of range. The next text fails and must leave that clamped value in v.
    EXPECT_TRUE(ReadInt("99999999999999", v));
    EXPECT_EQ(v, 2147483647);
    EXPECT_FALSE(ReadInt("x1", v));
    EXPECT_EQ(v, 2147483647);
    // Numbers are written in a short general form: 1.0f has no trailing ".0", and 0.1f appears as
    // "0.1" although its stored value is slightly different. The panel's edits show the same
    // texts, such as "0.1" for SpeedTo.
    EXPECT_EQ(FormatG(1.0f), "1");
    EXPECT_EQ(FormatG(0.1f), "0.1");
    EXPECT_EQ(FormatG(0.01f), "0.01");
}

// ---- Small commands ----

TEST(Commands, LearnLoopsKeepsTheCountOnAnInvalidText) {
    Bench b;
    // 250 differs from the start-up count of 100, so keeping it after "x" cannot be mistaken for a
    // reset to the default.
    b.wb->Ctl.LearnLoops = "250";
    b.wb->LearnLoopsChange();
    EXPECT_EQ(b.wb->LearnLoopCount, 250);
    b.wb->Ctl.LearnLoops = "x";
    b.wb->LearnLoopsChange();
    EXPECT_EQ(b.wb->LearnLoopCount, 250);
}

TEST(Commands, SeedFromTheBoxTheClockOrShift) {
    Bench b;
    b.wb->Ctl.SRand = "42";
    b.wb->SRandChange();
    EXPECT_EQ(b.host.LastStatus(), "42");
    // Random15 draws from one shared generator. The first draw after SRandChange is kept, the
    // generator is seeded with 42 directly, and the next draw has to match. A further draw between
    // the two steps would shift the sequence and break the comparison.
    const int first = Random15();
    SeedRandom(42);
    EXPECT_EQ(Random15(), first);

    // The clock is moved away from its start-up value, so 1234567 as the seed shows that
    // SRandChange reads the clock anew when the text holds no number.
    b.host.Now = 1234567;
    b.wb->Ctl.SRand = "abc";
    b.wb->SRandChange();
    EXPECT_EQ(b.host.LastStatus(), "1234567");
    EXPECT_EQ(b.wb->LastSeed, 1234567u);

    b.wb->Ctl.SRand = "4294967295";   // the whole unsigned range
    b.wb->SRandChange();
    EXPECT_EQ(b.wb->LastSeed, 4294967295u);
    EXPECT_EQ(b.host.LastStatus(), "4294967295");
    // Modulo 2^32, -1 becomes 4294967295, the same seed as in the step before. The status shows
    // the number as signed, with the leading blank gone.
    b.wb->Ctl.SRand = " -1";   // shown as typed; its 32-bit pattern seeds the generator
    b.wb->SRandChange();
    EXPECT_EQ(b.host.LastStatus(), "-1");
    EXPECT_EQ(b.wb->LastSeed, 4294967295u);

    // Shift takes precedence over a readable seed: with 42 in the box the status is "randomized"
    // and not "42".
    b.host.Shift = true;
    b.wb->Ctl.SRand = "42";
    b.wb->SRandChange();
    EXPECT_EQ(b.host.LastStatus(), "randomized");
}

// ---- Opening a database ----

TEST(Database, OpenLoadsComputesSplitsAndReports) {
    TempDir dir("zarvik-wb-open");
    const std::string path = WriteDatabase(dir, "db", 4, 4);
    Bench b;
    Workbench& wb = *b.wb;
    wb.OpenFaceDatabase(KindOrlFaces, 1, path);
    EXPECT_EQ(wb.FaceDB.ClassCount, 4);
    // Scale 1 shifts the 92 x 112 pictures right by one bit to 46 x 56, which gives 2576 raw
    // values per image. The divisor written to InputScale goes with the scale: 2560 here, against
    // 1280 at scale 2 in the outside image test.
    EXPECT_EQ(wb.FaceDB.Width, 46);
    EXPECT_EQ(wb.Ctl.InputScale, "2560");
    EXPECT_EQ(wb.InputScaleValue, 2560.0f);
    EXPECT_EQ(wb.DbScaleFactor, 100.0f);
    // Opening computes the raw inputs but leaves the main components pending.
    EXPECT_TRUE(wb.ComponentsPending);
    EXPECT_EQ(wb.RawInput.VectorLength, 46 * 56);
    // A black pixel would give (0 - 128) / 2560 = -0.05; check one value against its pixel.
    EXPECT_FLOAT_EQ(wb.RawInput.Vectors[0][0][0], (wb.RawImages.Vectors[0][0][0] - 128.0f) / 2560.0f);
    ASSERT_NE(wb.Tree.TestNode, nullptr);
    EXPECT_EQ(wb.Tree.TestNode->ChildCount(), 4);
    // The per-image loading texts come first, then "4 faces".
    EXPECT_EQ(b.host.ImageStatuses.size(), 16u);
    bool sawFaces = false;
    // The whole list of statuses is searched, since the test does not rely on the count of faces
    // being the last line written.
    for (const std::string& s : b.host.Statuses) sawFaces = sawFaces || s == "4 faces";
    EXPECT_TRUE(sawFaces);
}

TEST(Database, BadKindOrScaleIsRefusedAndKeepsTheData) {
    TempDir dir("zarvik-wb-bad");
    const std::string path = WriteDatabase(dir, "db", 2, 2);
    Bench b;
    // A good opening at scale 2 comes first. What it leaves, 2 classes and a width of 92 >> 2 =
    // 23, is what each refusal below must preserve.
    b.wb->OpenFaceDatabase(KindOrlFaces, 2, path);
    b.wb->OpenFaceDatabase(KindOrlFaces, 9, path);
    EXPECT_EQ(b.wb->FaceDB.ClassCount, 2);
    EXPECT_EQ(b.host.LastStatus().rfind("Cannot open the face database", 0), 0u);
    b.wb->OpenFaceDatabase(-1, 2, path);
    EXPECT_EQ(b.wb->FaceDB.Width, 23);
    // The kinds without a file mask or size are refused too, before anything is recorded.
    for (int kind : {KindFaces4, KindFaces4Trunc}) {
        // A successful opening writes its own divisor into InputScale, as the test above shows. A
        // surviving "777" therefore proves that the kind was refused before the panel was touched,
        // and the requested scale 3 is likewise absent from ScaleShift.
        b.wb->Ctl.InputScale = "777";
        EXPECT_FALSE(b.wb->OpenFaceDatabase(kind, 3, path));
        EXPECT_EQ(b.host.LastStatus(), std::string("Cannot open the face database: the kind \"") + DbKindNames[kind] +
                                           "\" has no file mask or image size; choose \"faces_4 straight\" or "
                                           "\"faces_4 straight trunc\" for faces_4 files");
        EXPECT_EQ(b.wb->FaceDB.ImageType, KindOrlFaces);
        EXPECT_EQ(b.wb->FaceDB.ScaleShift, 2);
        EXPECT_EQ(b.wb->Ctl.InputScale, "777");
        EXPECT_EQ(b.wb->FaceDB.ClassCount, 2);
    }
}

TEST(Database, TheSplitFollowsTheMirroredCopiesLoadedNotTheBox) {
    TempDir dir("zarvik-wb-mirror");
    const std::string path = WriteDatabase(dir, "db", 2, 10);
    Bench b;
    Workbench& wb = *b.wb;
    wb.Ctl.TrainingPercent = 6;   // "1-5,5-10"
    wb.OpenFaceDatabase(KindOrlFaces, 3, path);
    // The box is ticked between loading and splitting, so the box and the loaded records disagree
    // when SplitTrainingTest runs. The split must go by the records.
    wb.Ctl.MirrorImages = true;   // ticked after loading: the database holds no mirrored copies
    wb.SplitTrainingTest();
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < 10; ++s) {
            const SampleRecord& r = wb.FaceDB.Classes[c].Samples[s];
            // The number is taken from the file name and not from the index s, so the check holds
            // whatever order the records were loaded in. A name such as "10.pgm" converts to 10,
            // because stoi stops at the point.
            const int number = std::stoi(r.Name);
            EXPECT_EQ(r.Training != 0, number <= 5) << r.Name;
        }
}

// ---- Outside images ----

TEST(OutsideImage, RecognisedAsUnknownWithTheShortVerdict) {
    TempDir dir("zarvik-wb-outside");
    const std::string path = WriteDatabase(dir, "db", 3, 4);
    Bench b;
    Workbench& wb = *b.wb;
    wb.Ctl.SRand = "1";
    wb.SRandChange();
    wb.OpenFaceDatabase(KindOrlFaces, 2, path);
    // The classifier has to be initialised and trained first, otherwise it declines a verdict and
    // the status checked below would be a refusal.
    wb.InitNNClick();
    wb.Ctl.LearnLoops = "5";
    wb.LearnLoopsChange();
    wb.LearnAllClick();
    // The picture belongs to person s2 of the loaded database. It still becomes "unknown", because
    // it comes in as an outside file and its content is not compared with the records.
    const std::string file = path + "/s2/1.pgm";
    wb.RecognizeImageFile(file);
    ASSERT_NE(wb.Tree.UnknownNode, nullptr);
    EXPECT_EQ(wb.Tree.UnknownNode->Text, "unknown");
    // The database fills classes 0 to 2, so the outside image takes record 3. ClassCount stays 3,
    // which keeps loops over the real persons from reaching it.
    EXPECT_EQ(wb.Tree.UnknownNode->Data, 3);
    EXPECT_EQ(wb.Tree.UnknownNode->Child(0)->Text, file);
    EXPECT_EQ(wb.CurrentClass, 3);
    EXPECT_EQ(wb.FaceDB.ClassCount, 3);
    // "Unknown sample recognized as %s, max response %4.2f, %s, "
    const std::string verdict = b.host.LastStatus();
    EXPECT_EQ(verdict.rfind("Unknown sample recognized as s", 0), 0u) << verdict;
    EXPECT_NE(verdict.find(", max response "), std::string::npos) << verdict;
    // "ACCEPTED, " and "REJECTED, " are both 10 characters long with the comma and blank, so one
    // cut serves for either. The length test keeps the subtraction from wrapping around when the
    // text is shorter.
    const std::string end = verdict.size() >= 10 ? verdict.substr(verdict.size() - 10) : verdict;
    EXPECT_TRUE(end == "ACCEPTED, " || end == "REJECTED, ") << verdict;
    // The outside image's raw vector is computed like the database's.
    EXPECT_FLOAT_EQ(wb.RawInput.Vectors[3][0][5], (wb.RawImages.Vectors[3][0][5] - 128.0f) / 1280.0f);

    // "Recognize all" on the node "unknown" or on its image recognises the outside image,
    // an alien's image: counted once, never as an own person's.
    for (FaceTreeNode* node : {wb.Tree.UnknownNode, wb.Tree.UnknownNode->Child(0)}) {
        // The button works on the selected node. The loop runs it twice, and the count of 1 in the
        // second pass also shows that the counters start anew with each run.
        wb.Tree.Select(node);
        wb.RecognizeAllButtonClick();
        EXPECT_EQ(wb.TestedCount, 1) << node->Text;
        EXPECT_EQ(wb.AuthorizedTestedCount, 0);
        // Either outcome is acceptable for an alien, wrongly accepted or rejected; the sum of 1
        // says that it fell into exactly one of the two.
        EXPECT_EQ(wb.UnauthorizedAcceptedCount + wb.RejectedCount, 1);
    }

    // A second image replaces the first node.
    wb.RecognizeImageFile(path + "/s3/2.pgm");
    int unknownNodes = 0;
    for (int i = 0; i < wb.Tree.TopLevelCount(); ++i) unknownNodes += wb.Tree.TopLevelNode(i)->Text == "unknown";
    EXPECT_EQ(unknownNodes, 1);
    // A file that is not a picture of the database's kind is refused with its reason, and the
    // outside image in hand stays.
    FaceTreeNode* const held = wb.Tree.UnknownNode;
    const unsigned char first = wb.RawImages.Vectors[3][0][0];
    wb.RecognizeImageFile(path + "/missing.pgm");
    EXPECT_EQ(b.host.LastStatus(),
              "Cannot recognize an outside image \"" + path + "/missing.pgm\": No such file or directory");
    // The 20000 bytes exceed the 92 x 112 = 10304 pixels of a picture, so the file is refused for
    // having no PGM header and not for being too short.
    zarvik_test::WriteText(fs::path(path) / "noise.pgm", std::string(20000, '\x5a'));
    wb.RecognizeImageFile(path + "/noise.pgm");
    EXPECT_EQ(b.host.LastStatus(),
              "Cannot recognize an outside image \"" + path + "/noise.pgm\": it is not a PGM picture");
    // The same node pointer and the same first pixel after two refusals show that the file is
    // checked before the record or the node is replaced. Had the node been rebuilt, an equal text
    // would not have revealed it.
    EXPECT_EQ(wb.Tree.UnknownNode, held);
    EXPECT_EQ(wb.RawImages.Vectors[3][0][0], first);
    EXPECT_EQ(wb.CurrentClass, 3);
}

struct InputTypeCase {
    int Type;
    bool Accepted;
    // The default lets the rows that do not need the later tick leave the third value out.
    bool ScaleTickedLater = false;   // "Scale" ticked after the database's cosine data were computed
};

class OutsideInputTest : public ::testing::TestWithParam<InputTypeCase> {};

TEST_P(OutsideInputTest, VectorOfTheSameKindAndLengthOrRefused) {
    TempDir dir("zarvik-wb-outside-type");
    const std::string path = WriteDatabase(dir, "db", 2, 2);
    Bench b;
    Workbench& wb = *b.wb;
    wb.OpenFaceDatabase(KindOrlFaces, 3, path);
    // Controls are plain data, so setting InputType has no effect until a handler reads it. The
    // handler runs after the opening, when there are images to compute the chosen input from.
    wb.Ctl.InputType = GetParam().Type;
    wb.BlockEditChange();
    wb.InputTypeChange();
    if (GetParam().ScaleTickedLater) {
        // The kept cosine data stay uncompressed; only the divisor follows the box.
        wb.Ctl.ct_scaleCB = true;
        wb.InputTypeChange();
        ASSERT_FALSE(wb.Input.CosineCompressed);
    }
    wb.RecognizeImageFile(path + "/s1/1.pgm");
    if (!GetParam().Accepted) {
        // A refused type must bring nothing in, so besides the message the test wants no "unknown"
        // node. The return skips the vector comparison, which has no outside record to read.
        EXPECT_EQ(b.host.LastStatus().rfind("Cannot recognize an outside image", 0), 0u) << b.host.LastStatus();
        EXPECT_EQ(wb.Tree.UnknownNode, nullptr);
        return;
    }
    ASSERT_NE(wb.Tree.UnknownNode, nullptr) << b.host.LastStatus();
    // The outside image is the database's s1/1.pgm: its vector is that image's vector, bit for
    // bit, and so is its raw vector.
    CClassSet<float>* set = wb.ChosenInput();
    // The two persons occupy classes 0 and 1, so the outside image is at 2. Exact equality is
    // asked for because both vectors must come from the same computation; a tolerance would hide a
    // divisor or compression that differs slightly. The fatal check stops at the first difference
    // instead of listing thousands.
    for (int i = 0; i < set->VectorLength; ++i)
        ASSERT_EQ(set->Vectors[2][0][i], set->Vectors[0][0][i]) << "position " << i;
    for (int i = 0; i < wb.RawInput.VectorLength; ++i)
        ASSERT_EQ(wb.RawInput.Vectors[2][0][i], wb.RawInput.Vectors[0][0][i]) << "raw position " << i;
}

INSTANTIATE_TEST_SUITE_P(Types, OutsideInputTest,
                         ::testing::Values(InputTypeCase{InputRawImage, true},
                                           InputTypeCase{InputFourierSpectrumPhase, true},
                                           InputTypeCase{InputFourierPhase, true},
                                           InputTypeCase{InputCosineTransform, true},
                                           InputTypeCase{InputCosinePart, true},
                                           InputTypeCase{InputCosineTransform, true, true},
                                           InputTypeCase{InputCosinePart, true, true},
                                           InputTypeCase{InputCosinePartNormalized, false},
                                           InputTypeCase{InputCosineBlockPart, true},
                                           InputTypeCase{InputFourierRe, false}),
                         [](const ::testing::TestParamInfo<InputTypeCase>& info) {
                             // The two cosine types occur twice in the list, and gtest needs
                             // unique test names; the suffix tells the second occurrence apart.
                             return zarvik_test::ParamName(InputTypeTable()[info.param.Type].Text) +
                                    (info.param.ScaleTickedLater ? "_scale_ticked_later" : "");
                         });

// However many persons the database holds, the outside image takes the record after them
// (the original's table of 50 persons left it no room at 50).
TEST(OutsideImage, TakesTheRecordAfterAnyNumberOfClasses) {
    TempDir dir("zarvik-wb-fifty");
    const std::string path = WriteDatabase(dir, "db", 51, 1);
    Bench b;
    b.wb->OpenFaceDatabase(KindOrlFaces, 3, path);
    ASSERT_EQ(b.wb->FaceDB.ClassCount, 51);
    b.wb->RecognizeImageFile(path + "/s1/1.pgm");
    // Brought in (the untrained classifier then declines its verdict).
    EXPECT_NE(b.host.LastStatus().rfind("Cannot recognize an outside image", 0), 0u) << b.host.LastStatus();
    ASSERT_NE(b.wb->Tree.UnknownNode, nullptr);
    EXPECT_EQ(b.wb->Tree.UnknownNode->Data, 51);
    EXPECT_EQ(b.wb->CurrentClass, 51);
    ASSERT_NE(b.wb->RawImages.At(51, 0), nullptr);
    // Scale 3 reduces 92 x 112 to 11 x 14 pixels of one byte each, so 154 bytes are compared. The
    // file is the first picture of the first person, hence record (0, 0).
    EXPECT_EQ(std::memcmp(b.wb->RawImages.At(51, 0), b.wb->RawImages.At(0, 0), 11 * 14), 0);
}

// ---- Opening databases of real size ----

// Pictures of another size are counted in the status line and named one by one in the message
// log, the first NotLoadedLogged of them, then how many more.
TEST(OpenDatabase, PicturesLeftOutAreCountedAndLogged) {
    TempDir dir("zarvik-wb-sizes");
    const std::string path = WriteDatabase(dir, "db", 3, 2);
    // Five pictures over the logging limit, so the log must end with the line that counts the
    // remainder.
    const std::size_t extra = Workbench::NotLoadedLogged + 5;
    for (std::size_t i = 0; i < extra; ++i)
        zarvik_test::WriteFlatPgm(fs::path(path) / "s2" / (zarvik_test::Numbered("y", static_cast<int>(i)) + ".pgm"),
                                  168, 192, 9);
    Bench b;
    ASSERT_TRUE(b.wb->OpenFaceDatabase(KindOrlFaces, 2, path));
    // Only the 3 x 2 pictures of the right size are loaded; the others in s2 must not take up
    // records.
    EXPECT_EQ(b.wb->FaceDB.ImageCount, 6);
    const std::string status = "3 faces; " + std::to_string(extra) + " pictures of another size not loaded";
    EXPECT_NE(std::find(b.host.Statuses.begin(), b.host.Statuses.end(), status), b.host.Statuses.end());
    // NotLoadedLogged single lines and one closing line. Each names the size in the file against
    // the unscaled 92 x 112 of the kind, even though the database is opened at scale 2.
    ASSERT_EQ(b.host.Logged.size(), Workbench::NotLoadedLogged + 1);
    EXPECT_EQ(b.host.Logged[0], "s2/y0.pgm is 168 x 192; kind \"orl_faces\" reads 92 x 112 (zarvik-cli import resizes pictures)");
    EXPECT_EQ(b.host.Logged.back(), "... and 5 more pictures not loaded; zarvik-cli info --db \"" + path + "\" lists every one");
    // The log has them, the status line never showed them.
    EXPECT_EQ(std::find(b.host.Statuses.begin(), b.host.Statuses.end(), b.host.Logged[0]), b.host.Statuses.end());
}

// A database beyond the memory is refused and changes nothing: the loaded one, its kind,
// scale, inputs and tree stay, and the refusal is counted.
TEST(OpenDatabase, ADatabaseBeyondTheMemoryChangesNothing) {
    TempDir dir("zarvik-wb-memory");
    const std::string small = WriteDatabase(dir, "small", 2, 2);
    const std::string large = WriteDatabase(dir, "large", 20, 10);
    Bench b;
    ASSERT_TRUE(b.wb->OpenFaceDatabase(KindOrlFaces, 2, small));
    // The address is kept, not the values: an equal pointer later shows that the input was never
    // released and computed again.
    const float* input = b.wb->RawInput.At(1, 1);
    const int nodes = b.wb->Tree.Count();
    const int refusals = b.wb->RefusalCount;
    // The box is ticked after the small database was loaded. FaceDB.MirrorImages must still be
    // false at the end, which shows that the refused opening did not record it.
    b.wb->Ctl.MirrorImages = true;
    // The pixels alone need 200 x 92 x 112 = 2060800 bytes at scale 0, before any mirrored copy,
    // so a limit of 100000 is passed by a wide margin. The small database is opened before the
    // limit is set.
    SetAvailableMemoryForTesting(100000);
    const bool opened = b.wb->OpenFaceDatabase(KindPgm, 0, large);
    // The setting is shared by the whole process, so it is put back straight after the one opening
    // it is meant for, ahead of the checks.
    SetAvailableMemoryForTesting(0);
    EXPECT_FALSE(opened);
    EXPECT_EQ(b.host.LastStatus().rfind("Cannot open the face database \"" + large +
                                            "\": its 200 pictures and their mirrored copies of 92 x 112 need ",
                                        0),
              0u)
        << b.host.LastStatus();
    EXPECT_EQ(b.wb->RefusalCount, refusals + 1);
    EXPECT_EQ(b.wb->FaceDB.ClassCount, 2);
    EXPECT_EQ(b.wb->FaceDB.ImageType, KindOrlFaces);
    EXPECT_EQ(b.wb->FaceDB.ScaleShift, 2);
    EXPECT_FALSE(b.wb->FaceDB.MirrorImages);
    EXPECT_EQ(b.wb->FaceDB.SampleSize, 23 * 28);
    EXPECT_EQ(b.wb->RawInput.At(1, 1), input);
    EXPECT_EQ(b.wb->Tree.Count(), nodes);
}

TEST(OutsideImage, RefusedWithoutADatabase) {
    Bench b;
    // The file does not exist either, yet the message speaks of the missing database: that
    // condition is tested before the file is looked at.
    b.wb->RecognizeImageFile("/nonexistent.pgm");
    EXPECT_EQ(b.host.LastStatus(), "Cannot recognize an outside image: no face database is loaded");
}

// ---- A whole experiment ----

struct Outcome {
    // RunExperiment fills this by position in its return statement, so the order of the members
    // must match the list there: MeanError(1) is the training error and MeanError(0) the test
    // error.
    std::string Summary;
    RecognitionCounts Counts;
    float TrainingError, TestError;
    float FirstWeight;
};

// The window's steps: seed (with seedText typed into srand, or the clock's seed of start-up
// when it is null), open, Init NN, Learn All, select "test", Recognize all.
Outcome RunExperiment(const std::string& path, int method, int scale, int loops, const char* seedText = "5",
                      long long clock = 1000000) {
    FakeHost host;
    // The constructor seeds the generator from the clock, so Now has to be set before the
    // workbench is built.
    host.Now = clock;
    auto wb = std::make_unique<Workbench>(host);
    wb->Ctl.NNMethod = method;
    if (seedText != nullptr) {
        // Init NN and Learn All draw random numbers, so the seed must be in place before them.
        // Without a text the run simply goes on from the seed of start-up.
        wb->Ctl.SRand = seedText;
        wb->SRandChange();
    }
    wb->OpenFaceDatabase(KindOrlFaces, scale, path);
    wb->ApplyParameterPanel();
    wb->Ctl.LearnLoops = std::to_string(loops);
    wb->LearnLoopsChange();
    // MethodMlp runs only the second block, MethodNpcaMetric only this one, and MethodNpcaMlp runs
    // both, with NPCA trained ahead of the classifier. Item 0 of the list is NPCA and item 1 is
    // MLP.
    if (method != MethodMlp) {
        wb->Ctl.NNList = 0;
        wb->NNListChange();
        wb->InitNNClick();
        wb->LearnAllClick();
    }
    if (method != MethodNpcaMetric) {
        wb->Ctl.NNList = 1;
        wb->NNListChange();
        wb->InitNNClick();
        wb->LearnAllClick();
    }
    wb->Tree.Select(wb->Tree.TestNode);
    wb->RecognizeAllButtonClick();
    // CurrentNet is the network chosen last: MLP when the second block ran, otherwise NPCA. The
    // errors and the weight belong to that network, so outcomes are comparable only between runs
    // of the same method.
    return Outcome{wb->LastSummary, wb->Counts(), wb->CurrentNet->MeanError(1), wb->CurrentNet->MeanError(0),
                   wb->CurrentNet->Weights[1][0][0]};
}

class RepeatTest : public ::testing::TestWithParam<int> {};

TEST_P(RepeatTest, TheSameSeedRepeatsAnExperimentBitForBit) {
    TempDir dir("zarvik-wb-repeat");
    const std::string path = WriteDatabase(dir, "db", 5, 6);
    const Outcome a = RunExperiment(path, GetParam(), 3, 8);
    const Outcome b = RunExperiment(path, GetParam(), 3, 8);
    // The values are compared as bytes from here on. With == a NaN would differ from itself, and 0
    // and -0 would pass as equal.
    EXPECT_EQ(a.Summary, b.Summary);
    EXPECT_EQ(std::memcmp(&a.Counts, &b.Counts, sizeof a.Counts), 0);
    EXPECT_EQ(std::memcmp(&a.TrainingError, &b.TrainingError, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&a.TestError, &b.TestError, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&a.FirstWeight, &b.FirstWeight, sizeof(float)), 0);
    // Half of the 6 images of each person are for testing: 5 x 3 = 15. The fixed count also rules
    // out two runs that agree only because neither tested anything.
    EXPECT_EQ(a.Counts.Tested, 15);
}

// The seed shown at start-up is the whole story of a run started without typing a seed:
// typing it into srand in another session repeats that run.
TEST(Repeat, TheStartUpSeedTypedIntoSrandRepeatsARunOfTheClock) {
    TempDir dir("zarvik-wb-start-seed");
    const std::string path = WriteDatabase(dir, "db", 5, 6);
    const Outcome fromClock = RunExperiment(path, MethodMlp, 3, 8, nullptr, 1234567);
    // The clock differs from the first run on purpose, so agreement can come only from the typed
    // text. The third run takes this same clock without typing anything.
    const Outcome typed = RunExperiment(path, MethodMlp, 3, 8, "1234567", 7654321);
    const Outcome otherClock = RunExperiment(path, MethodMlp, 3, 8, nullptr, 7654321);
    EXPECT_EQ(typed.Summary, fromClock.Summary);
    EXPECT_EQ(std::memcmp(&typed.Counts, &fromClock.Counts, sizeof typed.Counts), 0);
    EXPECT_EQ(std::memcmp(&typed.FirstWeight, &fromClock.FirstWeight, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&typed.TestError, &fromClock.TestError, sizeof(float)), 0);
    // Another clock draws other weights, so the agreement above is not a fixed point.
    EXPECT_NE(std::memcmp(&otherClock.FirstWeight, &fromClock.FirstWeight, sizeof(float)), 0);
}

INSTANTIATE_TEST_SUITE_P(Methods, RepeatTest, ::testing::Values(MethodMlp, MethodNpcaMetric, MethodNpcaMlp),
                         [](const auto& info) { return zarvik_test::ParamName(MethodTable()[info.param].Text); });

TEST(Orl, ClassifierLearnsTheOrlFaces) {
    ZARVIK_REQUIRE_ORL();
    // Scale "1/8" and 30 loops keep it quick; an untrained classifier is wrong about 97.5 %.
    const Outcome o = RunExperiment(zarvik_test::OrlDir(), MethodMlp, 3, 30);
    // 40 persons with 10 pictures each, half of them for testing, make 200.
    EXPECT_EQ(o.Counts.Tested, 200);
    EXPECT_EQ(o.Summary.rfind("(MLP) total err ", 0), 0u);
    // All three kinds of error are added up, and fewer than 40 of 200 means below 20 %.
    const int errors = o.Counts.Misclassified + o.Counts.AuthorizedRejected + o.Counts.UnauthorizedAccepted;
    EXPECT_LT(errors, 40) << o.Summary;
}

}  // namespace

namespace {

TEST(OutsideImage, GetsItsOwnMainComponents) {
    TempDir dir("zarvik-wb-outside-npca");
    const std::string path = WriteDatabase(dir, "db", 3, 4);
    Bench b;
    Workbench& wb = *b.wb;
    wb.Ctl.NNMethod = MethodNpcaMetric;
    wb.OpenFaceDatabase(KindOrlFaces, 3, path);
    wb.ApplyParameterPanel();
    wb.Ctl.NNList = 0;
    wb.NNListChange();
    wb.Ctl.LearnLoops = "3";
    wb.LearnLoopsChange();
    wb.InitNNClick();
    wb.LearnAllClick();
    // The outside image is the database's s2/3.pgm: its components equal that image's.
    wb.RecognizeImageFile(path + "/s2/3.pgm");
    // 20 is the hidden size NPCA has from start-up: the input of this method holds one value per
    // hidden neuron, not one per pixel.
    ASSERT_EQ(wb.NetInput.VectorLength, 20);
    // Picture s2/3.pgm is class 1, sample 2 counted from zero, and the outside image has record 3
    // after the classes 0 to 2.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(wb.NetInput.Vectors[3][0][i], wb.NetInput.Vectors[1][2][i]) << i;
    // Retraining and recomputing the components keeps the outside image's up to date.
    wb.LearnAllClick();
    wb.ComputeMainComponents();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(wb.NetInput.Vectors[3][0][i], wb.NetInput.Vectors[1][2][i]) << i;
}

}  // namespace

namespace {

TEST(TreeCommands, ModifiersReachTheHandEditsAndMetricFace2) {
    TempDir dir("zarvik-wb-tree");
    const std::string path = WriteDatabase(dir, "db", 2, 2);
    Bench b;
    Workbench& wb = *b.wb;
    wb.OpenFaceDatabase(KindOrlFaces, 3, path);
    FaceTreeNode* classNode = wb.Tree.AllNode->Child(1);
    wb.Tree.Select(classNode);
    wb.FaceTreeClick(true);   // a plain click changes no mark
    EXPECT_FALSE(wb.FaceDB.Classes[1].Negative);
    // The key stays down for the rest of the test; the click acts on the node selected above.
    b.host.Ctrl = true;
    wb.FaceTreeClick(true);   // Ctrl+click toggles the negative mark
    EXPECT_TRUE(wb.FaceDB.Classes[1].Negative);
    EXPECT_EQ(classNode->Text, "s2 #");

    // Selecting a class node names no image, so the caption stays as it was. The image counts as
    // chosen only after FaceTreeChange has been called with its node.
    wb.MetricF2Click();   // nothing selected yet
    EXPECT_EQ(wb.Ctl.MetricF2Caption, "metric face2");
    wb.FaceTreeChange(classNode->Child(1));
    wb.MetricF2Click();
    EXPECT_EQ(wb.Ctl.MetricF2Caption, "s2/2.pgm");
    // Both indices count from zero, so s2/2.pgm is class 1, sample 1.
    EXPECT_EQ(wb.NNMetric.SecondClass, 1);
    EXPECT_EQ(wb.NNMetric.SecondSample, 1);
}

}  // namespace

namespace {

TEST(Recognition, ClassifierOfAnotherDatabaseIsRefusedUntilInitNN) {
    TempDir dir("zarvik-wb-mismatch");
    const std::string small = WriteDatabase(dir, "small", 2, 2);
    const std::string large = WriteDatabase(dir, "large", 3, 2);
    Bench b;
    Workbench& wb = *b.wb;
    wb.OpenFaceDatabase(KindOrlFaces, 3, small);
    wb.InitNNClick();
    wb.OpenFaceDatabase(KindOrlFaces, 3, large);   // the classifier still has 2 outputs
    wb.Tree.Select(wb.Tree.TestNode);
    // Both databases have 11 x 14 = 154 inputs at this scale, so only the number of outputs, 2
    // against 3 classes, gives the mismatch away. Opening a database does not initialise the
    // classifier again by itself.
    wb.RecognizeAllButtonClick();
    EXPECT_EQ(b.host.LastStatus(),
              "Cannot recognize with MLP: 154 inputs, 2 outputs for 154 values, 3 classes; press Init NN");
    // A refused run must leave no tree update open.
    EXPECT_EQ(wb.Tree.TreeUpdating, 0);
    wb.InitNNClick();
    wb.Tree.Select(wb.Tree.TestNode);
    wb.RecognizeAllButtonClick();
    EXPECT_EQ(b.host.LastStatus().rfind("(MLP) total err", 0), 0u) << b.host.LastStatus();
    // 3 persons with 2 images each, one of them for testing.
    EXPECT_EQ(wb.TestedCount, 3);
}

}  // namespace

namespace {

// ---- A refusal is final ----

// A database of 3 persons x 4 images at scale "1/8" (11 x 14 pixels): quick to train.
struct RefusalBench : Bench {
    // Members are initialised in the order of declaration and the Bench base before them, so dir
    // must stay ahead of small and large, whose initialisers write into it. The constructor body
    // then finds both the workbench and the databases ready.
    TempDir dir{"zarvik-wb-refusal"};
    std::string small = WriteDatabase(dir, "small", 3, 4);
    std::string large = WriteDatabase(dir, "large", 4, 4);
    RefusalBench() {
        wb->OpenFaceDatabase(KindOrlFaces, 3, small);
        wb->Ctl.LearnLoops = "2";
        wb->LearnLoopsChange();
    }
    // Chooses a network in NNList as the user does.
    void Choose(int item) {
        wb->Ctl.NNList = item;
        wb->NNListChange();
    }
};

struct SetupCase {
    const char* Name;
    // A plain function pointer: the lambdas in the table may capture nothing and reach everything
    // through the bench they are given.
    void (*Run)(RefusalBench&);
};
// Found by gtest through the argument's namespace, so a failing case prints its name instead of
// the raw bytes of the struct.
void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.Name; }

// Each set-up leaves the current network (the one the method uses) not ready for the data.
const SetupCase Setups[] = {
    {"MlpLayersCountZero",
     [](RefusalBench& b) {
         b.wb->Ctl.LayersCount = "0";
         b.wb->ApplyParameterPanel();
         // The panel only records the request; the refusal comes from Init NN. It also writes the
         // last status line, which the table test reads as the reason that later commands must
         // repeat.
         EXPECT_FALSE(b.wb->InitNNClick());
     }},
    {"MlpLayersCountNine",
     [](RefusalBench& b) {
         b.wb->Ctl.LayersCount = "9";
         b.wb->ApplyParameterPanel();
         EXPECT_FALSE(b.wb->InitNNClick());
     }},
    {"MlpLayerOf20000",
     [](RefusalBench& b) {
         b.wb->Ctl.Layer2Size = "20000";
         b.wb->ApplyParameterPanel();
         EXPECT_FALSE(b.wb->InitNNClick());
     }},
    {"NpcaHiddenMinusFive",
     [](RefusalBench& b) {
         b.wb->Ctl.NNMethod = MethodNpcaMetric;
         b.Choose(0);
         // "-5" is a readable number, so the fallback to 10 does not apply and the negative size
         // gets as far as Init NN.
         b.wb->Ctl.NPCANeurons = "-5";
         b.wb->ApplyParameterPanel();
         EXPECT_FALSE(b.wb->InitNNClick());
     }},
    {"MetricPairBeyondTheInputLayer",
     [](RefusalBench& b) {
         b.wb->Ctl.NNMethod = MethodNpcaMetric;
         b.wb->Ctl.Metric = MetricNNDiff;
         // NPCA itself accepts 4000 neurons and initialises. The refusal belongs to item 2, the
         // metric network, whose pairing would need 3 x 4000 = 12000 input positions.
         b.wb->Ctl.NPCANeurons = "4000";   // 3 x 4000 pair positions
         b.Choose(0);
         EXPECT_TRUE(b.wb->InitNNClick());
         b.Choose(2);
         EXPECT_FALSE(b.wb->InitNNClick());
     }},
    {"MetricHiddenLayerOfNone",
     [](RefusalBench& b) {
         b.wb->Ctl.NNMethod = MethodNpcaMetric;
         b.wb->Ctl.Metric = MetricNNAbs;
         b.Choose(0);
         EXPECT_TRUE(b.wb->InitNNClick());
         b.Choose(2);
         // This has to follow Choose(2), because choosing a network fills the panel with its own
         // values and would overwrite an earlier edit. "2" asks for three layers, hence one hidden
         // layer, whose size has not been given.
         b.wb->Ctl.LayersCount = "2";   // its "Layer 1 size" is still 0
         b.wb->ApplyParameterPanel();
         EXPECT_FALSE(b.wb->InitNNClick());
     }},
    {"ClassifierOfAnotherDatabase",
     [](RefusalBench& b) {
         // Init NN succeeds and so does the opening, so the last status here is no refusal. This
         // is the case in which the table test skips the comparison with the set-up's text.
         EXPECT_TRUE(b.wb->InitNNClick());
         b.wb->OpenFaceDatabase(KindOrlFaces, 3, b.large);   // 4 classes, the classifier has 3 outputs
     }},
    // Gauss initialization takes the square root of r / (32767 * width): every weight NaN.
    {"GaussWidthNegative",
     [](RefusalBench& b) {
         b.wb->Ctl.GaussNoise = true;
         b.wb->Ctl.WeightWidth = "-1";
         b.wb->ApplyParameterPanel();
         EXPECT_FALSE(b.wb->InitNNClick());
         EXPECT_EQ(b.host.LastStatus(),
                   "Cannot initialize MLP: Gauss initialization needs a weight width above 0, -1 given");
     }},
    {"GaussWidthZero",
     [](RefusalBench& b) {
         b.wb->Ctl.GaussNoise = true;
         // A width of 0 would divide by zero under the square root, so it is refused along with
         // the negative ones.
         b.wb->Ctl.WeightWidth = "0";
         b.wb->ApplyParameterPanel();
         EXPECT_FALSE(b.wb->InitNNClick());
     }},
    {"NpcaGaussWidthNegativeNeverInitialised",
     [](RefusalBench& b) {
         // The recirculation network is initialised by the first computation of the main
         // components: that initialization is refused as Init NN's is.
         b.wb->Ctl.NNMethod = MethodNpcaMlp;
         b.Choose(0);
         b.wb->Ctl.GaussNoise = true;
         b.wb->Ctl.WeightWidth = "-0.5";
         b.wb->ApplyParameterPanel();
         b.wb->NPCA.FreeWeights();   // as before its first use
         // The computation has to be due again, and with the weights freed it must initialise the
         // network first, which is the path under test.
         b.wb->ComponentsPending = true;
         EXPECT_FALSE(b.wb->ComputeMainComponents());
         EXPECT_EQ(b.host.LastStatus(),
                   "Cannot initialize NPCA: Gauss initialization needs a weight width above 0, -0.5 given");
     }},
};

struct CommandCase {
    const char* Name;
    // The result is true when the command did its work. The table test expects false after each of
    // the set-ups.
    bool (*Run)(RefusalBench&);
    const char* Figure;   // what a command that ran would show
};

const CommandCase Commands[] = {
    {"LearnAll", [](RefusalBench& b) { return b.wb->LearnAllClick(); }, "Done in "},
    {"Rmse", [](RefusalBench& b) { return b.wb->rmseSBClick(); }, "rmse("},
    {"RecognizeAll",
     [](RefusalBench& b) {
         b.wb->Tree.Select(b.wb->Tree.TestNode);
         return b.wb->RecognizeAllButtonClick();
     },
     "total err"},
    {"Verdict",
     [](RefusalBench& b) {
         FaceTreeNode* image = b.wb->Tree.TestNode->Child(1)->Child(0);
         b.wb->Tree.Select(image);
         b.wb->FaceTreeChange(image);
         // FaceTreeChange is not asked for a result here; whether the verdict was given is read
         // from ShownImage, which differs from CurrentImage after a refusal.
         return b.wb->ShownImage == b.wb->CurrentImage;
     },
     "recognized as"},
};

class RefusalTable : public ::testing::TestWithParam<std::tuple<SetupCase, CommandCase>> {};

TEST_P(RefusalTable, LaterCommandsRefuseAndShowNoFigure) {
    // Every pairing of the 10 set-ups with the 4 commands runs on a bench of its own, so no
    // refusal carries over from one case to the next.
    const auto [setup, command] = GetParam();
    RefusalBench b;
    setup.Run(b);
    const std::string setupText = b.host.LastStatus();
    const int refusals = b.wb->RefusalCount;
    // Remembering the length limits the search for figures to lines written by the command; the
    // set-up may have written figures of its own.
    const std::size_t before = b.host.Statuses.size();

    EXPECT_FALSE(command.Run(b));
    const std::string last = b.host.LastStatus();
    EXPECT_EQ(last.rfind("Cannot ", 0), 0u) << last;
    EXPECT_NE(last.find("press Init NN"), std::string::npos) << last;
    // The set-up's own refusal is named when it was one.
    if (setupText.rfind("Cannot ", 0) == 0) {
        EXPECT_NE(last.find(setupText), std::string::npos) << last;
    }
    // Exactly one more: a refusal that passes through several calls on its way out is counted
    // once.
    EXPECT_EQ(b.wb->RefusalCount, refusals + 1);
    for (std::size_t i = before; i < b.host.Statuses.size(); ++i)
        EXPECT_EQ(b.host.Statuses[i].find(command.Figure), std::string::npos) << b.host.Statuses[i];
    EXPECT_EQ(b.wb->TestedCount, 0);
    EXPECT_EQ(b.wb->Tree.TreeUpdating, 0);
    // The node for matches exists even when nothing was recognised, but a refused command must
    // leave it empty, so that no match is shown for it.
    ASSERT_NE(b.wb->Tree.MatchNode, nullptr);
    EXPECT_FALSE(b.wb->Tree.MatchNode->HasChildren());
}

INSTANTIATE_TEST_SUITE_P(SetupsTimesCommands, RefusalTable,
                         ::testing::Combine(::testing::ValuesIn(Setups), ::testing::ValuesIn(Commands)),
                         [](const ::testing::TestParamInfo<std::tuple<SetupCase, CommandCase>>& info) {
                             return std::string(std::get<0>(info.param).Name) + "_" + std::get<1>(info.param).Name;
                         });

TEST(Refusal, MetricNetworkNeverInitialisedGivesNoDistances) {
    RefusalBench b;
    Workbench& wb = *b.wb;
    wb.Ctl.NNMethod = MethodNpcaMetric;
    wb.Ctl.Metric = MetricNNOnly;
    b.Choose(0);
    ASSERT_TRUE(wb.InitNNClick());
    ASSERT_TRUE(wb.LearnAllClick());
    wb.Tree.Select(wb.Tree.TestNode);
    // NPCA is initialised, trained and still the network chosen in the list. The refusal names
    // NNMetric all the same, because recognition checks the networks the method uses and not only
    // the current one.
    EXPECT_FALSE(wb.RecognizeAllButtonClick());
    EXPECT_EQ(b.host.LastStatus(), "Cannot recognize with NNMetric: it is not initialized; press Init NN");
    // Asked directly, it gives no distance rather than initialising itself mid-run.
    EXPECT_EQ(wb.MetricDistance(0, 0, 1, 0), 0.0f);
    EXPECT_FALSE(wb.NNMetric.Ready);
}

TEST(Refusal, UnlearnableMetricNetworkLeavesItsTextAndRmseOverNoImageIsNA) {
    RefusalBench b;
    Workbench& wb = *b.wb;
    wb.Ctl.NNMethod = MethodNpcaMetric;
    wb.Ctl.Metric = MetricNNOnly;
    b.Choose(0);
    ASSERT_TRUE(wb.InitNNClick());
    // "custom" on records without marks: no training image, no class authorized.
    for (int c = 0; c < wb.FaceDB.ClassCount; ++c) {
        // The marks are cleared by hand before item 7 is split, since "custom" works from the
        // marks in the records instead of computing them.
        wb.FaceDB.Classes[c].Authorized = 0;
        for (int i = 0; i < wb.FaceDB.Classes[c].SampleCount; ++i) wb.FaceDB.Classes[c].Samples[i].Training = 0;
    }
    wb.Ctl.TrainingPercent = 7;
    wb.SplitTrainingTest();
    b.Choose(2);
    ASSERT_TRUE(wb.InitNNClick());
    EXPECT_FALSE(wb.LearnAllClick());
    EXPECT_EQ(b.host.LastStatus(), "Cannot learn NNMetric: no class is authorized");
    EXPECT_EQ(wb.LastRefusal, "Cannot learn NNMetric: no class is authorized");
    // The window title is back to its plain text although learning was refused.
    EXPECT_EQ(b.host.Titles.back(), "Zarvik");
    // The metric network is initialised, so the command runs and returns true even though learning
    // was refused. With no training image there is nothing to average, and "n/a" stands where a
    // division by zero would otherwise give a figure.
    EXPECT_TRUE(wb.rmseSBClick());
    EXPECT_EQ(b.host.LastStatus().rfind("rmse(training) =     n/a, rmse(test) = ", 0), 0u) << b.host.LastStatus();
}

TEST(Refusal, NeverInitialisedNetworkIsNotLearnt) {
    RefusalBench b;
    b.Choose(2);   // the metric network was never initialised
    // The method is still MLP from start-up: Learn All works on the network chosen in NNList, so
    // the one refused is NNMetric.
    EXPECT_FALSE(b.wb->LearnAllClick());
    EXPECT_EQ(b.host.LastStatus(), "Cannot learn with NNMetric: it is not initialized; press Init NN");
}

}  // namespace

namespace {

// ---- Edits show the value in effect ----

struct EditCase {
    const char* Name;
    // A pointer to member lets one test body serve all the edits; it is applied to the bench's
    // Controls with ctl.*Field.
    std::string Controls::*Field;
    const char* Shown;   // after start-up, with the classifier current
};

class EditLeftTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditLeftTest, TextWithoutANumberShowsTheValueInEffect) {
    Bench b;
    Controls& ctl = b.wb->Ctl;
    // A reference into the panel, so the text that ShowValuesInEffect writes is visible here
    // without reading the field again.
    std::string& text = ctl.*GetParam().Field;
    text = "abc";
    b.wb->ShowValuesInEffect();
    EXPECT_EQ(text, GetParam().Shown);
    text = "7x";   // a leading number is read as it stands, so the text stays
    b.wb->ShowValuesInEffect();
    EXPECT_EQ(text, "7x");
}

// For most rows Shown is the start-up value, but NPCANeurons shows 10: its unreadable text takes
// effect as the fallback, so the 20 of start-up is no longer the value in effect.
INSTANTIATE_TEST_SUITE_P(Edits, EditLeftTest,
                         ::testing::Values(EditCase{"WeightRange", &Controls::WeightRange, "0.01"},
                                           EditCase{"SpeedFrom", &Controls::SpeedFrom, "1"},
                                           EditCase{"LayersCount", &Controls::LayersCount, "2"},
                                           EditCase{"Layer2Size", &Controls::Layer2Size, "30"},
                                           EditCase{"NPCANeurons", &Controls::NPCANeurons, "10"},
                                           EditCase{"InputScale", &Controls::InputScale, "1280"},
                                           EditCase{"L0Edit", &Controls::L0Edit, "0.07"},
                                           EditCase{"RejectRate", &Controls::NNRejectRateEdit, "1"},
                                           EditCase{"BlockEdit", &Controls::BlockEdit, "8"},
                                           EditCase{"EndEdit", &Controls::EndEdit, "8"},
                                           EditCase{"LearnLoops", &Controls::LearnLoops, "100"}),
                         [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.Name); });

}  // namespace
