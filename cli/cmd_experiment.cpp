// zarvik-cli experiment: the whole research loop of the main window without a window, as
// workbench/experiment_run.h runs it; the same seed gives the same numbers.
//
// Output: every status text a user would see, one per line (the per-image texts of loading
// and transforms only with --verbose), ending with the summary line; with --json one JSON
// object instead, which also says what ran ("settings", "version"). Exit codes as
// cli/exit_codes.h lists them: 2 for a bad option value, an output path that cannot be
// written or a database that gives no images (all found before any training), 3 when a step
// of the recipe was refused (loading a network file among them) or the recognition run
// tested no image (the reason on stderr; no summary and no figures follow), 4 when an output
// file could not be written after the run.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/exit_codes.h"
#include "cli/experiment_options.h"
#include "cli/plot_files.h"
#include "workbench/experiment_run.h"

namespace {

constexpr const char* Usage =
    "experiment --db DIR [--method M] [--input TYPE] [--loops N] [--seed N] [--json] ... "
    "(\"experiment --help\" lists every option)";

// Takes "--plots DIR" (or "--plots=DIR") out of argv: the option of this command alone, not a
// setting of the experiment (a sweep's runs and the settings echo know nothing of it).
std::optional<std::string> TakePlotsOption(std::vector<std::string>& argv) {
    std::optional<std::string> dir;
    for (std::size_t i = 0; i < argv.size();) {
        if (argv[i] == "--plots") {
            if (i + 1 >= argv.size()) throw UsageError{"option --plots needs a value"};
            dir = argv[i + 1];
            argv.erase(argv.begin() + static_cast<std::ptrdiff_t>(i), argv.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        } else if (argv[i].rfind("--plots=", 0) == 0) {
            dir = argv[i].substr(8);
            argv.erase(argv.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    return dir;
}

int RunExperimentCommand(const std::vector<std::string>& args) {
    bool json = false, verbose = false;
    std::vector<std::string> argv = args;
    const std::optional<std::string> plots = TakePlotsOption(argv);
    const SettingValues values = ReadExperimentOptions(argv, {"--json", "--verbose"}, [&](const std::string& flag) {
        json = json || flag == "--json";
        verbose = verbose || flag == "--verbose";
    });
    const ExperimentSettings settings = ReadExperimentSettings(values);
    if (plots) CheckPlotDirectory(*plots);

    RunRequest request;
    request.KeepPlotData = plots.has_value();
    request.Texts.Images = verbose;
    if (!json || verbose)
        request.Texts.Write = [json](const std::string& text, bool failed) {
            std::fprintf(json || failed ? stderr : stdout, "%s\n", text.c_str());
        };
    const ExperimentOutcome outcome = RunExperiment(settings, request);
    if (outcome.Status == RunStatus::OutputFailed) throw OutputFailure{outcome.Error};
    if (outcome.Status != RunStatus::Done) {
        std::fprintf(stderr, "zarvik-cli experiment: %s\n", outcome.Error.c_str());
        return ExitRefused;
    }
    if (plots) {
        const int files = WritePlots(*plots, outcome.Json, outcome.PlotJson);
        if (!json) std::printf("Wrote %d pictures to \"%s\"\n", files, plots->c_str());
    }
    if (json) std::printf("%s\n", outcome.Json.c_str());
    return ExitSuccess;
}

std::string ExperimentHelp() {
    constexpr int column = 22;
    return std::string("usage: zarvik-cli experiment --db DIR [OPTIONS]\n") +
           "Runs one experiment as a user would in the main window and prints its status texts,\n"
           "ending with the summary line of the recognition run.\n"
           "\n" +
           ExperimentOptionsHelp(column) +
           OptionHelp("--plots DIR",
                      "the run's pictures as PNG and SVG files in DIR (made when missing):\n"
                      "learning_curve, acceptance (classifier methods), det (normal-deviate\n"
                      "axes), roc, cmc, scores (genuine/impostor histograms), confusion; drawn\n"
                      "by Debian's python3 with matplotlib, without a display. A picture the run\n"
                      "has no data for is not drawn, and its file from an earlier run is removed",
                      column) +
           OptionHelp("--verbose", "also the per-image loading and transform texts", column) +
           OptionHelp("--json",
                      "one JSON object: the summary, the counters, error_percent (a percentage),\n"
                      "rmse_training and rmse_test (1/2 sum (target - output)^2 per image),\n"
                      "candidates (the protocol: what a test image was compared with), the\n"
                      "figures below, \"settings\" (every option's value in effect, named\n"
                      "without the dashes) and \"version\"",
                      column) +
           "  Verification figures of every method, from its comparison scores (--scores lists them):\n"
           "  eer (a fraction) and eer_percent, eer_threshold (the score there; for \"NPCA + Metric\"\n"
           "  and the baselines also eer_distance), tar_at_far_1_percent, tar_at_far_0_1_percent, auc,\n"
           "  genuine_pairs and impostor_pairs. A classifier's rejection curve (--roc) has its own acceptance_eer,\n"
           "  acceptance_eer_percent and acceptance_eer_threshold (false accepts over all images\n"
           "  tested). Also cmc (ranks 1-5), dir_at_far (detection-and-identification rate at\n"
           "  false-alarm rates 0.01 and 0.1, the strangers being untaught persons, negative classes\n"
           "  and the --unknown image), hter (open-set half total error rate at the rejection\n"
           "  threshold in force) and d_prime (separation of the genuine and impostor scores). A\n"
           "  figure without trials (no taught person tested, no stranger) is null.\n" +
           "\n"
           "Options are checked before any work is done: a bad value, an --unknown file that is not a\n"
           "picture of the database's kind, or an output file that cannot be written where it is named\n"
           "(a directory, a FIFO or a device is never replaced; a symbolic link is written through)\n"
           "exits 2 at once, and so does a database without images of the kind. A step the window\n"
           "refuses (the input computation, Init NN, Learn All, loading a --load-net file that is\n"
           "damaged or was saved for other data, the recognition run) exits 3.\n"
           "\nitems:\n" +
           ExperimentItemsHelp(16);
}

const CommandRegistration Registration({"experiment", Usage, ExperimentHelp, RunExperimentCommand});

}  // namespace
