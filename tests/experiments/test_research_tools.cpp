// Acceptance curves, result tables and saved networks: the research tools built on the records
// of a recognition run and on the networks' weights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "../nn/nn_test_db.h"
#include "case_names.h"
#include "experiments/acceptance.h"
#include "experiments/learning_curve.h"
#include "experiments/methods.h"
#include "experiments/metrics.h"
#include "experiments/network_file.h"
#include "experiments/result_table.h"
#include "facedb/output_file.h"
#include "facedb/random.h"
#include "nn/mlp1.h"
#include "test_support.h"

namespace {

// Rejected and Sample keep their defaults, so a test that needs a rejected record sets the flag
// itself, as ResultTable does. MaxResponse is derived from the uncertainty, which is why an
// uncertainty of 0.25 shows up as 0.75 in the expected table.
RecognitionRecord Classified(int c, int winner, float uncertainty, bool authorized) {
    RecognitionRecord r;
    r.Class = c;
    r.Winner = winner;
    r.Uncertainty = uncertainty;
    r.MaxResponse = 1.0f - uncertainty;
    r.Classifier = true;
    r.Authorized = authorized;
    return r;
}

// Six own images (two wrong), three aliens, with uncertainties spread over [0, 1].
RecognitionRecords MixedRun() {
    // The two wrong ones are the 0.60 image of class 0 and the 0.30 image of class 2. The value
    // 0.05 appears twice on purpose of the count: nine images give eight distinct uncertainties,
    // and the curve test below depends on that number.
    return {Classified(0, 0, 0.05f, true), Classified(0, 1, 0.60f, true), Classified(1, 1, 0.10f, true),
            Classified(1, 1, 0.40f, true), Classified(2, 0, 0.30f, true), Classified(2, 2, 0.05f, true),
            Classified(3, 0, 0.20f, false), Classified(3, 2, 0.70f, false), Classified(4, 1, 0.90f, false)};
}

// The counters a run at `threshold` would show, counted as a recognition run counts them.
struct Counters {
    int Misclassified = 0, AuthorizedRejected = 0, UnauthorizedAccepted = 0;
};
// An independent count to hold the curve against. For MixedRun at the point whose threshold is
// 0.30, one wrong own image (0.30) and one alien (0.20) get through and two own images (0.60 and
// 0.40) are rejected, so the point must show 2 false accepts and 2 false rejects.
Counters CountAt(const RecognitionRecords& records, float threshold) {
    Counters n;
    for (const RecognitionRecord& r : records) {
        // The comparison is strict, so an image whose uncertainty equals the threshold is
        // accepted; that lets a curve use the uncertainties themselves as thresholds. A NaN
        // compares false and is therefore not rejected at any threshold.
        const bool rejected = r.Uncertainty > threshold;
        // A wrong winner counts as misclassified only while it is accepted. Once rejected, the
        // same image moves to AuthorizedRejected, so no image is counted twice.
        if (r.Authorized && r.Winner != r.Class && !rejected) ++n.Misclassified;
        if (r.Authorized && rejected) ++n.AuthorizedRejected;
        if (!r.Authorized && !rejected) ++n.UnauthorizedAccepted;
    }
    return n;
}

TEST(AcceptanceCurve, EveryPointEqualsTheCountersOfARunAtItsThreshold) {
    const RecognitionRecords records = MixedRun();
    const AcceptanceCurve curve = ComputeAcceptanceCurve(records);
    ASSERT_EQ(curve.Tested, 9);
    ASSERT_EQ(curve.AuthorizedTested, 6);
    // -1 and the eight distinct uncertainties.
    ASSERT_EQ(curve.Points.size(), 9u);
    // Each point is checked three ways: against CountAt, against its own rates, and against
    // AcceptanceAt called with the same threshold.
    for (const AcceptancePoint& p : curve.Points) {
        const Counters n = CountAt(records, p.Threshold);
        EXPECT_EQ(p.FalseAccepts, n.Misclassified + n.UnauthorizedAccepted) << p.Threshold;
        EXPECT_EQ(p.FalseRejects, n.AuthorizedRejected) << p.Threshold;
        // The two rates have different denominators. Any of the nine images can be falsely
        // accepted, an own one by a wrong winner or an alien by getting in, while only the six own
        // images can be falsely rejected.
        EXPECT_DOUBLE_EQ(p.FalseAcceptRate, p.FalseAccepts / 9.0);
        EXPECT_DOUBLE_EQ(p.FalseRejectRate, p.FalseRejects / 6.0);
        const AcceptancePoint at = AcceptanceAt(records, p.Threshold);
        EXPECT_EQ(at.FalseAccepts, p.FalseAccepts);
        EXPECT_EQ(at.FalseRejects, p.FalseRejects);
    }
    // The first threshold, -1, lies below all uncertainties of this run, so nothing is accepted
    // and all six own images are rejected.
    EXPECT_EQ(curve.Points.front().FalseAccepts, 0);
    EXPECT_EQ(curve.Points.front().FalseRejects, 6);
    // The last threshold is the largest uncertainty, 0.90, where everything is accepted: the two
    // wrong own images and the three aliens.
    EXPECT_EQ(curve.Points.back().FalseAccepts, 2 + 3);
    EXPECT_EQ(curve.Points.back().FalseRejects, 0);
}

TEST(AcceptanceCurve, EqualErrorRateLiesWhereTheRatesMeet) {
    // Two own images and two aliens. At 0.1: FAR 0, FRR 1/2; at 0.3 one alien is accepted too:
    // FAR 1/4, FRR 1/2; at 0.5: FAR 1/4, FRR 0 (as close, but a higher threshold).
    const RecognitionRecords records = {Classified(0, 0, 0.1f, true), Classified(1, 1, 0.5f, true),
                                        Classified(2, 0, 0.3f, false), Classified(3, 0, 0.9f, false)};
    const AcceptanceCurve curve = ComputeAcceptanceCurve(records);
    ASSERT_TRUE(curve.HasEer);
    // The gap between the rates is 1/4 both at 0.3 and at 0.5, and the tie must go to the lower
    // threshold.
    EXPECT_FLOAT_EQ(curve.EerThreshold, 0.3f);
    // The rate is the mean of the two at the chosen point: (1/4 + 1/2) / 2 = 0.375. Choosing 0.5
    // instead would give (1/4 + 0) / 2 = 0.125.
    EXPECT_DOUBLE_EQ(curve.Eer, 0.375);
}

// What serves as the suffix of the test's name and as its printed form, so it has to be unique and
// made of letters, digits and underscores, as GoogleTest demands of parameter names.
struct NonFiniteRun {
    const char* What;
    RecognitionRecords Records;
};

// GoogleTest finds this overload by argument lookup and prints the run's name in its messages
// instead of a dump of the object's bytes.
void PrintTo(const NonFiniteRun& r, std::ostream* os) { *os << r.What; }

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// The runs put the awkward values where sorting or comparing could go astray: one NaN among
// numbers, nothing but NaN, NaN of either sign at both ends of the list, and both infinities
// together with a NaN. Each run holds at least one own image and one alien, which the equal error
// rate expected below needs.
const NonFiniteRun NonFiniteRuns[] = {
    {"one_nan", {Classified(0, 0, 0.1f, true), Classified(1, 1, NaN, true), Classified(2, 0, 0.3f, false)}},
    {"all_nan", {Classified(0, 0, NaN, true), Classified(1, 0, NaN, true), Classified(2, 0, NaN, false)}},
    {"nan_first_and_last",
     {Classified(0, 1, NaN, true), Classified(0, 0, 0.2f, true), Classified(1, 1, 0.2f, true),
      Classified(2, 0, 0.5f, false), Classified(3, 3, -NaN, true)}},
    {"infinities", {Classified(0, 0, Inf, true), Classified(1, 1, Inf, true), Classified(2, 0, -Inf, false),
                    Classified(3, 3, 0.4f, true), Classified(4, 0, NaN, false)}},
};

class AcceptanceNonFinite : public ::testing::TestWithParam<NonFiniteRun> {};

// A network that computes NaN gives NaN uncertainties, which Decide never rejects. The curve
// still ends, holds at most one point per image plus one, and every point is what a run at its
// threshold would count.
TEST_P(AcceptanceNonFinite, CurveIsBoundedAndTrue) {
    const RecognitionRecords& records = GetParam().Records;
    const AcceptanceCurve curve = ComputeAcceptanceCurve(records);
    ASSERT_LE(curve.Points.size(), records.size() + 1);
    // This has to stop the test rather than just record a failure, because back() on an empty
    // vector further down is undefined.
    ASSERT_FALSE(curve.Points.empty());
    for (std::size_t i = 0; i < curve.Points.size(); ++i) {
        const AcceptancePoint& p = curve.Points[i];
        if (i > 0) {
            // Strictly rising thresholds rule out duplicates. They also rule out a NaN threshold
            // beside another point, since any comparison with NaN is false and the check would
            // fail.
            EXPECT_LT(curve.Points[i - 1].Threshold, p.Threshold);
        }
        const Counters n = CountAt(records, p.Threshold);
        EXPECT_EQ(p.FalseAccepts, n.Misclassified + n.UnauthorizedAccepted) << p.Threshold;
        EXPECT_EQ(p.FalseRejects, n.AuthorizedRejected) << p.Threshold;
    }
    // The last point accepts every image.
    EXPECT_EQ(curve.Points.back().FalseRejects, 0);
    EXPECT_TRUE(curve.HasEer);
    EXPECT_TRUE(std::isfinite(curve.Eer));
}

INSTANTIATE_TEST_SUITE_P(Runs, AcceptanceNonFinite, ::testing::ValuesIn(NonFiniteRuns),
                         [](const auto& info) { return std::string(info.param.What); });

// A record made by a metric carries a Distance and leaves Classifier unset, so there is no
// uncertainty to sweep a threshold over. The result is an empty curve, and a caller must look at
// HasEer or Points before using either.
TEST(AcceptanceCurve, MetricRecordsGiveNoCurve) {
    RecognitionRecord r;
    r.Class = 1;
    r.Winner = 1;
    r.Distance = 0.5f;
    const AcceptanceCurve curve = ComputeAcceptanceCurve({r});
    EXPECT_TRUE(curve.Points.empty());
    EXPECT_FALSE(curve.HasEer);
}

// Three records cover the three kinds of row: an accepted classifier result, a rejected one, and a
// metric result. Classifier rows leave the distance column empty; the metric row leaves
// max_response and uncertainty empty.
TEST(ResultTable, RowsAndConfusionMatrix) {
    NnTestDb db(3, 2, 4, 1);
    RecognitionRecords records = {Classified(0, 0, 0.25f, true), Classified(1, 2, 0.5f, true)};
    records[1].Rejected = true;
    RecognitionRecord metric;
    metric.Class = 2;
    // Class and sample indices count from 0 while the names in the table come from the database,
    // so class 2, sample 1 is written as s3, 2.pgm.
    metric.Sample = 1;
    metric.Winner = 2;
    metric.Distance = 0.75f;
    metric.Authorized = true;
    records.push_back(metric);

    const std::string csv = ResultTableCsv(records, db.Db);
    EXPECT_EQ(csv,
              "class,sample,winner,max_response,uncertainty,rejected,correct,authorized,distance\n"
              "s1,1.pgm,s1,0.75,0.25,0,1,1,\n"
              "s2,1.pgm,s3,0.5,0.5,1,0,1,\n"
              "s3,2.pgm,s3,,,0,1,1,0.75\n");

    const ConfusionMatrix m = ComputeConfusion(records, 3);
    EXPECT_EQ(m.Counts[0][0], 1);
    EXPECT_EQ(m.Counts[1][2], 0);   // rejected: counted apart
    // The rejected image of class 1 is charged to its true class, not to its winner 2. Each row
    // together with its rejected column thus adds up to the number of images tested of that class,
    // here 1.
    EXPECT_EQ(m.Rejected[1], 1);
    EXPECT_EQ(m.Counts[2][2], 1);
    EXPECT_EQ(m.Largest(), 1);
    EXPECT_EQ(ConfusionCsv(m, db.Db),
              "class,s1,s2,s3,rejected\n"
              "s1,1,0,0,0\n"
              "s2,0,0,0,1\n"
              "s3,0,0,1,0\n");
}

TEST(ResultFiles, UnwritablePlaceLeavesNothing) {
    zarvik_test::TempDir dir("zarvik-results");
    std::string error;
    // The parent directory does not exist, so the write has to fail; it must not create the
    // directory to succeed.
    const std::string path = (dir / "missing" / "results.csv").string();
    EXPECT_FALSE(WriteTextFileAtomically(path, "x\n", &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    const std::string ok = (dir / "results.csv").string();
    ASSERT_TRUE(WriteTextFileAtomically(ok, "a,b\n", &error)) << error;
    EXPECT_EQ(zarvik_test::ReadWholeFile(ok), "a,b\n");
    // No temporary is left beside it, whatever its name.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        names.push_back(entry.path().filename().string());
    // Comparing the whole listing covers two things at once: no temporary file stays behind from
    // either write, and the failed one did not create "missing".
    EXPECT_EQ(names, std::vector<std::string>{"results.csv"});
}

// A trained 2-layer classifier on the tiny database, and its file.
struct SavedClassifier {
    // Db must be declared before Net, because Net.Inputs points into it: members are built in this
    // order and destroyed in reverse. The pointer refers to this very object, so a copy of a
    // SavedClassifier would still point at the original's Db.
    NnTestDb Db{4, 3, 12, 2};
    CMLP1 Net;
    NetworkFile File;
    // Inputs, LayerCount and the pending hidden size are set before Init, and Learn follows it.
    // LayerCount includes the input layer, so 3 means 12 inputs, 5 hidden neurons and 4 outputs,
    // with the outputs found at Outputs[2].
    SavedClassifier() {
        Net.Inputs = &Db.Inputs;
        Net.LayerCount = 3;
        Net.PendingSizes[1] = 5;
        Net.Init();
        Net.Learn(3);
        File.Context.MethodIndex = 2;
        // Width times height has to match the database's input length: 3 x 4 = 12.
        File.Context.Width = 3;
        File.Context.Height = 4;
        File.Context.ClassCount = 4;
        // Taken after Learn, so that the saved weights are the trained ones.
        File.Networks.push_back(SavedNetwork::From(Net, RoleClassifier, 0));
    }
};

TEST(NetworkFile, RoundTripRecognisesBitForBit) {
    SavedClassifier saved;
    zarvik_test::TempDir dir("zarvik-netfile");
    const std::string path = (dir / "net.zvn").string();
    std::string error;
    ASSERT_TRUE(SaveNetworkFile(path, saved.File, &error)) << error;

    NetworkFile loaded;
    ASSERT_TRUE(ReadNetworkFile(path, loaded, &error)) << error;
    EXPECT_EQ(NetworkFileMismatch(loaded.Context, saved.File.Context), "");
    ASSERT_EQ(loaded.Networks.size(), 1u);
    // The second network is given only its inputs. Layer count, sizes and weights all have to come
    // out of the file through Into, and Ready shows that they did.
    CMLP1 again;
    again.Inputs = &saved.Db.Inputs;
    loaded.Networks[0].Into(again);
    ASSERT_TRUE(again.Ready);
    EXPECT_EQ(AllWeights(again), AllWeights(saved.Net));
    for (int c = 0; c < 4; ++c)
        for (int s = 0; s < 3; ++s) {
            saved.Net.SetInput(c, s);
            saved.Net.Forward();
            again.SetInput(c, s);
            again.Forward();
            // The output bits are compared, not just the values: == would let 0.0 and -0.0 pass as
            // equal.
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ(std::memcmp(&again.Outputs[2][j], &saved.Net.Outputs[2][j], sizeof(float)), 0);
        }
}

TEST(NetworkFile, DamagedFilesAreRefusedWithTheirReason) {
    SavedClassifier saved;
    const std::vector<std::uint8_t> good = EncodeNetworkFile(saved.File);
    std::string error;
    NetworkFile out;
    // Every truncation is refused, never read past the end.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_FALSE(DecodeNetworkFile(cut, out, &error)) << n;
    }
    struct Case {
        std::vector<std::uint8_t> Bytes;
        const char* Says;
    };
    std::vector<Case> cases;
    cases.push_back({std::vector<std::uint8_t>(good.size(), 0x41), "not a Zarvik network file"});
    std::vector<std::uint8_t> newer = good;
    // The version follows the 8 bytes of magic with its low byte first, so writing 2 at offset 8
    // makes it read as version 2.
    newer[8] = 2;
    cases.push_back({newer, "version 2 is newer than this program's 1"});
    std::vector<std::uint8_t> flipped = good;
    // One bit changes close to the end, far behind the header, so the header still reads well and
    // the refusal expected is the checksum's.
    flipped[good.size() - 9] ^= 0x10;
    cases.push_back({flipped, "checksum"});
    std::vector<std::uint8_t> longer = good;
    // A trailing byte must lead to a refusal as well, not be ignored as padding.
    longer.push_back(0);
    cases.push_back({longer, ""});
    // A huge layer size in the header is refused before anything is allocated.
    std::vector<std::uint8_t> huge = good;
    // magic, version, method and metric, the input (6 numbers and a byte), the geometry, the
    // network count, the role and the layer count.
    const std::size_t firstSize = 8 + 4 + 8 + (6 * 4 + 1) + 5 * 4 + 4 + 4 + 4;
    // Filling the two low bytes turns the input layer's 12 into 65535. The stored checksum is left
    // as it was, yet the complaint expected is about the neurons.
    huge[firstSize] = 0xFF;
    huge[firstSize + 1] = 0xFF;
    cases.push_back({huge, "neurons"});
    for (const Case& c : cases) {
        // Cleared so that a message left by an earlier refusal cannot satisfy the check for this
        // one.
        error.clear();
        EXPECT_FALSE(DecodeNetworkFile(c.Bytes, out, &error));
        EXPECT_NE(error.find(c.Says), std::string::npos) << error;
    }
    // The untouched bytes still decode into the same object after all those refusals, so it was
    // the damage that was refused.
    ASSERT_TRUE(DecodeNetworkFile(good, out, &error)) << error;

    // Random damage anywhere: refused or decoded, never a crash or an over-read (the
    // sanitizer build checks the latter).
    std::mt19937 gen(11);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> bytes = good;
        const int flips = 1 + static_cast<int>(gen() % 4);
        for (int i = 0; i < flips; ++i) bytes[gen() % bytes.size()] = static_cast<std::uint8_t>(gen());
        // About a third of the files are also cut, to anything from 0 bytes to one less than the
        // whole. The cut comes after the byte changes because an emptied vector would make
        // bytes.size() zero in the modulo above.
        if (gen() % 3 == 0) bytes.resize(gen() % bytes.size());
        DecodeNetworkFile(bytes, out, &error);
    }
}

// Set plants the number in a file, and Says is the part of the message that must name the place.
// The captureless lambdas in the table convert to this plain function pointer.
struct NonFiniteField {
    const char* What;
    void (*Set)(NetworkFile&, float);
    const char* Says;
};

// The positions follow from SavedClassifier's 12-5-4 network, counted from 0: the last weight
// belongs to output neuron 3 of 4 and comes from hidden neuron 4 of 5. Changing the sizes there
// changes these texts.
const NonFiniteField NonFiniteFields[] = {
    {"first_weight", [](NetworkFile& f, float v) { f.Networks[0].Weights.front() = v; },
     "MLP layer 1, neuron 0, input 0: weight "},
    {"last_weight", [](NetworkFile& f, float v) { f.Networks[0].Weights.back() = v; },
     "MLP layer 2, neuron 3, input 4: weight "},
    {"step", [](NetworkFile& f, float v) { f.Networks[0].Step = v; }, "MLP step "},
    {"init_width", [](NetworkFile& f, float v) { f.Networks[0].InitWidth = v; }, "MLP init width "},
    {"input_scale", [](NetworkFile& f, float v) { f.Context.Input.InputScaleValue = v; }, "the input scale "},
};

void PrintTo(const NonFiniteField& f, std::ostream* os) { *os << f.What; }

class NetworkFileNonFinite : public ::testing::TestWithParam<std::tuple<NonFiniteField, float>> {};

// A file whose checksum is right but which holds a NaN or an infinity is refused by name: such
// a network makes every output it reaches NaN.
TEST_P(NetworkFileNonFinite, IsRefusedNamingTheNumber) {
    const auto& [field, value] = GetParam();
    SavedClassifier saved;
    // The number is planted in a copy before encoding, so the checksum is computed over the bad
    // value and is right; the refusal has to come from looking at the number itself.
    NetworkFile bad = saved.File;
    field.Set(bad, value);
    // Starts out as a valid file rather than an empty one, so that a decoder writing some fields
    // before it refuses would be noticed.
    NetworkFile out = saved.File;
    std::string error;
    EXPECT_FALSE(DecodeNetworkFile(EncodeNetworkFile(bad), out, &error));
    EXPECT_NE(error.find(field.Says), std::string::npos) << error;
    EXPECT_NE(error.find("is not a finite number"), std::string::npos) << error;
    // Nothing of the refused file reached the caller's.
    EXPECT_EQ(EncodeNetworkFile(out), EncodeNetworkFile(saved.File));
}

// Five fields by three values make fifteen tests.
INSTANTIATE_TEST_SUITE_P(Fields, NetworkFileNonFinite,
                         ::testing::Combine(::testing::ValuesIn(NonFiniteFields), ::testing::Values(NaN, Inf, -Inf)),
                         [](const auto& info) {
                             const float v = std::get<1>(info.param);
                             // isnan has to be asked first. NaN > 0 is false, so a NaN would
                             // otherwise be named "_minus_inf" and clash with the real one, and
                             // GoogleTest requires unique names.
                             return std::string(std::get<0>(info.param).What) +
                                    (std::isnan(v) ? "_nan" : v > 0 ? "_inf" : "_minus_inf");
                         });

TEST(NetworkFile, MismatchNamesWhatDiffers) {
    NetworkFileContext a;
    a.MethodIndex = 2;
    a.Width = 23;
    a.Height = 28;
    a.ClassCount = 40;
    struct Case {
        void (*Change)(NetworkFileContext&);
        const char* Says;
    };
    // Each change touches one setting in a copy of the same context, so the message can only be
    // about that setting.
    const Case cases[] = {
        {[](NetworkFileContext& c) { c.MethodIndex = 1; }, "method \"MLP\" in the file, \"NPCA + MLP\" loaded"},
        {[](NetworkFileContext& c) { c.Input.InputType = InputCosinePart; },
         "input type \"raw image vector\" in the file, \"cosine part\" loaded"},
        {[](NetworkFileContext& c) { c.Width = 92; }, "image size 23 x 28 in the file, 92 x 28 loaded"},
        {[](NetworkFileContext& c) { c.ClassCount = 39; }, "class count 40 in the file, 39 loaded"},
        {[](NetworkFileContext& c) { c.Input.InputScaleValue = 640.0f; }, "Input Scale 1280 in the file, 640"},
    };
    for (const Case& c : cases) {
        NetworkFileContext b = a;
        c.Change(b);
        // The first argument is the file's context and the second the loaded one; swapped, the two
        // values in each message would trade places. Position 0 means that the message begins with
        // the expected text.
        EXPECT_EQ(NetworkFileMismatch(a, b).find(c.Says), 0u) << NetworkFileMismatch(a, b);
    }
    NetworkFileContext sameForRaw = a;
    sameForRaw.Input.BlockSize = 16;   // not used by raw input
    EXPECT_EQ(NetworkFileMismatch(a, sameForRaw), "");
}

// A file loads wherever the settings its input type and method do not read differ.
struct ReadCase {
    const char* Name;
    int Method, Type;
    void (*Change)(NetworkFileContext&);
    const char* Says;   // "" when the file still fits
};

class NetworkFileReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(NetworkFileReads, ComparesWhatTheTypeAndMethodRead) {
    NetworkFileContext saved;
    saved.MethodIndex = GetParam().Method;
    saved.MetricIndex = MetricEuclidian;
    saved.Input.InputType = GetParam().Type;
    saved.Width = 23;
    saved.Height = 28;
    saved.ClassCount = 40;
    // Copied after all fields are set, so that Change makes the only difference between the two.
    NetworkFileContext loaded = saved;
    GetParam().Change(loaded);
    const std::string says = NetworkFileMismatch(saved, loaded);
    // The empty text needs a branch of its own: every string starts with an empty prefix, so the
    // rfind check would accept any message.
    if (GetParam().Says[0] == '\0')
        EXPECT_EQ(says, "");
    else
        EXPECT_EQ(says.rfind(GetParam().Says, 0), 0u) << says;
}

// These helpers move one setting each away from what the expected messages quote for the file:
// band end 8, block size 8, "Scale" clear, Input Scale 1280, metric Euclidian. Apart from the
// metric, those are the defaults of NetworkFileContext, so a new default means new texts in the
// table.
void OtherBand(NetworkFileContext& c) { c.Input.BandEnd = 6; }
void OtherBlock(NetworkFileContext& c) { c.Input.BlockSize = 4; }
void ScaleTicked(NetworkFileContext& c) { c.Input.CtScale = true; }
void OtherInputScale(NetworkFileContext& c) { c.Input.InputScaleValue = 640.0f; }
void OtherPlainMetric(NetworkFileContext& c) { c.MetricIndex = MetricL0; }
void NetworkMetric(NetworkFileContext& c) { c.MetricIndex = MetricNNAbs; }

// Most changes appear twice, once where the setting is read and the file is refused, once where it
// is not and the file loads. The block size, for example, matters to InputCosineBlockPart but not
// to InputCosinePart. A metric counts only for MethodNpcaMetric, and there a change from one plain
// metric to another still fits, while a change to a network metric does not.
INSTANTIATE_TEST_SUITE_P(
    NetworkFile, NetworkFileReads,
    ::testing::Values(
        ReadCase{"CosinePartBand", MethodMlp, InputCosinePart, OtherBand, "band 0..8 in the file, 0..6 loaded"},
        ReadCase{"CosinePartScale", MethodMlp, InputCosinePart, ScaleTicked, "\"Scale\" clear in the file, ticked"},
        ReadCase{"CosineTransformBand", MethodMlp, InputCosineTransform, OtherBand, ""},
        ReadCase{"NormalizedScale", MethodMlp, InputCosinePartNormalized, ScaleTicked, "\"Scale\" clear"},
        ReadCase{"BlockSize", MethodMlp, InputCosineBlockPart, OtherBlock, "block size 8 in the file, 4 loaded"},
        ReadCase{"CosinePartBlock", MethodMlp, InputCosinePart, OtherBlock, ""},
        ReadCase{"PhaseScale", MethodMlp, InputFourierPhase, ScaleTicked, ""},
        ReadCase{"PhaseInputScale", MethodMlp, InputFourierPhase, OtherInputScale, ""},
        ReadCase{"RawInputScale", MethodMlp, InputRawImage, OtherInputScale, "Input Scale 1280 in the file, 640"},
        ReadCase{"PlainMetrics", MethodNpcaMetric, InputRawImage, OtherPlainMetric, ""},
        ReadCase{"MetricNetwork", MethodNpcaMetric, InputRawImage, NetworkMetric,
                 "metric \"Euclidian\" in the file, \"NN + abs\" loaded"},
        ReadCase{"MetricOfAClassifier", MethodNpcaMlp, InputRawImage, NetworkMetric, ""}),
    zarvik_test::ByName{});

// What the two runs are compared by. NextDraw is the number the generator yields after learning,
// so it differs if recording consumed random numbers even when the weights agree.
struct CurveRun {
    std::vector<float> Weights;
    int NextDraw = 0;
    LearningCurve Curve;
};

// Learns 7 loops from seed 5, with or without a curve every 3 loops.
CurveRun LearnSeven(bool record) {
    NnTestDb db(4, 3, 12, 2);
    CMLP1 net;
    net.Inputs = &db.Inputs;
    net.LayerCount = 3;
    net.PendingSizes[1] = 6;
    // Seeded after the database is built and right before Init, so both runs start their weights
    // from the same generator state.
    SeedRandom(5);
    net.Init();
    int hookCalls = 0;
    // Set before learning, so the recording run has to leave this hook working while it takes its
    // own points.
    net.TrainingProgressHook = [&hookCalls](int, int) { ++hookCalls; };
    CurveRun run;
    if (record)
        LearnRecordingCurve(net, 7, 3, run.Curve);
    else
        net.Learn(7);
    EXPECT_EQ(hookCalls, 7);   // the network's own hook still runs every loop
    run.Weights = AllWeights(net);
    run.NextDraw = Random15();
    return run;
}

TEST(LearningCurve, RecordingChangesNoWeightAndNoDraw) {
    const CurveRun plain = LearnSeven(false);
    const CurveRun recorded = LearnSeven(true);
    // The sizes must match before memcmp, which reads as many bytes from the second vector as the
    // first one holds.
    ASSERT_EQ(plain.Weights.size(), recorded.Weights.size());
    EXPECT_EQ(std::memcmp(plain.Weights.data(), recorded.Weights.data(), plain.Weights.size() * sizeof(float)), 0);
    EXPECT_EQ(plain.NextDraw, recorded.NextDraw);

    std::vector<int> loops;
    for (const CurvePoint& p : recorded.Curve.Points) loops.push_back(p.Loop);
    // Loop 0 is the state before any learning, 3 and 6 are the regular steps, and 7 is added as
    // the last loop although it is no multiple of 3.
    EXPECT_EQ(loops, (std::vector<int>{0, 3, 6, 7}));
    EXPECT_GT(recorded.Curve.Points.front().RmseTraining, recorded.Curve.Points.back().RmseTraining);
    const std::string csv = LearningCurveCsv(recorded.Curve);
    // Only the header and the start of the loop 0 row are fixed here; the error values themselves
    // are left open.
    EXPECT_EQ(csv.rfind("loop,rmse_training,rmse_test\n0,", 0), 0u) << csv;
}

TEST(LearningCurve, AboutFiftyPointsByDefault) {
    EXPECT_EQ(DefaultCurveEvery(10), 1);
    EXPECT_EQ(DefaultCurveEvery(100), 2);
    EXPECT_EQ(DefaultCurveEvery(1000), 20);
    // The step is the loop count divided by 50, rounded up, and so at least 1: 10 / 50 gives 1,
    // and 1001 / 50 = 20.02 gives 21. With 21 the curve holds 47 regular points up to loop 987,
    // plus loop 0 and loop 1001, 49 in all.
    EXPECT_EQ(DefaultCurveEvery(1001), 21);
}

}  // namespace
