// Runs beside each other and runs stopped: two experiments on two threads each give the
// numbers they give alone, and a run asked to stop ends at its next learning loop without
// figures.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_fixtures.h"
#include "test_support.h"
#include "workbench/experiment_run.h"
#include "workbench/json_text.h"
#include "workbench/sweep_groups.h"

namespace {

using zarvik_test::TempDir;

std::string SyntheticDb(const TempDir& dir) { return SyntheticDatabase(dir, 5, 6); }

// The result without the wall-clock time.
std::string Figures(const SettingValues& values) {
    const ExperimentOutcome outcome = RunExperiment(ReadExperimentSettings(values), RunRequest{});
    if (outcome.Status != RunStatus::Done) return "not done: " + outcome.Error;
    std::map<std::string, std::string> fields;
    EXPECT_TRUE(ParseFlatJson(outcome.Json, fields));
    fields.erase("training_seconds");
    std::string text;
    for (const auto& [k, v] : fields) text += k + "=" + v + "\n";
    return text;
}

TEST(RunsAlongside, EachThreadGivesTheNumbersOfItsRunAlone) {
    TempDir dir("zarvik-run-threads");
    const std::string db = SyntheticDb(dir);
    // Two methods drawing differently from the generator: interleaved draws from one generator
    // would change both.
    const SettingValues a = {{"db", db}, {"seed", "3"}, {"loops", "40"}, {"threads", "1"}};
    const SettingValues b = {{"db", db}, {"seed", "8"}, {"method", "NPCA + Metric"}, {"npca-loops", "40"},
                             {"metric", "NN + abs"}, {"loops", "20"}, {"threads", "1"}};
    const std::string aloneA = Figures(a), aloneB = Figures(b);
    for (int round = 0; round < 3; ++round) {
        std::string sideA, sideB;
        std::thread other([&] { sideB = Figures(b); });
        sideA = Figures(a);
        other.join();
        EXPECT_EQ(sideA, aloneA);
        EXPECT_EQ(sideB, aloneB);
    }
}

TEST(RunsAlongside, AStopEndsTheRunInterruptedWithoutFigures) {
    TempDir dir("zarvik-run-stop");
    const std::string db = SyntheticDb(dir);
    int asked = 0;
    RunRequest request;
    request.StopRequested = [&] { return ++asked >= 2; };
    const ExperimentOutcome outcome =
        RunExperiment(ReadExperimentSettings({{"db", db}, {"method", "NPCA + MLP"}, {"npca-loops", "30"}}), request);
    EXPECT_EQ(outcome.Status, RunStatus::Interrupted);
    EXPECT_EQ(outcome.Error, "interrupted: NPCA stopped after loop 2 of 30");
    EXPECT_TRUE(outcome.Json.empty());
    EXPECT_EQ(asked, 2);
}

TEST(RunsAlongside, AStoppedGroupLeavesOutTheRunsAfterTheStop) {
    TempDir dir("zarvik-group-stop");
    const std::string db = SyntheticDb(dir);
    const auto groups = PlanSweep({{{"db", db}, {"loops", "5"}}}, {1, 2, 3});
    ASSERT_EQ(groups.size(), 3u);
    std::vector<PlannedRun> all;
    for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
    int asked = 0;
    // Learn All of five loops asks four times: the second run's second question stops it.
    const std::vector<SweepRun> runs = RunGroup(all, [&] { return ++asked == 6; });
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].ExitCode, 0);
    EXPECT_EQ(runs[1].ExitCode, 3);
    EXPECT_EQ(runs[1].Error, "interrupted: MLP stopped after loop 2 of 5");
    EXPECT_EQ(RunGroup(all).size(), 3u);
}

}  // namespace
