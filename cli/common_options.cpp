/*
 * Turns the shared database, input-type and cosine options into plain values, and lays out the
 * help lines that describe them. DatabaseOptions goes through Read, then Check, then Load, which
 * seeds the generator, sets the database's fields and only then opens the directory. What the user
 * asked wrongly leaves as UsageError and a failed load as RefusedStep, and main picks the exit
 * code from that type. The help functions all end in OptionHelp, which alone knows the column
 * layout.
 */
#include "cli/common_options.h"

#include "cli/commands.h"

#include "facedb/random.h"
#include "facedb/split.h"
#include "features/block_cosine.h"
#include "features/input_types.h"

DatabaseOptions DatabaseOptions::Read(const ArgParser& args) {
    DatabaseOptions o;
    o.Path = args.Required("--db");
    // The fallback passed for each optional value is the member's own initializer, so without
    // --kind the value stays KindOrlFaces.
    o.Kind = args.Item("--kind", DbKindNames, DbKindCount, o.Kind);
    // An empty text means the kind can be opened. Refusing here stops the command before the
    // directory is touched.
    if (const std::string why = KindOpenProblem(o.Kind); !why.empty()) throw UsageError{"option --kind: " + why};
    o.Scale = args.TextItem("--scale", DbScaleNames, DbScaleCount, o.Scale);
    o.Mirror = args.Flag("--mirror");
    o.Split = args.Item("--split", TrainingPercentNames, TrainingPercentCount, o.Split);
    o.Seed = args.UInt("--seed", o.Seed);
    return o;
}

void DatabaseOptions::Check() const { CheckDatabaseDirectory(Path); }

void DatabaseOptions::Load(CFaceDB& db) const {
    // Seeding comes before the load, so that any draw made during it or after it starts from Seed.
    SeedRandom(Seed);
    // LoadDatabase takes only the path, so these fields have to be set before the call. Split is
    // not applied here; it stays in the struct for the command to use.
    db.ImageType = Kind;
    db.ScaleShift = Scale;
    db.MirrorImages = Mirror;
    if (const std::string why = db.LoadDatabase(Path); !why.empty())
        throw RefusedStep{"cannot open the face database \"" + Path + "\": " + why};
    // A load can succeed and still find no picture, which is the user's choice of path or kind and
    // so a UsageError, not a RefusedStep.
    RequireImages(db);
}

void DatabaseOptions::RequireImages(const CFaceDB& db) const {
    if (db.ClassCount > 0 && db.ImageCount > 0) return;
    throw UsageError{"no face images of kind \"" + std::string(DbKindNames[Kind]) + "\" found in \"" + Path + "\"" +
                     NotLoadedNote(db)};
}

int ReadInputType(const ArgParser& args, std::optional<int> fallback) {
    if (!fallback && !args.Has("--input")) throw UsageError{"missing option --input"};
    const std::vector<const char*>& texts = InputTypeTexts();
    // The 0 of value_or is never the result: without a fallback, the check above has already
    // required --input.
    const int type = args.Item("--input", texts.data(), static_cast<int>(texts.size()), fallback.value_or(0));
    // The index comes from InputTypeTexts but is used in InputTypeTable, so both must list the
    // types in the same order.
    if (const InputTypeRow& row = InputTypeTable()[type]; !row.Provided())
        throw UsageError{std::string("option --input: the input type \"") + row.Text +
                         "\" is not provided (it computes no vectors)"};
    return type;
}

CosineOptions CosineOptions::Read(const ArgParser& args) {
    // Absent and given stay distinct: nullopt leaves the default to the computation, so the 0
    // handed to Int is never used. The bounds fit an int, so the cast loses nothing.
    auto read = [&](const char* name, long long min, long long max) -> std::optional<int> {
        if (!args.Has(name)) return std::nullopt;
        return static_cast<int>(args.Int(name, 0, min, max));
    };
    CosineOptions o;
    o.Block = read("--block", 1, MaxBlockSide);
    o.Begin = read("--begin", -100000, 100000);
    o.End = read("--end", -100000, 100000);
    o.CtScale = args.Flag("--ct-scale");
    return o;
}

std::string OptionHelp(const std::string& name, const std::string& text, int column) {
    const std::string indent(static_cast<std::size_t>(column), ' ');
    std::string line = "  " + name;
    // With column 20, "  --db DIR" has 10 characters and gets 10 blanks. A name that reaches the
    // column gets a single blank instead, and the size test also keeps substr from starting beyond
    // the end of indent, which would throw.
    line += line.size() < indent.size() ? indent.substr(line.size()) : std::string(" ");
    for (char c : text) {
        line += c;
        if (c == '\n') line += indent;
    }
    return line + "\n";
}

std::string DatabaseOptionsHelp(int column) {
    return OptionHelp("--db DIR", "face database directory (one sub-directory per person)", column) +
           OptionHelp("--kind K", "database kind, item text or index (default \"orl_faces\")", column) +
           OptionHelp("--scale S", "image scale, item text (default \"1/4\")", column) +
           OptionHelp("--mirror", "add a mirrored copy of every image (\"Mirror images\")", column) +
           OptionHelp("--split OPTION", "training/test split, item text or index (default \"100/50\")", column) +
           OptionHelp("--seed N", "the \"srand\" seed of the program's generator (default 1)", column);
}

std::string InputScaleHelp(int column) {
    return OptionHelp("--input-scale F",
                      std::string("\"Input Scale\" of the raw input, of magnitude ") + InputScaleRange +
                          "\n(default by the scale: 6400, 2560, 1280, 640 for \"1\" ... \"1/8\")",
                      column);
}

std::string CosineOptionsHelp(int column) {
    return OptionHelp("--block B", "side of the cosine blocks, 1 to " + std::to_string(MaxBlockSide) + " (default 8)",
                      column) +
           OptionHelp("--begin N, --end N", "band of the cosine coefficients kept (default 0, 8)", column) +
           OptionHelp("--ct-scale", "tick \"Scale\": log-compressed cosine coefficients, smaller divisors", column);
}

std::string ItemListHelp(const std::string& option, const std::vector<const char*>& texts, int column) {
    return OptionHelp(option, ItemTexts(texts.data(), static_cast<int>(texts.size())), column);
}

// Takes no column, unlike its neighbours: the quoted item texts stand where option names would,
// and they need the wider ItemHelpColumn.
std::string InputTypesHelp() {
    std::string text = "input types:\n";
    for (const InputTypeRow& row : InputTypeTable())
        text += OptionHelp(std::string("\"") + row.Text + "\"", row.Help, ItemHelpColumn);
    return text;
}

std::string DatabaseItemsHelp(int column) {
    return OptionHelp("--kind", ItemTexts(DbKindNames, DbKindCount), column) +
           OptionHelp("--scale", ItemTexts(DbScaleNames, DbScaleCount), column) +
           OptionHelp("--split", ItemTexts(TrainingPercentNames, TrainingPercentCount), column);
}
