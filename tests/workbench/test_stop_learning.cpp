// Learn All stopped by the user between two loops keeps what was learned so far.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "facedb/synthetic_faces.h"
#include "fake_host.h"
#include "test_support.h"
#include "workbench/workbench.h"

namespace {

using zarvik_test::TempDir;

// Answers "stop" from the given ask on (asks counted from 1); never when stopAt is 0.
class StoppingHost : public FakeHost {
public:
    int StopAt = 0;
    int Asks = 0;
    bool StopRequested() override { return StopAt > 0 && ++Asks >= StopAt; }
};

struct Trained {
    std::vector<std::string> Statuses;
    std::vector<float> Weights;   // every weight of the trained network, layer by layer
};

// Opens the database, chooses network `item` of NNList, seeds, Init NN, Learn All.
Trained Train(const std::string& path, int item, int loops, int stopAt) {
    StoppingHost host;
    auto wb = std::make_unique<Workbench>(host);
    wb->Ctl.SRand = "5";
    wb->SRandChange();
    wb->OpenFaceDatabase(KindOrlFaces, 3, path);
    wb->Ctl.NNList = item;
    wb->NNListChange();
    wb->Ctl.LearnLoops = std::to_string(loops);
    wb->LearnLoopsChange();
    wb->InitNNClick();
    host.Statuses.clear();
    host.StopAt = stopAt;
    wb->LearnAllClick();
    Trained t;
    t.Statuses = host.Statuses;
    const CMLP& net = *wb->CurrentNet;
    for (int l = 1; l <= net.LastLayer; ++l)
        for (int j = 0; j < net.Sizes[l]; ++j)
            for (int k = 0; k < net.Sizes[l - 1]; ++k) t.Weights.push_back(net.Weights[l][j][k]);
    return t;
}

struct StopCase {
    const char* Name;
    int Item;   // NNList item
};

class StopLearningTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopLearningTest, StopsAfterTheLoopInHandAndKeepsItsWeights) {
    TempDir dir("zarvik-wb-stop");
    SynthOptions options;
    options.Persons = 4;
    options.Images = 4;
    const std::string path = (dir / "db").string();
    std::string error;
    ASSERT_TRUE(WriteSyntheticDatabase(path, options, &error)) << error;

    // Asked before loops 2, 3, 4: the third ask stops after loop 3 of 10.
    const Trained stopped = Train(path, GetParam().Item, 10, 3);
    ASSERT_FALSE(stopped.Statuses.empty());
    EXPECT_EQ(stopped.Statuses.back(), "Stopped after loop 3 of 10");
    for (const std::string& s : stopped.Statuses) EXPECT_EQ(s.rfind("Done", 0), std::string::npos) << s;

    // The weights are those of three whole loops, not of a fourth one begun or of none.
    const Trained three = Train(path, GetParam().Item, 3, 0);
    EXPECT_EQ(three.Statuses.back().rfind("Done in ", 0), 0u);
    ASSERT_EQ(stopped.Weights.size(), three.Weights.size());
    ASSERT_FALSE(stopped.Weights.empty());
    EXPECT_EQ(std::memcmp(stopped.Weights.data(), three.Weights.data(), stopped.Weights.size() * sizeof(float)), 0);
    const Trained ten = Train(path, GetParam().Item, 10, 0);
    EXPECT_NE(std::memcmp(stopped.Weights.data(), ten.Weights.data(), stopped.Weights.size() * sizeof(float)), 0);
}

INSTANTIATE_TEST_SUITE_P(Networks, StopLearningTest,
                         ::testing::Values(StopCase{"NPCA", 0}, StopCase{"MLP", 1}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.Name; });

}  // namespace
