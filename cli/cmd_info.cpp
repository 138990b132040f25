// zarvik-cli info: loads a face database, splits it, and reports what the window would show.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "cli/cli_args.h"
#include "cli/commands.h"
#include "facedb/face_db.h"
#include "facedb/face_tree.h"
#include "facedb/random.h"
#include "facedb/split.h"

namespace {

int RunInfo(const std::vector<std::string>& argv) {
    const ArgParser args(argv, {"--db", "--kind", "--scale", "--split", "--seed"}, {"--mirror", "--json"});
    const std::string dbPath = args.Required("--db");
    const int kind = args.Item("--kind", DbKindNames, DbKindCount, KindOrlFaces);
    const int scale = args.Item("--scale", DbScaleNames, DbScaleCount, 2);
    const int split = args.Item("--split", TrainingPercentNames, TrainingPercentCount, 2);
    const unsigned int seed = args.UInt("--seed", 1);
    const bool mirror = args.Flag("--mirror");
    const bool json = args.Flag("--json");
    CheckDatabaseDirectory(dbPath);

    // The workbench's data are large fixed tables: keep them off the stack.
    auto rawImages = std::make_unique<CClassSet<unsigned char>>();
    auto db = std::make_unique<CFaceDB>(rawImages.get());
    FaceTree tree;
    SeedRandom(seed);
    db->ImageType = kind;
    db->ScaleShift = scale;
    db->MirrorImages = mirror;
    db->LoadDatabase(dbPath);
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
            .Add("persons_beyond_limit", db->ClassesBeyondLimit)
            .Add("images_beyond_limit", db->ImagesBeyondLimit)
            .Add("width", db->Width)
            .Add("height", db->Height)
            .Add("full_width", db->FullWidth)
            .Add("full_height", db->FullHeight)
            .Add("sample_size", db->SampleSize)
            .Add("training_images", trainingImages)
            .Add("test_images", testImages)
            .Add("authorized_classes", authorized)
            .Add("negative_classes", negative);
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
    }
    return 0;
}

const CommandRegistration Registration({
    "info",
    "info --db DIR [--kind K] [--scale S] [--mirror] [--split OPTION] [--seed N] [--json]",
    RunInfo,
});

}  // namespace
