// Every method x input type x metric on one small database and one seed gives the figures
// kept in item_figures.txt, bit for bit: the counters and rates of the summary line, the mean
// errors of the last network trained, and the score reports (d_prime, hter, cmc, dir_at_far),
// which follow every distance or classifier output. A change to how an item is described,
// listed or dispatched must leave all of them as they were.
//
// To rewrite a figure on purpose: run this suite with ZARVIK_FIGURES_OUT=FILE, which appends
// each case's line to FILE, and put the lines of the cases that changed into item_figures.txt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "case_names.h"
#include "experiments/methods.h"
#include "experiments/metrics.h"
#include "facedb/synthetic_faces.h"
#include "features/input_types.h"
#include "test_support.h"
#include "workbench/experiment_run.h"
#include "workbench/json_text.h"

namespace {

using zarvik_test::TempDir;

struct FigureCase {
    int Method, Input, Metric;
    bool CtScale;
};

std::string CaseKey(const FigureCase& c) {
    return std::to_string(c.Method) + "/" + std::to_string(c.Input) + "/" + std::to_string(c.Metric) +
           (c.CtScale ? "/ct-scale" : "");
}

// The figures compared, in this order; the wall-clock time and the settings echo stay out.
const char* const Compared[] = {"summary", "rmse_training", "rmse_test", "no_candidate", "d_prime", "hter",
                                "cmc",     "dir_at_far",    "method",    "metric",       "input"};

std::string FiguresLine(const std::string& json) {
    std::map<std::string, std::string> fields;
    EXPECT_TRUE(ParseFlatJson(json, fields)) << json;
    std::string line;
    for (const char* key : Compared) {
        const auto it = fields.find(key);
        line += std::string(line.empty() ? "" : " | ") + key + "=" + (it == fields.end() ? "(missing)" : it->second);
    }
    return line;
}

std::map<std::string, std::string> KeptFigures() {
    std::map<std::string, std::string> kept;
    std::ifstream in(std::string(ZARVIK_SOURCE_DIR) + "/tests/workbench/item_figures.txt");
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
        kept[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return kept;
}

class ItemFigures : public ::testing::TestWithParam<FigureCase> {
protected:
    static void SetUpTestSuite() {
        Dir = new TempDir("zarvik-item-figures");
        SynthOptions options;
        options.Persons = 6;
        options.Images = 6;
        options.Seed = 11;
        std::string error;
        ASSERT_TRUE(WriteSyntheticDatabase((*Dir / "db").string(), options, &error)) << error;
    }
    static void TearDownTestSuite() {
        delete Dir;
        Dir = nullptr;
    }
    static TempDir* Dir;
};
TempDir* ItemFigures::Dir = nullptr;

TEST_P(ItemFigures, AreTheKeptOnes) {
    const FigureCase& c = GetParam();
    SettingValues values = {{"db", (*Dir / "db").string()},
                            {"scale", "1/8"},
                            {"split", "50/50"},
                            {"reject", "0.6"},
                            {"seed", "3"},
                            {"threads", "1"},
                            {"npca-hidden", "6"},
                            {"npca-loops", "6"},
                            {"loops", "6"},
                            {"method", std::to_string(c.Method)},
                            {"input", std::to_string(c.Input)},
                            {"metric", std::to_string(c.Metric)}};
    if (c.CtScale) values["ct-scale"] = "on";
    const ExperimentOutcome outcome = RunExperiment(ReadExperimentSettings(values), RunRequest{});
    ASSERT_EQ(outcome.Status, RunStatus::Done) << outcome.Error;
    const std::string line = FiguresLine(outcome.Json);
    if (const char* out = std::getenv("ZARVIK_FIGURES_OUT"))
        std::ofstream(out, std::ios::app) << CaseKey(c) << '\t' << line << '\n';
    static const std::map<std::string, std::string> kept = KeptFigures();
    const auto it = kept.find(CaseKey(c));
    ASSERT_NE(it, kept.end()) << "no kept figures for " << CaseKey(c) << "; they are now:\n"
                              << CaseKey(c) << '\t' << line;
    EXPECT_EQ(line, it->second) << CaseKey(c);
}

std::vector<FigureCase> AllCases() {
    std::vector<FigureCase> cases;
    for (const MethodRow& method : MethodTable()) {
        // A baseline reads the pictures themselves, neither an input type nor a metric: its
        // figures are OpenCV's, compared with OpenCV called directly in the baselines' tests.
        if (IsBaseline(method)) continue;
        for (const InputTypeRow& input : InputTypeTable()) {
            if (!input.Provided()) continue;
            for (const MetricRow& metric : MetricTable())
                cases.push_back({method.Index, input.Index, metric.Index, false});
            // "Scale" ticked: log-compressed coefficients and the smaller divisors.
            if (input.Reads & ReadsCtScale) cases.push_back({method.Index, input.Index, MetricEuclidian, true});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryItem, ItemFigures, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<FigureCase>& info) {
                             const FigureCase& c = info.param;
                             return zarvik_test::ParamName(MethodTable()[c.Method].Text) + "__" +
                                    zarvik_test::ParamName(InputTypeTable()[c.Input].Text) + "__" +
                                    zarvik_test::ParamName(MetricTable()[c.Metric].Text) +
                                    (c.CtScale ? "__ct_scale" : "");
                         });

}  // namespace
