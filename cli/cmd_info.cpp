// zarvik-cli info: loads a face database, splits it, and reports what the window would show.
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/exit_codes.h"
#include "facedb/face_db.h"
#include "facedb/face_tree.h"
#include "facedb/output_file.h"
#include "facedb/split.h"
#include "facedb/split_protocol.h"
#include "workbench/protocol_options.h"

namespace {

// The protocol options info takes, as the experiment names them.
const char* const ProtocolValueOptions[] = {"--folds", "--fold", "--train-per-person", "--train-list", "--test-list"};

// The shared database options and the ones added here are given the same column, 18, so that they
// line up as one list; a change of width has to be made in every call.
std::string InfoHelp() {
    return "usage: zarvik-cli info --db DIR [--kind K] [--scale S] [--mirror] [--split OPTION] [--seed N]\n"
           "                       [--folds K --fold I | --leave-one-out --fold I | --train-per-person N |\n"
           "                        --train-list FILE --test-list FILE]\n"
           "                       [--save-train-list FILE] [--save-test-list FILE] [--list] [--json]\n"
           "Loads a face database as \"Open Face DB\" does, splits it into training and test images\n"
           "and reports what the window would show, and every picture the load left out, with the\n"
           "reason (\"not loaded: s1/1.pgm is 168 x 192; kind \"orl_faces\" reads 92 x 112 ...\"; with\n"
           "--json the \"not_loaded\" list and the counts other_size, too_large and unreadable). A\n"
           "directory that holds no image of the kind is refused (exit 2), and so is a database whose\n"
           "pictures need more memory than is available (exit 3).\n"
           "\n" +
           DatabaseOptionsHelp(18) +
           OptionHelp("--folds K, --fold I",
                      "instead of the split: k-fold cross-validation (see \"experiment --help\"),\n"
                      "and likewise --leave-one-out, --train-per-person N, --train-list FILE\n"
                      "and --test-list FILE",
                      18) +
           OptionHelp("--save-train-list FILE",
                      "write the training images, one person/file a line (mirrored copies\n"
                      "follow their originals and are not listed), for --train-list",
                      18) +
           OptionHelp("--save-test-list FILE", "write the test images likewise, for --test-list", 18) +
           OptionHelp("--list",
                      "also print the face tree as the window shows it, two blanks of\n"
                      "indent a level; \" *\" marks an authorized class or a training\n"
                      "image, \" #\" a negative class (with --json: a \"tree\" member)",
                      18) +
           OptionHelp("--json", "one JSON object instead of the text report", 18) + "\nitems:\n" +
           DatabaseItemsHelp(11);
}

// The tree as indented lines: the node's text after two blanks per level.
void PrintTree(const FaceTreeNode& node, int depth) {
    // The width of "%*s" applies to an empty string, which gives only blanks: depth 2 prints four
    // of them, depth 0 none. A node is printed before its children, so the lines follow the tree
    // from the top down.
    std::printf("%*s%s\n", 2 * depth, "", node.Text.c_str());
    for (const auto& child : node.Children) PrintTree(*child, depth + 1);
}

// The tree as JSON: {"text": ..., "children": [...]} (children only where there are some).
std::string TreeJson(const FaceTreeNode& node) {
    JsonObject o;
    o.Add("text", node.Text);
    if (node.HasChildren()) {
        std::vector<std::string> children;
        for (const auto& child : node.Children) children.push_back(TreeJson(*child));
        // The children are already JSON text from the recursion, so they go in raw; Add would take
        // them as a plain string value. A leaf gets no "children" member at all.
        o.AddRaw("children", JsonArray(children));
    }
    return o.Str();
}

// Works in the order options, output paths, load, split, list files, report. Whatever can be
// refused from the command line alone is refused before the costly load, and the report comes
// last, so a failure on the way leaves nothing on stdout.
int RunInfo(const std::vector<std::string>& argv) {
    const ArgParser args(argv,
                         {"--db", "--kind", "--scale", "--split", "--seed", "--folds", "--fold", "--train-per-person",
                          "--train-list", "--test-list", "--save-train-list", "--save-test-list"},
                         {"--mirror", "--json", "--list", "--leave-one-out"});
    const DatabaseOptions database = DatabaseOptions::Read(args);
    std::map<std::string, std::string> protocolValues;
    // Adding 2 to the pointer skips the dashes, so "--folds" is stored under "folds"; every name
    // in the array therefore has to begin with "--". Options not given leave no entry.
    for (const char* option : ProtocolValueOptions)
        if (const auto value = args.Value(option)) protocolValues[option + 2] = *value;
    // A flag has no text of its own, so "on" stands for it among the protocol values.
    if (args.Flag("--leave-one-out")) protocolValues["leave-one-out"] = "on";
    // Entered only when it was really given, so that ReadProtocolOptions does not see a default as
    // the user's choice. The split index used further down comes from DatabaseOptions instead.
    if (args.Has("--split")) protocolValues["split"] = *args.Value("--split");
    const ProtocolOptions protocol = ReadProtocolOptions(protocolValues);
    const std::optional<std::string> saveTrain = args.Value("--save-train-list"), saveTest = args.Value("--save-test-list");
    for (const auto& [option, path] : {std::make_pair("--save-train-list", saveTrain), std::make_pair("--save-test-list", saveTest)})
        if (path) {
            // An empty text means the path can be written. The pair carries the option's name
            // along, so the message says which of the two paths was wrong.
            const std::string problem = OutputPathProblem(*path);
            if (!problem.empty()) throw UsageError{std::string("option ") + option + ": cannot write \"" + *path + "\": " + problem};
        }
    // With one file for both, the second list would replace the first.
    if (saveTrain && saveTest && SameOutputFile(*saveTrain, *saveTest))
        throw UsageError{"options --save-train-list and --save-test-list name the same file \"" + *saveTest + "\""};
    const std::string& dbPath = database.Path;
    const int kind = database.Kind, scale = database.Scale, split = database.Split;
    const unsigned int seed = database.Seed;
    const bool mirror = database.Mirror;
    const bool json = args.Flag("--json");
    const bool list = args.Flag("--list");
    database.Check();

    // The database keeps working on this image set through a raw pointer, so the set is declared
    // first and thereby destroyed after it.
    auto rawImages = std::make_unique<CClassSet<unsigned char>>();
    auto db = std::make_unique<CFaceDB>(rawImages.get());
    FaceTree tree;
    // The filter has to be in place before Load. It captures keep by value, since the variable of
    // the if statement is gone by the time loading asks; the key is person and file joined by a
    // slash, such as "s1/3.pgm".
    if (const auto keep = protocol.LoadOnly())
        db->Selects = [keep](const std::string& person, const std::string& file) { return keep->count(person + "/" + file) > 0; };
    database.Load(*db);
    const std::string status = LoadStatusText(*db);
    if (protocol.Protocol.UsesShares()) {
        SplitTrainingTest(*db, tree, split, mirror);
    } else {
        // The protocol marks the images first, and the custom split below then runs on those
        // marks, so the two calls must keep this order. A reason returned here ends the command as
        // a usage error although the database is already loaded, because the marking needs the
        // loaded images.
        if (const std::string why = MarkByProtocol(*db, protocol.Protocol); !why.empty())
            throw UsageError{"option " + protocol.OptionName() + ": " + why};
        SplitTrainingTest(*db, tree, TrainingPercentCustom, mirror);
    }
    std::string error;
    // The two writes stop at the first failure, so error holds the reason of the one that failed.
    // If the test list fails, a training list already written stays in place.
    if ((saveTrain && !WriteTextFileAtomically(*saveTrain, ImageListText(*db, true), &error)) ||
        (saveTest && !WriteTextFileAtomically(*saveTest, ImageListText(*db, false), &error)))
        throw OutputFailure{error};
    const std::string splitText = protocol.Protocol.UsesShares() ? std::string("split \"") + TrainingPercentNames[split] + "\""
                                                                 : protocol.Protocol.Describe();

    // Counted after the split, from the marks it left on classes and samples. Test images are not
    // counted but are the remainder: 400 images with 240 marked for training give 160.
    int trainingImages = 0, authorized = 0, negative = 0;
    for (int c = 0; c < db->ClassCount; ++c) {
        const ClassRecord& cls = db->Classes[c];
        authorized += cls.Authorized ? 1 : 0;
        negative += cls.Negative ? 1 : 0;
        for (int s = 0; s < cls.SampleCount; ++s) trainingImages += cls.Samples[s].Training ? 1 : 0;
    }
    const int testImages = db->ImageCount - trainingImages;

    if (json) {
        JsonObject o;
        // "split" gives the name for the --split index even when folds or lists decided the
        // division; "protocol" tells what was in force.
        o.Add("status", status)
            .Add("db", dbPath)
            .Add("kind", DbKindNames[kind])
            .Add("scale", DbScaleNames[scale])
            .Add("split", TrainingPercentNames[split])
            .Add("protocol", splitText)
            .Add("seed", seed)
            .Add("mirror", mirror)
            .Add("classes", db->ClassCount)
            .Add("images", db->ImageCount)
            .Add("other_size", db->NotLoaded.OtherSize)
            .Add("too_large", db->NotLoaded.TooLarge)
            .Add("unreadable", db->NotLoaded.Unreadable)
            .Add("width", db->Width)
            .Add("height", db->Height)
            .Add("full_width", db->FullWidth)
            .Add("full_height", db->FullHeight)
            .Add("sample_size", db->SampleSize)
            .Add("training_images", trainingImages)
            .Add("test_images", testImages)
            .Add("authorized_classes", authorized)
            .Add("negative_classes", negative);
        // Each text is quoted by JsonString first, as AddRaw takes the array as finished JSON.
        // This member is present even when nothing was left out, whereas "tree" appears only with
        // --list.
        std::vector<std::string> notLoaded;
        for (const std::string& text : db->NotLoaded.Texts) notLoaded.push_back(JsonString(text));
        o.AddRaw("not_loaded", JsonArray(notLoaded));
        if (list) {
            // The tree has a row of top-level nodes and no single root, hence an array here and a
            // loop starting at depth 0 in the text report.
            std::vector<std::string> nodes;
            for (const auto& node : tree.TopLevel()) nodes.push_back(TreeJson(*node));
            o.AddRaw("tree", JsonArray(nodes));
        }
        std::printf("%s\n", o.Str().c_str());
    } else {
        std::printf("%s\n", status.c_str());
        std::printf("database %s: kind \"%s\", scale \"%s\"%s\n", dbPath.c_str(), DbKindNames[kind],
                    DbScaleNames[scale], mirror ? ", mirrored copies" : "");
        std::printf("%d classes, %d images of %d x %d pixels (%d bytes each)\n", db->ClassCount, db->ImageCount,
                    db->Width, db->Height, db->SampleSize);
        std::printf("%s, seed %u: %d training images, %d test images, %d authorized classes, "
                    "%d negative classes\n",
                    splitText.c_str(), seed, trainingImages, testImages, authorized, negative);
        for (const std::string& text : db->NotLoaded.Texts) std::printf("not loaded: %s\n", text.c_str());
        if (list)
            for (const auto& node : tree.TopLevel()) PrintTree(*node, 0);
    }
    // Failures found above leave by exception, so this is the only code the function itself
    // returns.
    return ExitSuccess;
}

const CommandRegistration Registration({
    "info",
    "info --db DIR [--kind K] [--scale S] [--mirror] [--split OPTION|--folds K --fold I|...] [--seed N] [--list] [--json]",
    InfoHelp,
    RunInfo,
});

}  // namespace
