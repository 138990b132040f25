#pragma once
// A hand-made database whose main components are set by hand, so that every distance of the
// "NPCA + Metric" method is known.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "experiments/lab.h"
#include "experiments/run_scores.h"
#include "facedb/split.h"
#include "fake_lab_io.h"

namespace zarvik_test {

// Persons s1 and s2 with training images 1 and 2 (named 1.pgm, 2.pgm) and a test image 3;
// s3 an untaught person with three test images. Each image has 2 x 1 pixels, allocated but not
// set; the tree is built after the caller has set what it needs (BuildThreePersonsTree).
inline void MakeThreePersons(Lab& lab) {
    CFaceDB& db = lab.FaceDB;
    db.SetShape({3, 3, 3});
    db.Width = 2;
    db.Height = 1;
    db.SampleSize = 2;
    for (int c = 0; c < 3; ++c) {
        ClassRecord& cls = db.Classes[c];
        std::snprintf(cls.Name, sizeof cls.Name, "s%d", c + 1);
        cls.Authorized = c < 2;
        for (int s = 0; s < 3; ++s) {
            std::snprintf(cls.Samples[s].Name, sizeof cls.Samples[s].Name, "%d.pgm", s + 1);
            cls.Samples[s].Training = c < 2 && s < 2;
        }
    }
    lab.RawImages.AllocateForDatabase(db, -1);
}
inline void BuildThreePersonsTree(Lab& lab) { SplitTrainingTest(lab.FaceDB, lab.Tree, TrainingPercentCustom, false); }

// The three persons with one main component per image, distances exact in binary:
//   s1: 0, 1, 0.25     s2: 3, 5, 1.75     s3: 10, 11, 1.5
struct MetricLab {
    FakeLabIo io;
    std::unique_ptr<Lab> lab = std::make_unique<Lab>(io);

    MetricLab() {
        const float components[3][3] = {{0.0f, 1.0f, 0.25f}, {3.0f, 5.0f, 1.75f}, {10.0f, 11.0f, 1.5f}};
        MakeThreePersons(*lab);
        lab->NetInput.AllocateAll(1);
        for (int c = 0; c < 3; ++c)
            for (int s = 0; s < 3; ++s) lab->NetInput.Vectors[c][s][0] = components[c][s];
        BuildThreePersonsTree(*lab);   // s1, s2 taught
        lab->MethodIndex = MethodNpcaMetric;
        lab->MetricIndex = MetricEuclidian;
    }

    ScoreRecords Scores(ScoredImages images) {
        ScoreRecords records;
        std::string why;
        EXPECT_TRUE(ExtractScores(*lab, ScoreOptions{images, true}, &records, &why)) << why;
        return records;
    }
};

}  // namespace zarvik_test
