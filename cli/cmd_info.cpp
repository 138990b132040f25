// zarvik-cli info: loads a face database, splits it, and reports what the window would show.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/exit_codes.h"
#include "facedb/face_db.h"
#include "facedb/face_tree.h"
#include "facedb/split.h"

namespace {

std::string InfoHelp() {
    return "usage: zarvik-cli info --db DIR [--kind K] [--scale S] [--mirror] [--split OPTION] [--seed N]\n"
           "                       [--list] [--json]\n"
           "Loads a face database as \"Open Face DB\" does, splits it into training and test images\n"
           "and reports what the window would show, and every picture the load left out, with the\n"
           "reason (\"not loaded: s1/1.pgm is 168 x 192; kind \"orl_faces\" reads 92 x 112 ...\"; with\n"
           "--json the \"not_loaded\" list and the counts other_size, too_large and unreadable). A\n"
           "directory that holds no image of the kind is refused (exit 2), and so is a database whose\n"
           "pictures need more memory than is available (exit 3).\n"
           "\n" +
           DatabaseOptionsHelp(18) +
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
        o.AddRaw("children", JsonArray(children));
    }
    return o.Str();
}

int RunInfo(const std::vector<std::string>& argv) {
    const ArgParser args(argv, {"--db", "--kind", "--scale", "--split", "--seed"}, {"--mirror", "--json", "--list"});
    const DatabaseOptions database = DatabaseOptions::Read(args);
    const std::string& dbPath = database.Path;
    const int kind = database.Kind, scale = database.Scale, split = database.Split;
    const unsigned int seed = database.Seed;
    const bool mirror = database.Mirror;
    const bool json = args.Flag("--json");
    const bool list = args.Flag("--list");
    database.Check();

    auto rawImages = std::make_unique<CClassSet<unsigned char>>();
    auto db = std::make_unique<CFaceDB>(rawImages.get());
    FaceTree tree;
    database.Load(*db);
    const std::string status = LoadStatusText(*db);
    SplitTrainingTest(*db, tree, split, mirror);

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
        o.Add("status", status)
            .Add("db", dbPath)
            .Add("kind", DbKindNames[kind])
            .Add("scale", DbScaleNames[scale])
            .Add("split", TrainingPercentNames[split])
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
        std::vector<std::string> notLoaded;
        for (const std::string& text : db->NotLoaded.Texts) notLoaded.push_back(JsonString(text));
        o.AddRaw("not_loaded", JsonArray(notLoaded));
        if (list) {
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
        std::printf("split \"%s\", seed %u: %d training images, %d test images, %d authorized classes, "
                    "%d negative classes\n",
                    TrainingPercentNames[split], seed, trainingImages, testImages, authorized, negative);
        for (const std::string& text : db->NotLoaded.Texts) std::printf("not loaded: %s\n", text.c_str());
        if (list)
            for (const auto& node : tree.TopLevel()) PrintTree(*node, 0);
    }
    return ExitSuccess;
}

const CommandRegistration Registration({
    "info",
    "info --db DIR [--kind K] [--scale S] [--mirror] [--split OPTION] [--seed N] [--list] [--json]",
    InfoHelp,
    RunInfo,
});

}  // namespace
