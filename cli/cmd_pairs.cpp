// zarvik-cli pairs: verification pairs in the LFW format for any database, to run with
// "experiment --pairs FILE" or to share.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/exit_codes.h"
#include "facedb/face_db.h"
#include "facedb/output_file.h"
#include "facedb/pairs_file.h"
#include "facedb/random.h"

namespace {

constexpr int Column = 18;

std::string PairsHelp() {
    return "usage: zarvik-cli pairs --db DIR [--kind K] [--scale S] [--folds 10] [--per-fold 300] [--seed N]\n"
           "                        [--out FILE]\n"
           "Makes verification pairs in the format of LFW's pairs.txt: a line \"folds pairs-per-fold\",\n"
           "then fold after fold its genuine pairs \"name i j\" and its impostor pairs\n"
           "\"name1 i name2 j\" (image i of a person: its i-th picture from 1, in the order the face\n"
           "tree lists them). The persons are dealt into the folds by the seed, so that no person of a\n"
           "fold is in another fold's pairs; each fold's pairs are drawn uniformly, none twice while\n"
           "unused ones remain (where a fold holds fewer distinct pairs than asked for, they repeat\n"
           "about equally often, and the count is said on stderr).\n"
           "\n" +
           OptionHelp("--db DIR", "face database directory (one sub-directory per person)", Column) +
           OptionHelp("--kind K", "database kind, item text or index (default \"orl_faces\")", Column) +
           OptionHelp("--scale S", "image scale, item text (default \"1/4\"); it does not change the pairs", Column) +
           OptionHelp("--folds N", "folds (default 10)", Column) +
           OptionHelp("--per-fold N", "genuine pairs, and as many impostor pairs, a fold (default 300)", Column) +
           OptionHelp("--seed N", "seed of the program's generator (default 1)", Column) +
           OptionHelp("--out FILE",
                      "write the pairs there (through a temporary file and a rename); without\n"
                      "it they go to the standard output",
                      Column) +
           "\nRun them: zarvik-cli experiment --db DIR --pairs FILE (accuracy mean and sd over the folds).\n"
           "\nitems:\n" +
           OptionHelp("--kind", ItemTexts(DbKindNames, DbKindCount), 11);
}

int RunPairs(const std::vector<std::string>& argv) {
    const ArgParser args(argv, {"--db", "--kind", "--scale", "--seed", "--folds", "--per-fold", "--out"}, {});
    const DatabaseOptions database = DatabaseOptions::Read(args);
    // The upper limit of 100,000,000 fits an int, so the cast loses nothing.
    const int folds = static_cast<int>(args.Int("--folds", 10, 1, 100000000));
    const int perFold = static_cast<int>(args.Int("--per-fold", 300, 1, 100000000));
    const std::optional<std::string> out = args.Value("--out");
    if (out) {
        // Tested before the database is loaded, so a bad output name costs no waiting.
        const std::string problem = OutputPathProblem(*out);
        if (!problem.empty()) throw UsageError{"option --out: cannot write \"" + *out + "\": " + problem};
    }
    database.Check();

    auto rawImages = std::make_unique<CClassSet<unsigned char>>();
    auto db = std::make_unique<CFaceDB>(rawImages.get());
    database.Load(*db);
    std::vector<PersonImages> persons;
    for (int c = 0; c < db->ClassCount; ++c) {
        const ClassRecord& cls = db->Classes[c];
        PersonImages p;
        // strnlen stops at the size of the field, so a name that fills its array without a
        // terminating zero is still read within bounds.
        p.Name.assign(cls.Name, strnlen(cls.Name, sizeof cls.Name));
        // Mirrored samples are left out, since image i of a person in the pairs means its i-th
        // picture: 20 samples of which 10 are mirrored copies count as 10 images.
        for (int s = 0; s < cls.SampleCount; ++s) p.Images += cls.Samples[s].Mirrored ? 0 : 1;
        // Every class is passed on, also one without pictures, so the position here equals the
        // class index.
        persons.push_back(p);
    }
    // The loader drew nothing: the pairs are the seed's first draws.
    SeedRandom(database.Seed);
    MadePairs made;
    std::string why;
    // A failure here depends on the database and on the two counts together, which the range
    // checks above cannot judge; it is reported like a wrong option.
    if (!MakePairs(persons, folds, perFold, &made, &why)) throw UsageError{"cannot make the pairs: " + why};
    // Repeats are a warning, not an error: the pairs are still written and the exit code does not
    // change. The warning goes to stderr, because stdout may be carrying the pairs themselves.
    if (made.RepeatedGenuine > 0 || made.RepeatedImpostor > 0)
        std::fprintf(stderr,
                     "zarvik-cli pairs: %lld genuine and %lld impostor pairs repeat: a fold holds fewer distinct pairs "
                     "than --per-fold %d\n",
                     static_cast<long long>(made.RepeatedGenuine), static_cast<long long>(made.RepeatedImpostor), perFold);
    const std::string text = PairsText(made.Pairs);
    if (!out) {
        // fwrite takes the text as bytes, so a percent sign in a person's name is not read as a
        // format.
        std::fwrite(text.data(), 1, text.size(), stdout);
        return ExitSuccess;
    }
    std::string error;
    // The whole text exists before the file is touched; a failure surfaces as OutputFailure, with
    // the reason from the writer.
    if (!WriteTextFileAtomically(*out, text, &error)) throw OutputFailure{error};
    return ExitSuccess;
}

// Hands the command over while the program's static objects are built, before any option is read.
const CommandRegistration Registration({
    "pairs",
    "pairs --db DIR [--folds 10] [--per-fold 300] [--seed N] [--out FILE]",
    PairsHelp,
    RunPairs,
});

}  // namespace
