// zarvik-cli experiment's research outputs: saved networks, curves and result tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "facedb/synthetic_faces.h"
#include "cli_fixtures.h"
#include "test_support.h"

namespace {

using zarvik_test::ReadWholeFile;
using zarvik_test::RunCli;
using zarvik_test::TempDir;

// Compares runs of the experiment command that must agree, and reads the files that a run writes.
// Before a comparison the texts lose what may rightly differ: one named JSON field, the part from
// "version" on, or the seconds in a status line. A trained network is saved and loaded again for
// three methods, and a file that does not fit is refused with exit code 3. Each test makes its own
// temporary directory and a synthetic database of 5 persons with 4 images each.
std::string Without(std::string json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos) return json;
    return json.erase(at, json.find_first_of(",}", at) - at);
}

// The figures of a result, without what ran ("version", "settings", which come last).
std::string Figures(const std::string& json) { return json.substr(0, json.find(",\"version\":")); }

// The status texts with the whole seconds of a training left out: a run may cross a clock
// second where another does not.
std::string WithoutSeconds(const std::string& out) {
    // Static, so the pattern is compiled once. The line itself stays in the text, so a run that
    // lacks it still compares as different.
    static const std::regex seconds("Done in [0-9]+ sec");
    return std::regex_replace(out, seconds, "Done in N sec");
}

TEST(CliResearch, SavedNetworkRecognisesAsBefore) {
    TempDir dir("zarvik-research-net");
    const std::string db = SyntheticDatabase(dir, 5, 4);
    const std::string net = (dir / "net.zvn").string();
    // The three methods share one file name, so each training writes over the network of the
    // method before it, and the load must follow its own training at once.
    for (const char* method : {"MLP", "NPCA + MLP", "NPCA + Metric"}) {
        const auto trained = RunCli({"experiment", "--db", db, "--method", method, "--loops", "30", "--npca-loops",
                                     "30", "--json", "--save-net", net});
        ASSERT_EQ(trained.ExitCode, 0) << trained.Err;
        // No loop counts are given here: the figures can match those after 30 loops only if the
        // weights come from the file.
        const auto loaded =
            RunCli({"experiment", "--db", db, "--method", method, "--json", "--load-net", net});
        ASSERT_EQ(loaded.ExitCode, 0) << loaded.Err;
        // The same seed draws the same split; only the training time differs (and what ran:
        // a network saved, a network loaded).
        EXPECT_EQ(Figures(Without(loaded.Out, "training_seconds")), Figures(Without(trained.Out, "training_seconds")))
            << method;
        // The recorded settings must tell a loaded network from a trained one, although the
        // figures are equal.
        EXPECT_NE(loaded.Out.find("\"load-net\":"), std::string::npos) << loaded.Out;
    }
}

TEST(CliResearch, NetworkFileForOtherDataIsRefused) {
    TempDir dir("zarvik-research-refuse");
    const std::string db = SyntheticDatabase(dir, 5, 4);
    const std::string net = (dir / "net.zvn").string();
    // Five loops are enough, since the refusal depends on the kind of input the network was made
    // for and not on how well it learned. No --input is given, so the file records the default,
    // "raw image vector".
    ASSERT_EQ(RunCli({"experiment", "--db", db, "--loops", "5", "--save-net", net}).ExitCode, 0);
    const auto other = RunCli({"experiment", "--db", db, "--input", "cosine transform", "--json", "--load-net", net});
    EXPECT_EQ(other.ExitCode, 3);
    EXPECT_EQ(other.Out, "");
    // The message gives both sides, first the type stored in the file and then the type of the
    // present run.
    EXPECT_NE(other.Err.find("input type \"raw image vector\" in the file, \"cosine transform\" loaded"),
              std::string::npos)
        << other.Err;
    // This file fails by its form, before any question of fitting the data, and so gets a
    // different message.
    zarvik_test::WriteText(dir / "garbage.zvn", "not a network at all");
    const auto garbage = RunCli({"experiment", "--db", db, "--load-net", (dir / "garbage.zvn").string()});
    EXPECT_EQ(garbage.ExitCode, 3);
    EXPECT_NE(garbage.Err.find("not a Zarvik network file"), std::string::npos) << garbage.Err;
}

TEST(CliResearch, CurveRocResultsAndConfusionFiles) {
    TempDir dir("zarvik-research-files");
    const std::string db = SyntheticDatabase(dir, 5, 4);
    // Asks for all four files in one run. With 20 loops and a step of 5, the curve has to hold a
    // row for loop 0 and one for loop 20; these two ends are checked below.
    const auto r = RunCli({"experiment", "--db", db, "--loops", "20", "--reject", "0.4", "--json", "--curve",
                           (dir / "curve.csv").string(), "--curve-every", "5", "--roc", (dir / "roc.csv").string(),
                           "--results", (dir / "results.csv").string(), "--confusion",
                           (dir / "confusion.csv").string()});
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_NE(r.Out.find("\"eer\":"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("\"eer_threshold\":"), std::string::npos) << r.Out;

    const std::string curve = ReadWholeFile(dir / "curve.csv");
    // Header and first row are matched as one prefix, so nothing may stand between them.
    EXPECT_EQ(curve.rfind("loop,rmse_training,rmse_test\n0,", 0), 0u) << curve;
    EXPECT_NE(curve.find("\n20,"), std::string::npos) << curve;
    EXPECT_EQ(ReadWholeFile(dir / "roc.csv").rfind("threshold,false_accept_rate,false_reject_rate,", 0), 0u);
    const std::string results = ReadWholeFile(dir / "results.csv");
    EXPECT_EQ(results.rfind("class,sample,winner,max_response,uncertainty,rejected,correct,authorized,distance\n", 0),
              0u);
    // 5 persons x 2 test images under "100/50".
    EXPECT_EQ(std::count(results.begin(), results.end(), '\n'), 1 + 10);
    EXPECT_EQ(ReadWholeFile(dir / "confusion.csv").rfind("class,", 0), 0u);
}

TEST(CliResearch, WithoutTheOptionsNothingChanges) {
    TempDir dir("zarvik-research-plain");
    const std::string db = SyntheticDatabase(dir, 5, 4);
    // Neither run gets --seed or --json, so the comparison rests on a fixed default seed and
    // covers the status texts up to the summary.
    const auto plain = RunCli({"experiment", "--db", db, "--loops", "20"});
    const auto curve = RunCli({"experiment", "--db", db, "--loops", "20", "--curve", (dir / "c.csv").string()});
    ASSERT_EQ(plain.ExitCode, 0);
    ASSERT_EQ(curve.ExitCode, 0);
    EXPECT_EQ(WithoutSeconds(curve.Out), WithoutSeconds(plain.Out));   // the curve changes no weight and no draw
}

}  // namespace
