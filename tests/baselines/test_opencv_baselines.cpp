// The classical baselines through OpenCV's face module: on ORL the workbench's run equals
// OpenCV called directly on the same training and test pictures (its predictions, its
// distances, its errors, its rejections at a threshold), and the engine refuses what OpenCV's
// recognisers cannot take with texts that name it.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/face.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "baselines/opencv_baselines.h"
#include "case_names.h"
#include "facedb/memory_budget.h"
#include "experiments/methods.h"
#include "fake_baseline_engine.h"
#include "test_support.h"
#include "workbench/experiment_run.h"
#include "workbench/workbench.h"

namespace {

// Takes only types with a Name, so other parameters keep gtest's own printing. It stands in the
// same namespace as the case structs because gtest finds it by argument-dependent lookup.
template <class Case>
    requires requires(const Case& c) { c.Name; }
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.Name;
}

// The reference recogniser: 0 components keep all there are, LBPH gets radius 1, 8 neighbours and
// an 8 x 8 grid, and the largest double as threshold rejects nothing. A method that is neither
// Eigenfaces nor Fisherfaces gets LBPH.
cv::Ptr<cv::face::FaceRecognizer> Recognizer(int method, double threshold = std::numeric_limits<double>::max()) {
    switch (method) {
        case MethodEigenfaces: return cv::face::EigenFaceRecognizer::create(0, threshold);
        case MethodFisherfaces: return cv::face::FisherFaceRecognizer::create(0, threshold);
        default: return cv::face::LBPHFaceRecognizer::create(1, 8, 8, 8, threshold);
    }
}

// A binary PGM file's raster, read here rather than by the workbench's loader.
cv::Mat ReadPgm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Exactly one whitespace byte separates the header from the raster. Left unread, it would
    // become the first pixel and shift all the others by one.
    in.get();
    cv::Mat picture(height, width, CV_8UC1);
    // A newly allocated Mat has no gaps between its rows, so one read fills the whole picture.
    in.read(reinterpret_cast<char*>(picture.data), static_cast<std::streamsize>(width) * height);
    // The stream is tested after the read, so a file shorter than width x height fails here as
    // well.
    EXPECT_TRUE(magic == "P5" && maxval == 255 && in) << path;
    return picture;
}

// What a run on ORL left: the split, the pictures and the records of the test images.
struct OrlRun {
    // Labels[i] belongs to Training[i]; Tested, TestedLabels and Records share one index, which
    // the tests rely on when they compare record k with the prediction for picture k.
    std::vector<cv::Mat> Training, Tested;
    std::vector<int> Labels, TestedLabels;
    RecognitionRecords Records;
    int Errors = 0;
};

// Runs the experiment as the command line does (seed 1, the default split); the pictures fed
// to OpenCV directly are the workbench's reduced pixels, or with fromFiles the files' own.
OrlRun RunOnOrl(int method, const char* scale, bool fromFiles, const SettingValues& more = {}) {
    RegisterOpenCvBaselines();
    SettingValues values = {{"db", zarvik_test::OrlDir()}, {"method", MethodOf(method).Text}, {"scale", scale}};
    values.insert(more.begin(), more.end());
    OrlRun run;
    RunRequest request;
    // The workbench is at hand only inside this callback, so everything the tests need is copied
    // into run here, before RunExperiment returns.
    request.Inspect = [&](Workbench& wb) {
        const CFaceDB& db = wb.FaceDB;
        auto picture = [&](int c, int s) {
            if (fromFiles)
                return ReadPgm(zarvik_test::OrlDir() + "/" + db.Classes[c].Name + "/" + db.Classes[c].Samples[s].Name);
            // A Mat made over existing memory only points to it. The clone gives the picture its
            // own pixels, which stay valid once the workbench is gone.
            return cv::Mat(db.Height, db.Width, CV_8UC1, wb.RawImages.Vectors[c][s]).clone();
        };
        for (int c = 0; c < db.ClassCount; ++c)
            for (int s = 0; s < db.Classes[c].SampleCount; ++s)
                if (db.Classes[c].Samples[s].Training) {
                    // The label is the class index, the same numbering the records use, so
                    // OpenCV's predicted label can be compared with Winner directly.
                    run.Training.push_back(picture(c, s));
                    run.Labels.push_back(c);
                }
        run.Records = wb.Records;
        for (const RecognitionRecord& r : wb.Records) {
            // Going through the records rather than the database keeps the tested pictures in the
            // records' order.
            run.Tested.push_back(picture(r.Class, r.Sample));
            run.TestedLabels.push_back(r.Class);
        }
        const RecognitionCounts k = wb.Counts();
        // The three kinds of error make one figure, which is compared with the count of wrong
        // labels from OpenCV.
        run.Errors = k.Misclassified + k.AuthorizedRejected + k.UnauthorizedAccepted;
    };
    const ExperimentOutcome outcome = RunExperiment(ReadExperimentSettings(values), request);
    EXPECT_EQ(outcome.Status, RunStatus::Done) << outcome.Error;
    return run;
}

