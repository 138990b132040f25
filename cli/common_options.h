#pragma once
// The options several zarvik-cli commands share, read one way everywhere: the database and
// its split (info, inputs, experiment), the input type and its cosine settings (inputs,
// experiment). The same text is refused with the same message and exit code whichever
// command reads it.

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "facedb/face_db.h"

// --db DIR --kind K --scale S --mirror --split OPTION --seed N
struct DatabaseOptions {
    std::string Path;
    int Kind = KindOrlFaces;
    int Scale = 2;          // "1/4"
    bool Mirror = false;
    int Split = 2;          // "100/50"
    unsigned int Seed = 1;

    // Reads the options (UsageError for a bad value, a kind that cannot be opened, or
    // without --db). The directory itself is checked by Check, after the command has read
    // its other options.
    static DatabaseOptions Read(const ArgParser& args);
    // UsageError unless Path names a directory that can be listed.
    void Check() const;
    // Seeds the program's generator with Seed, then loads Path into db as the window opens a
    // database (Kind, Scale, Mirror), and requires images of it (RequireImages). RefusedStep
    // when its pictures need more memory than is available.
    void Load(CFaceDB& db) const;
    // UsageError "no face images of kind \"K\" found in \"DIR\"" when db, loaded from Path,
    // holds no image: a database of another kind, or no database at all; followed by what the
    // load left out, when it did (NotLoadedNote).
    void RequireImages(const CFaceDB& db) const;
};

// The index of --input (item text or index), or fallback without it; nullopt as fallback
// makes the option required. Requires a type that computes vectors: the others are refused
// with UsageError.
int ReadInputType(const ArgParser& args, std::optional<int> fallback);

// --block B --begin N --end N --ct-scale, each as given (nullopt when absent). A block side
// outside 1..MaxBlockSide is refused here; one that does not fit the image is refused by the
// computation.
struct CosineOptions {
    std::optional<int> Block, Begin, End;
    bool CtScale = false;

    static CosineOptions Read(const ArgParser& args);
};

// ---- Help lines ----
// "  NAME" padded with blanks to column, then text; every further line of text is indented
// to column. Ends in a line break.
std::string OptionHelp(const std::string& name, const std::string& text, int column);
// The lines of DatabaseOptions, of --input-scale and of CosineOptions, descriptions at column.
std::string DatabaseOptionsHelp(int column);
std::string InputScaleHelp(int column);
std::string CosineOptionsHelp(int column);
// "  --kind  ..." lines listing the items of --kind, --scale and --split, items at column.
std::string DatabaseItemsHelp(int column);
// "  OPTION  \"a\", \"b\", ..." listing the items of one list option, items at column.
std::string ItemListHelp(const std::string& option, const std::vector<const char*>& texts, int column);
// Where the help of each item of a table starts: after the longest quoted item text.
constexpr int ItemHelpColumn = 30;
// "input types:" and a line per input type with its help (from the input type table).
std::string InputTypesHelp();
