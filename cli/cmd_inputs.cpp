// zarvik-cli inputs: loads a face database as "Open Face DB" does and computes the network
// input of every image for one input type; prints the last status text and the vector length.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli_args.h"
#include "cli/commands.h"
#include "facedb/face_db.h"
#include "facedb/random.h"
#include "features/network_input.h"

namespace {

// The sets of the workbench, off the stack (each is a fixed table of 1,500 slots).
struct InputData {
    CClassSet<float> RawInput, FourierData, CosineData, TransformInput;
    InputSets Sets() { return {&RawInput, &FourierData, &CosineData, &TransformInput}; }
};

int RunInputs(const std::vector<std::string>& argv) {
    const ArgParser args(argv, {"--db", "--kind", "--scale", "--input", "--block", "--begin", "--end", "--seed"},
                         {"--mirror", "--ct-scale", "--json"});
    const std::string dbPath = args.Required("--db");
    const int kind = args.Item("--kind", DbKindNames, DbKindCount, KindOrlFaces);
    const int scale = args.Item("--scale", DbScaleNames, DbScaleCount, 2);
    if (!args.Has("--input")) throw UsageError{"missing option --input"};
    const int type = args.Item("--input", InputTypeNames, InputTypeCount, 0);
    InputSettings settings;
    // Any integer reaches the computation, which refuses block sizes it cannot use.
    settings.BlockSize = static_cast<int>(args.Int("--block", 8, -1000000, 1000000));
    settings.BandBegin = static_cast<int>(args.Int("--begin", 0, -1000000, 1000000));
    settings.BandEnd = static_cast<int>(args.Int("--end", 8, -1000000, 1000000));
    settings.CtScale = args.Flag("--ct-scale");
    const unsigned int seed = args.UInt("--seed", 1);
    const bool mirror = args.Flag("--mirror");
    const bool json = args.Flag("--json");
    CheckDatabaseDirectory(dbPath);

    // Open the database as the window does: load, scale factor, cleared sets, input scale text.
    auto rawImages = std::make_unique<CClassSet<unsigned char>>();
    auto db = std::make_unique<CFaceDB>(rawImages.get());
    TheFaceDB = db.get();
    SeedRandom(seed);
    db->ImageType = kind;
    db->ScaleShift = scale;
    db->MirrorImages = mirror;
    db->LoadDatabase(dbPath);
    settings.DbScaleFactor = DbScaleFactorFor(scale);
    auto data = std::make_unique<InputData>();
    InputState state;
    ClearInputData(data->Sets(), state);
    const std::string inputScaleText = InputScaleTextFor(scale);
    std::sscanf(inputScaleText.c_str(), "%f", &settings.InputScaleValue);
    settings.InputType = type;

    std::string status;
    const InputOutcome outcome = ComputeNetworkInput(*db, *rawImages, data->Sets(), settings, state,
                                                     [&](const std::string& text) { status = text; });
    TheFaceDB = nullptr;

    const CClassSet<float>& active = *outcome.ActiveInput;
    const int length = active.Empty ? 0 : active.VectorLength;
    std::vector<std::string> firstValues;
    if (!active.Empty && db->ClassCount > 0 && db->Classes[0].SampleCount > 0 && active.Vectors[0][0] != nullptr)
        for (int k = 0; k < length && k < 8; ++k) firstValues.push_back(JsonNumber(active.Vectors[0][0][k]));

    if (json) {
        JsonObject o;
        o.Add("status", status)
            .Add("length", length)
            .Add("computed", outcome.Computed)
            .Add("input", InputTypeNames[type])
            .Add("input_index", type)
            .Add("db", dbPath)
            .Add("kind", DbKindNames[kind])
            .Add("scale", DbScaleNames[scale])
            .Add("classes", db->ClassCount)
            .Add("images", db->ImageCount)
            .Add("width", db->Width)
            .Add("height", db->Height)
            .Add("input_scale", inputScaleText)
            .Add("active_input_scale", state.ActiveInputScale)
            .Add("db_scale_factor", settings.DbScaleFactor);
        if (data->FourierData.Empty)
            o.Add("modulus_mean", nullptr);
        else
            o.Add("modulus_mean", state.ModulusMean);
        if (data->CosineData.Empty)
            o.Add("cosine_mean", nullptr);
        else
            o.Add("cosine_mean", state.CosineMean);
        o.AddRaw("first_values", JsonArray(firstValues));
        std::printf("%s\n", o.Str().c_str());
    } else {
        std::printf("%s\nlength %d\n", status.c_str(), length);
    }
    return 0;
}

const CommandRegistration registration({
    "inputs",
    "inputs --db DIR [--kind K] [--scale S] [--mirror] --input TYPE [--block B] [--begin N] [--end N] "
    "[--ct-scale] [--seed N] [--json]",
    RunInputs,
});

}   // namespace
