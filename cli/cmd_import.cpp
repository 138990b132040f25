// zarvik-cli import: pictures of any format and size brought into a database the workbench
// reads.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/exit_codes.h"
#include "pictures/import_options.h"
#include "pictures/import_report.h"

namespace {

// Turns the command line of an import into a request, a plan and then a run, and turns the run's
// report into text and an exit code. The raw words are first parted into positional ones and
// options, because ArgParser refuses positional arguments; only the option words reach it. The
// option texts and the folders then become a request, the request a plan, and the plan runs
// together with the aligner. Errors in usage leave as UsageError before the run starts, while
// refused pictures and failed writes are read from the report afterwards.
constexpr int Column = 19;

std::string ImportHelp() {
    return "usage: zarvik-cli import SRC DST [--align box|eyes|none] [--no-face crop|skip] [--size WxH]\n"
           "       [--ed N] [--left-eye X,Y] [--jobs N] [--library PATH] [--json]\n"
           "       zarvik-cli import --list FILE.csv DST [the same options]\n"
           "Brings the pictures of SRC, one folder per person, into DST as a face database: each\n"
           "picture (PGM/PPM of 8 or 16 bits, BMP of any common layout, PNG, JPEG, GIF (its first\n"
           "frame), TIFF, WebP) is decoded, made grey (0.299 R + 0.587 G + 0.114 B), aligned by the\n"
           "normalization library and written as DST/PERSON/NAME.pgm of one size: 92 x 112 reads as\n"
           "the kind \"orl_faces\", any other as \"PGM\". A file without a picture's name (Yale's\n"
           "\"subject01.happy\") is imported when it is a picture and passed over otherwise; names\n"
           "beginning with \".\" are passed over. DST may not lie in SRC, nor SRC in DST; SRC is only\n"
           "read. An output not older than its picture and made with the same options is kept, so a\n"
           "second run reads nothing. Ends with the counts: pictures read, aligned by the eyes, by the\n"
           "face box only, cropped or skipped without a face, refused (each with its reason).\n"
           "\n" +
           OptionHelp("SRC", "folder of the pictures: one sub-folder per person", Column) +
           OptionHelp("DST", "folder of the database (made when missing)", Column) +
           OptionHelp("--list FILE.csv",
                      "the pictures as rows of path,person instead of SRC (a first row\n"
                      "path,person is a header; a relative path is taken from the list's folder)",
                      Column) +
           OptionHelp("--align A",
                      "box (default): placed and turned by the eyes, sized by the face box (a\n"
                      "face turned aside keeps its size); eyes: sized by the eyes too; none:\n"
                      "the whole picture resized, nothing looked for (no library needed)",
                      Column) +
           OptionHelp("--no-face R",
                      "a picture without a face found: crop (default) its largest centred part\n"
                      "of the output's proportions, or skip it",
                      Column) +
           OptionHelp("--size WxH",
                      "the output's width and height, 8..1024 (default 92x112; another size reads\n"
                      "as the kind \"PGM\")",
                      Column) +
           OptionHelp("--ed N",
                      "distance between the eyes in the output, pixels (default 38, scaled with\n"
                      "the width)",
                      Column) +
           OptionHelp("--left-eye X,Y",
                      "the left eye's place in the output (default 27,46, scaled with the size);\n"
                      "the right eye lies --ed pixels to its right",
                      Column) +
           OptionHelp("--jobs N", "pictures done at once, 1..1024 (default: the CPUs this process may use)", Column) +
           OptionHelp("--library PATH",
                      "the normalization library (default: libtrelvane.so beside zarvik-cli,\n"
                      "else found by the system's library search)",
                      Column) +
           OptionHelp("--json", "the report as one JSON object on stdout", Column) +
           "\n"
           "A picture is refused (and named with the reason) when it is damaged or cut short, when its\n"
           "header promises more than 100 megapixels (before it is decoded), or when it is not a\n"
           "regular file (a FIFO, a device, a loop of links). Progress shows on stderr when it is a\n"
           "terminal. Every output is written whole or not at all (a temporary file renamed over it).\n"
           "The run exits 3 when a picture was refused and 4 when an output could not be written; the\n"
           "other pictures are imported either way.\n"
           "\nitems:\n" +
           OptionHelp("--align", "\"box\", \"eyes\", \"none\"", 12) + OptionHelp("--no-face", "\"crop\", \"skip\"", 12);
}

// The arguments that are no option or option value: SRC and DST.
std::vector<std::string> Positional(const std::vector<std::string>& args, const std::vector<std::string>& valueOptions,
                                    std::vector<std::string>& options) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A word counts as an option only with "--" and at least one more character, so "-j", "--"
        // and an empty word all become positional and then upset the count that RunImport checks.
        if (a.size() < 3 || a.compare(0, 2, "--") != 0) {
            positional.push_back(a);
            continue;
        }
        // Unknown options are passed on as well, so that ArgParser is the one to refuse them by
        // name.
        options.push_back(a);
        // "--size=64x64" carries its value in the same word, so the word after it must not be
        // taken along.
        if (a.find('=') != std::string::npos) continue;
        // For "--size 64x64" the inner ++i also moves the outer loop past the value, which would
        // otherwise be counted as SRC or DST. The reference a still names the option word after
        // that step. A value option at the very end is passed on alone, and ArgParser reports the
        // missing value.
        for (const std::string& v : valueOptions)
            if (a == v && i + 1 < args.size()) options.push_back(args[++i]);
    }
    return positional;
}

