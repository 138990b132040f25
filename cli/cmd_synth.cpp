// zarvik-cli synth: writes a synthetic face database (sample data and test fixtures).
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/cli_args.h"
#include "cli/commands.h"
#include "facedb/synthetic_faces.h"

namespace {

int RunSynth(const std::vector<std::string>& argv) {
    const ArgParser args(argv, {"--out", "--persons", "--images", "--format", "--seed"}, {"--force"});
    const std::string out = args.Required("--out");
    SynthOptions options;
    options.Persons = static_cast<int>(args.Int("--persons", 40, 1, SynthMaxPersons));
    options.Images = static_cast<int>(args.Int("--images", 10, 1, SynthMaxImages));
    options.Seed = args.UInt("--seed", 1);
    const std::string format = args.Value("--format", "pgm");
    if (!ParseSynthFormat(format, &options.Format))
        throw UsageError{"option --format: unknown format \"" + format + "\"; expected pgm, bmp or faces_4"};

    std::error_code ec;
    if (std::filesystem::exists(out, ec) && !std::filesystem::is_directory(out, ec))
        throw UsageError{"cannot write to \"" + out + "\": not a directory"};
    // Writing over a directory that holds files would replace real images of the same names
    // without a word: only on request.
    if (!args.Flag("--force") && std::filesystem::is_directory(out, ec) &&
        std::filesystem::directory_iterator(out, ec) != std::filesystem::directory_iterator())
        throw UsageError{"cannot write to \"" + out +
                         "\": the directory is not empty; give --force to write into it anyway"};
    std::string error;
    if (!WriteSyntheticDatabase(out, options, &error)) throw OutputFailure{error};
    std::printf("wrote %d persons x %d images (%s) to %s\n", options.Persons, options.Images, format.c_str(),
                out.c_str());
    return 0;
}

const CommandRegistration Registration({
    "synth",
    "synth --out DIR [--persons 40] [--images 10] [--format pgm|bmp|faces_4] [--seed N] [--force]",
    RunSynth,
});

}  // namespace