struct OrlCase {
    const char* Name;
    int Method;
    const char* Scale;
    // Goes with scale "1": at a smaller scale the workbench would train on reduced pixels and the
    // files' own would not be the same input.
    bool FromFiles;
    int Every;   // every how many test pictures OpenCV predicts again (LBPH's predictions are slow)
};

class BaselineOnOrl : public ::testing::TestWithParam<OrlCase> {};

TEST_P(BaselineOnOrl, EqualsOpenCvCalledDirectlyOnTheSameSplit) {
    ZARVIK_REQUIRE_ORL();
    const OrlCase& c = GetParam();
    const OrlRun run = RunOnOrl(c.Method, c.Scale, c.FromFiles);
    // ORL has 40 persons with 10 pictures each, and the default split puts half of the 400 on each
    // side.
    ASSERT_EQ(run.Training.size(), 200u);
    ASSERT_EQ(run.Records.size(), 200u);
    cv::Ptr<cv::face::FaceRecognizer> opencv = Recognizer(c.Method);
    opencv->train(run.Training, run.Labels);
    int errors = 0, compared = 0;
    for (std::size_t k = 0; k < run.Records.size(); ++k) {
        // With Every at 5 the indices 0, 5, ... 195 remain, 40 of the 200 pictures.
        if (c.Every > 1 && k % static_cast<std::size_t>(c.Every) != 0) continue;
        int label = -1;
        double distance = 0.0;
        opencv->predict(run.Tested[k], label, distance);
        EXPECT_EQ(run.Records[k].Winner, label) << k;
        // The record keeps a float and OpenCV returns a double, so the double is narrowed first;
        // after that the two must be equal, with no tolerance.
        EXPECT_EQ(run.Records[k].Distance, static_cast<float>(distance)) << k;
        EXPECT_FALSE(run.Records[k].Rejected);
        errors += label != run.TestedLabels[k] ? 1 : 0;
        ++compared;
    }
    // Every test picture predicted again: the run's error is OpenCV's.
    if (c.Every <= 1) {
        EXPECT_EQ(run.Errors, errors);
    }
    // Keeps the test from passing on too few comparisons: the thinnest case, every fifth picture,
    // still makes 40.
    EXPECT_GT(compared, 30);
}

INSTANTIATE_TEST_SUITE_P(Baselines, BaselineOnOrl,
                         ::testing::Values(OrlCase{"Eigenfaces", MethodEigenfaces, "1/4", false, 1},
                                           OrlCase{"Fisherfaces", MethodFisherfaces, "1/4", false, 1},
                                           OrlCase{"LBPH", MethodLbph, "1/4", false, 5},
                                           OrlCase{"FisherfacesOnTheFilesThemselves", MethodFisherfaces, "1", true, 1}),
                         zarvik_test::ByName());

