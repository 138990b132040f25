// The classifier on the real ORL faces at scale "1/4" with the start-up settings (644-30-40,
// raw input (p - 128) / 1280, five training images per person, adaptive constant step): a
// few learning loops make the training error fall and recognise the training images.
#include <gtest/gtest.h>

#include <memory>

#include "facedb/face_db.h"
#include "facedb/random.h"
#include "nn/mlp1.h"
#include "test_support.h"

namespace {

TEST(OrlClassifier, LearnsTheTrainingImages) {
    ZARVIK_REQUIRE_ORL();
    auto raw = std::make_unique<CClassSet<unsigned char>>();
    auto db = std::make_unique<CFaceDB>(raw.get());
    db->ImageType = KindOrlFaces;
    db->ScaleShift = 2;
    db->LoadDatabase(zarvik_test::OrlDir());
    ASSERT_EQ(db->ClassCount, 40);
    ASSERT_EQ(db->SampleSize, 644);
    for (int c = 0; c < db->ClassCount; ++c) {
        db->Classes[c].Authorized = 1;
        for (int s = 0; s < db->Classes[c].SampleCount; ++s) db->Classes[c].Samples[s].Training = s < 5;
    }
    auto inputs = std::make_unique<CClassSet<float>>();
    inputs->AllocateForDatabase(*db, 644);
    for (int c = 0; c < db->ClassCount; ++c)
        for (int s = 0; s < db->Classes[c].SampleCount; ++s)
            for (int p = 0; p < 644; ++p)
                inputs->Vectors[c][s][p] = (static_cast<float>(raw->Vectors[c][s][p]) - 128.0f) / 1280.0f;
    TheFaceDB = db.get();

    auto net = std::make_unique<CMLP1>();
    net->Inputs = inputs.get();
    net->LayerCount = 3;
    net->PendingSizes[1] = 30;
    SeedRandom(1);
    net->Init();
    const float before = net->MeanError(1);
    net->Learn(30);
    const float after = net->MeanError(1);
    EXPECT_LT(after, 0.5f * before);

    int correct = 0;
    for (int c = 0; c < 40; ++c)
        for (int s = 0; s < 5; ++s) {
            net->SetInput(c, s);
            net->Forward();
            net->Decide();
            correct += net->Winner == c;
        }
    EXPECT_GE(correct, 180) << "of 200 training images";
    TheFaceDB = nullptr;
}

}  // namespace