// "import: 123/400" rewritten in place on a terminal.
void ShowProgress(int done, int total) {
    // The carriage return without a newline lets the next count overwrite this one; the newline
    // comes only with the last count, so that later output starts on a fresh line.
    std::fprintf(stderr, "\rimport: %d/%d", done, total);
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
}

int RunImport(const std::vector<std::string>& argv) {
    // The same eight names are given to ArgParser below, and the two lists must stay equal: an
    // option missing here would have its separate value taken for a folder.
    const std::vector<std::string> valueOptions = {"--list",     "--align", "--no-face", "--size",
                                                   "--ed",       "--left-eye", "--jobs", "--library"};
    std::vector<std::string> optionArgs;
    const std::vector<std::string> positional = Positional(argv, valueOptions, optionArgs);
    const ArgParser args(optionArgs, {"--list", "--align", "--no-face", "--size", "--ed", "--left-eye", "--jobs", "--library"},
                         {"--json"});
    // An option that was not given stays an empty optional here, so ReadImportRequest can tell it
    // from one given with an empty text.
    ImportOptionTexts texts;
    texts.List = args.Value("--list");
    texts.Align = args.Value("--align");
    texts.NoFace = args.Value("--no-face");
    texts.Size = args.Value("--size");
    texts.Ed = args.Value("--ed");
    texts.LeftEye = args.Value("--left-eye");
    texts.Jobs = args.Value("--jobs");
    texts.Library = args.Value("--library");
    // The list takes the place of SRC, leaving DST alone. This count is checked before
    // positional[0] and back() are used, as both need a filled vector; back() is DST in either
    // form, for {"out"} as for {"src", "out"}.
    const std::size_t wanted = texts.List ? 1 : 2;
    if (positional.size() != wanted)
        throw UsageError{texts.List ? "expected DST alone with --list FILE.csv" : "expected SRC and DST"};
    const std::string source = texts.List ? "" : positional[0];
    const ImportRequest request = ReadImportRequest(source, positional.back(), texts);
    const ImportPlan plan = PlanImport(request);
    const std::unique_ptr<FaceAligner> aligner = LoadAligner(request);

    ImportHooks hooks;
    // Progress goes to stderr, and only when that is a terminal, so the report on stdout stays
    // clean and a redirected stderr gets no carriage returns.
    if (::isatty(STDERR_FILENO) == 1) hooks.Progress = ShowProgress;
    // This calls the three-argument overload, found through the types of its arguments, and not
    // the function it stands in. The run borrows the aligner by raw pointer, so the unique_ptr has
    // to live until it returns.
    const ImportReport report = RunImport(plan, aligner.get(), hooks);
    const std::string text = args.Flag("--json") ? ImportReportJson(plan, report) + "\n" : ImportReportText(plan, report);
    // Written with fputs because the report may hold file names, and a "%" in one must not be read
    // as a format.
    std::fputs(text.c_str(), stdout);
    // A failed write outranks a refused picture: a run with one of each exits with ExitOutput. The
    // report is already printed by then, so both can still be read in it.
    if (!report.WriteFailures.empty()) return ExitOutput;
    return report.Refused.empty() ? ExitSuccess : ExitRefused;
}

const CommandRegistration Registration({
    "import",
    "import SRC DST [--list FILE.csv] [--align box|eyes|none] [--no-face crop|skip] [--size WxH] [--jobs N] [--json]",
    ImportHelp,
    RunImport,
});

}  // namespace
