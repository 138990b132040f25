// zarvik-cli synth: writes a synthetic face database (sample data and test fixtures).
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/cli_args.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/exit_codes.h"
#include "facedb/synthetic_faces.h"

namespace {

// Implements the synth command, which turns command-line options into a SynthOptions and has
// WriteSyntheticDatabase fill a directory with generated faces. RunSynth parses the options first,
// then inspects the target directory, and only then writes, so a refused call leaves the disk
// untouched. Failures leave as exceptions: UsageError for bad input or an unsuitable directory,
// OutputFailure when writing fails. The registration object at the end ties the command name to
// the help and run functions.
std::string SynthHelp() {
    // The upper limits come from the same constants that RunSynth passes to the parser, so they
    // follow a change by themselves. The defaults 40, 10 and 1 are typed out here and must be kept
    // equal to those in RunSynth.
    return "usage: zarvik-cli synth --out DIR [--persons N] [--images N] [--format pgm|bmp|faces_4] [--seed N]\n"
           "                        [--force]\n"
           "Writes a synthetic face database: one sub-directory per person (s1, s2, ...) with its images.\n"
           "\n" +
           OptionHelp("--out DIR", "directory to write (created when missing)", 18) +
           OptionHelp("--persons N", "persons, 1.." + std::to_string(SynthMaxPersons) + " (default 40)", 18) +
           OptionHelp("--images N", "images per person, 1.." + std::to_string(SynthMaxImages) + " (default 10)", 18) +
           OptionHelp("--format F",
                      "pgm (default): 92 x 112 PGM files for the kind \"orl_faces\";\n"
                      "bmp: 92 x 112 bitmap files for the kind \"BMP\";\n"
                      "faces_4: 32 x 30 PGM files named s<p>_straight_..._4.pgm for the\n"
                      "\"faces_4\" kinds",
                      18) +
           OptionHelp("--seed N", "seed of the faces' own generator (default 1)", 18) +
           OptionHelp("--force",
                      "write into a directory that already holds files: images of the same\n"
                      "names are replaced, every other file is left alone (without --force a\n"
                      "non-empty directory is refused, exit 2)",
                      18) +
           "\n"
           "Every image is written whole or not at all: to a temporary file beside it, renamed over\n"
           "it at the end (a symbolic link is written through; a FIFO, a device or a directory of an\n"
           "image's name is refused, exit 4, and the images written before it stay).\n"
           "\nitems:\n" +
           OptionHelp("--format", "\"pgm\", \"bmp\", \"faces_4\"", 12);
}

int RunSynth(const std::vector<std::string>& argv) {
    const ArgParser args(argv, {"--out", "--persons", "--images", "--format", "--seed"}, {"--force"});
    const std::string out = args.Required("--out");
    SynthOptions options;
    // The cast to int relies on the range 1..SynthMaxPersons given to the parser.
    options.Persons = static_cast<int>(args.Int("--persons", 40, 1, SynthMaxPersons));
    options.Images = static_cast<int>(args.Int("--images", 10, 1, SynthMaxImages));
    options.Seed = args.UInt("--seed", 1);
    const std::string format = args.Value("--format", "pgm");
    // The format has its own check because its value is a word, not a number; without --format it
    // is "pgm".
    if (!ParseSynthFormat(format, &options.Format))
        throw UsageError{"option --format: unknown format \"" + format + "\"; expected pgm, bmp or faces_4"};

    // The error_code overloads report failure through ec instead of throwing. A path that does not
    // exist passes both checks, since the writer creates it. An iterator that differs from the end
    // iterator means at least one entry, and a subdirectory or hidden file counts too.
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
    // Reached only after a successful write, so the summary never follows a failure.
    std::printf("wrote %d persons x %d images (%s) to %s\n", options.Persons, options.Images, format.c_str(),
                out.c_str());
    return ExitSuccess;
}

// Constructed during static initialisation, so no other code here needs to call RunSynth by name.
// The usage line repeats the defaults 40 and 10.
const CommandRegistration Registration({
    "synth",
    "synth --out DIR [--persons 40] [--images 10] [--format pgm|bmp|faces_4] [--seed N] [--force]",
    SynthHelp,
    RunSynth,
});

}  // namespace