TEST(BaselineOnOrl, RejectsWhereOpenCvsOwnThresholdRejects) {
    ZARVIK_REQUIRE_ORL();
    // About half of the nearest distances lie below this one.
    const OrlRun plain = RunOnOrl(MethodEigenfaces, "1/4", false);
    std::vector<float> distances;
    for (const RecognitionRecord& r : plain.Records) distances.push_back(r.Distance);
    // Puts at index 100 the value a full sort would put there, with 100 distances no greater
    // before it. The threshold therefore comes from the data and splits the 200 pictures near the
    // middle.
    std::nth_element(distances.begin(), distances.begin() + 100, distances.end());
    const double threshold = distances[100];
    const OrlRun run = RunOnOrl(MethodEigenfaces, "1/4", false, {{"baseline-threshold", std::to_string(threshold)}});
    // The setting travels as text with six decimals, so OpenCV's threshold takes the same way: a
    // distance of 1234.5677490234375 becomes 1234.567749 on both sides. With the unrounded value
    // here, a picture right at the threshold could be judged differently.
    cv::Ptr<cv::face::FaceRecognizer> opencv = Recognizer(MethodEigenfaces, std::stod(std::to_string(threshold)));
    opencv->train(run.Training, run.Labels);
    int rejected = 0;
    for (std::size_t k = 0; k < run.Records.size(); ++k) {
        const int label = opencv->predict(run.Tested[k]);
        // OpenCV answers -1 when no training picture is nearer than the threshold.
        EXPECT_EQ(run.Records[k].Rejected, label == -1) << k;
        rejected += label == -1 ? 1 : 0;
    }
    // About 100 rejections are expected. The bounds make sure that both outcomes really occurred,
    // since a run rejecting all or none would prove little.
    EXPECT_GT(rejected, 50);
    EXPECT_LT(rejected, 150);
}

// Three persons of three random 16 x 16 pictures each.
struct SmallPictures {
    // Owns the bytes that Pictures.Pixels points into, so this object has to live as long as its
    // Pictures are used.
    std::vector<std::vector<unsigned char>> Pixels;
    BaselinePictures Pictures;
    explicit SmallPictures(int persons, int width = 16, int height = 16) {
        for (int p = 0; p < persons; ++p)
            for (int i = 0; i < 3; ++i) {
                // Person 0 gets seeds 1 to 3, person 1 gets 11 to 13 and so on, so no two pictures
                // share a seed. The probes below use seeds from 50 and from 100, clear of the at
                // most 4 persons here.
                Pixels.push_back(zarvik_test::RandomImage(width, height, static_cast<unsigned>(10 * p + i + 1)));
                Pictures.Labels.push_back(p);
            }
        Pictures.Width = width;
        Pictures.Height = height;
        for (const auto& p : Pixels) Pictures.Pixels.push_back(p.data());
    }
};

class BaselineEngineOrder : public ::testing::TestWithParam<int> {};

TEST_P(BaselineEngineOrder, EachTrainingPictureIsAtDistanceZeroFromItselfInTrainingOrder) {
    const SmallPictures small(3);
    std::string why;
    const auto model = OpenCvBaselineEngine().Train(GetParam(), BaselineParameters(), small.Pictures, &why);
    ASSERT_NE(model, nullptr) << why;
    std::vector<double> distances;
    for (std::size_t k = 0; k < small.Pixels.size(); ++k) {
        ASSERT_TRUE(model->Distances(small.Pixels[k].data(), distances, &why)) << why;
        ASSERT_EQ(distances.size(), small.Pixels.size());
        // Exactly zero, not merely small: the same pixels must go through the same arithmetic in
        // training and in the query. The position of the zero shows that distances come in
        // training order.
        EXPECT_EQ(distances[k], 0.0) << k;
        for (std::size_t j = 0; j < distances.size(); ++j) {
            if (j != k) {
                // A model that maps different pictures onto one point would pass the zero check
                // alone; this catches it.
                EXPECT_GT(distances[j], 0.0) << k << " " << j;
            }
        }
    }
}

// A pair's second picture stands where a trained picture stands: its distance is the one the
// recogniser gives that picture when it was trained on it.
TEST_P(BaselineEngineOrder, PairDistancesAreThoseOfTheTrainedPictures) {
    const SmallPictures small(3);
    std::string why;
    const auto model = OpenCvBaselineEngine().Train(GetParam(), BaselineParameters(), small.Pictures, &why);
    ASSERT_NE(model, nullptr) << why;
    for (unsigned seed = 50; seed < 53; ++seed) {
        const std::vector<unsigned char> probe = zarvik_test::RandomImage(16, 16, seed);
        std::vector<double> distances, pairs;
        ASSERT_TRUE(model->Distances(probe.data(), distances, &why)) << why;
        std::vector<BaselineModel::PicturePair> asked;
        // The pairs are asked in training order, so that the two vectors can be compared element
        // by element, exactly.
        for (const auto& trained : small.Pixels) asked.emplace_back(probe.data(), trained.data());
        ASSERT_TRUE(model->PairDistances(asked, pairs, &why)) << why;
        EXPECT_EQ(pairs, distances) << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Baselines, BaselineEngineOrder,
                         ::testing::Values(BaselineEigenfaces, BaselineFisherfaces, BaselineLbph),
                         [](const auto& info) { return std::string(BaselineName(info.param)); });

struct ParameterCase {
    const char* Name;
    int Baseline;
    BaselineParameters Parameters;
    // A plain function pointer is enough because the lambdas given below capture nothing.
    cv::Ptr<cv::face::FaceRecognizer> (*Direct)();
};

// Declared ahead because the cases of the next suite call these two before their definitions.
BaselineParameters Lbph(int radius, int neighbors, int gridX, int gridY);
BaselineParameters Components(int n);

class BaselineEngineParameters : public ::testing::TestWithParam<ParameterCase> {};

// Parameters away from the defaults (and a grid that is not square) reach OpenCV as named.
TEST_P(BaselineEngineParameters, GiveOpenCvsOwnPredictions) {
    const ParameterCase& c = GetParam();
    // Width 24 and height 20 differ on purpose for the check: exchanged dimensions would arrange
    // the pixels differently and change the distances.
    const SmallPictures small(4, 24, 20);
    std::string why;
    const auto model = OpenCvBaselineEngine().Train(c.Baseline, c.Parameters, small.Pictures, &why);
    ASSERT_NE(model, nullptr) << why;
    std::vector<cv::Mat> mats;
    // Mat takes rows before columns, hence 20, 24. It also wants a pointer to non-const; the
    // pixels are only wrapped, not copied, so small must outlive the Mats.
    for (const auto& p : small.Pixels) mats.emplace_back(20, 24, CV_8UC1, const_cast<unsigned char*>(p.data()));
    cv::Ptr<cv::face::FaceRecognizer> direct = c.Direct();
    direct->train(mats, small.Pictures.Labels);
    std::vector<double> distances;
    for (unsigned seed = 100; seed < 110; ++seed) {
        std::vector<unsigned char> probe = zarvik_test::RandomImage(24, 20, seed);
        ASSERT_TRUE(model->Distances(probe.data(), distances, &why)) << why;
        // The engine gives a distance to each training picture while predict gives only the best,
        // so the smallest is taken here and its index leads to the person's label.
        const auto nearest = std::min_element(distances.begin(), distances.end());
        int label = -1;
        double distance = 0.0;
        direct->predict(cv::Mat(20, 24, CV_8UC1, probe.data()), label, distance);
        EXPECT_EQ(*nearest, distance) << seed;
        EXPECT_EQ(small.Pictures.Labels[static_cast<std::size_t>(nearest - distances.begin())], label) << seed;
    }
}

// Each lambda repeats the numbers of its Parameters, so the two must be changed together. In the
// LBPH case 5 columns and 2 rows make an exchange of GridX and GridY visible.
INSTANTIATE_TEST_SUITE_P(
    Baselines, BaselineEngineParameters,
    ::testing::Values(
        ParameterCase{"EigenfacesOfThreeComponents", BaselineEigenfaces, Components(3),
                      [] { return cv::Ptr<cv::face::FaceRecognizer>(cv::face::EigenFaceRecognizer::create(3)); }},
        ParameterCase{"FisherfacesOfOneComponent", BaselineFisherfaces, Components(1),
                      [] { return cv::Ptr<cv::face::FaceRecognizer>(cv::face::FisherFaceRecognizer::create(1)); }},
        ParameterCase{"LbphOfRadiusTwoFourNeighborsAndAWideGrid", BaselineLbph, Lbph(2, 4, 5, 2),
                      [] { return cv::Ptr<cv::face::FaceRecognizer>(cv::face::LBPHFaceRecognizer::create(2, 4, 5, 2)); }}),
    zarvik_test::ByName());

struct RefusalCase {
    const char* Name;
    int Baseline;
    BaselineParameters Parameters;
    int Persons, Width, Height;
    // The whole text, compared for equality. The "Cannot train ..." beginning seen on the command
    // line is not part of what the engine returns.
    const char* Says;
};

BaselineParameters Lbph(int radius, int neighbors, int gridX, int gridY) {
    BaselineParameters p;
    p.Radius = radius;
    p.Neighbors = neighbors;
    p.GridX = gridX;
    p.GridY = gridY;
    return p;
}

BaselineParameters Components(int n) {
    BaselineParameters p;
    p.Components = n;
    return p;
}

class BaselineEngineRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BaselineEngineRefusal, NamesWhatItExpectedAndFound) {
    const RefusalCase& c = GetParam();
    const SmallPictures small(c.Persons, c.Width, c.Height);
    std::string why;
    // A refusal is a null model with the reason in why.
    EXPECT_EQ(OpenCvBaselineEngine().Train(c.Baseline, c.Parameters, small.Pictures, &why), nullptr);
    EXPECT_EQ(why, c.Says);
}

// A radius takes its width from both sides: of 8 columns 3 leaves 2 and 4 leaves none, and 8 x 8
// at radius 1 leaves 6 x 6. For the memory case, 2^16 bins in 4096 cells at 4 bytes are 1024 MiB,
// and 10240 MiB is ten of these, one more than the 9 training pictures. Its 64 x 64 grid fits the
// 78 x 78 patterns, so the grid rule does not refuse it first.
INSTANTIATE_TEST_SUITE_P(
    Baselines, BaselineEngineRefusal,
    ::testing::Values(
        RefusalCase{"FisherfacesOfOnePerson", BaselineFisherfaces, BaselineParameters(), 1, 16, 16,
                    "it needs training pictures of 2 persons or more, 1 found"},
        RefusalCase{"NegativeComponents", BaselineEigenfaces, Components(-1), 3, 16, 16,
                    "components are 0 (all) or more, -1 given"},
        RefusalCase{"RadiusLeavesNoPattern", BaselineLbph, Lbph(4, 8, 1, 1), 3, 8, 9,
                    "a radius of 4 leaves no pattern in a 8 x 9 picture (at most 3)"},
        RefusalCase{"GridFinerThanThePatterns", BaselineLbph, Lbph(1, 8, 7, 2), 3, 8, 8,
                    "a grid of 7 x 2 cells is finer than the 6 x 6 patterns of the picture"},
        RefusalCase{"TooManyNeighbors", BaselineLbph, Lbph(1, 17, 8, 8), 3, 16, 16, "the neighbours are 1 to 16, 17 given"},
        RefusalCase{"HistogramsBeyondTheMemoryAllowed", BaselineLbph, Lbph(1, 16, 64, 64), 3, 80, 80,
                    "histograms of 2^16 bins in 64 x 64 cells would take 10240 MiB for these pictures, more "
                    "than the 1024 MiB allowed: lower the neighbours or the grid"}),
    zarvik_test::ByName());

TEST(Baselines, TrainingBeyondTheMemoryThereIsIsRefused) {
    const SmallPictures small(3);
    // This overrides the memory figure for the whole process until it is set back. The checks in
    // the loop are EXPECT, so a failing one still reaches the reset.
    SetAvailableMemoryForTesting(4096);
    for (int baseline : {BaselineEigenfaces, BaselineLbph}) {
        std::string why;
        EXPECT_EQ(OpenCvBaselineEngine().Train(baseline, BaselineParameters(), small.Pictures, &why), nullptr);
        // Only the fixed parts of the text are checked, not the amounts between them.
        EXPECT_EQ(why.rfind("its training data need ", 0), 0u) << why;
        EXPECT_NE(why.find(" of memory is available"), std::string::npos) << why;
    }
    // Zero lifts the override; otherwise later tests in this program would be refused too. The
    // same Eigenfaces training succeeding afterwards shows that memory alone was the reason.
    SetAvailableMemoryForTesting(0);
    std::string why;
    EXPECT_NE(OpenCvBaselineEngine().Train(BaselineEigenfaces, BaselineParameters(), small.Pictures, &why), nullptr)
        << why;
}

TEST(Baselines, RegisteredTheyAreAvailable) {
    RegisterOpenCvBaselines();
    // An empty text means the method can be used. The whole table is checked, not just the three
    // baselines.
    for (const MethodRow& row : MethodTable()) EXPECT_EQ(MethodUnavailableText(row), "") << row.Text;
    // Compared by address: the registered engine is the very object that OpenCvBaselineEngine()
    // returns.
    EXPECT_EQ(RegisteredBaselineEngine(), &OpenCvBaselineEngine());
}

}  // namespace
