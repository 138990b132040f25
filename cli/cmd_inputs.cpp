// zarvik-cli inputs: loads a face database as "Open Face DB" does and computes the network
// input of every image for one input type; prints the last status text and the vector length,
// and with --out writes every image's vector with its class, sample name and training mark.
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/cli_args.h"
#include "cli/commands.h"
#include "cli/common_options.h"
#include "cli/exit_codes.h"
#include "facedb/face_db.h"
#include "facedb/face_tree.h"
#include "facedb/output_file.h"
#include "facedb/split.h"
#include "features/network_input.h"
#include "workbench/experiment_settings.h"

namespace {

// The position in this array is the format number: RunInputs takes 1 to mean two output files and
// 0 to mean WriteCsv, so a new format goes at the end. Its length is also given as a literal 2 in
// InputsHelp and RunInputs.
const char* const OutFormats[2] = {"csv", "npy"};

std::string InputsHelp() {
    return "usage: zarvik-cli inputs --db DIR [--kind K] [--scale S] [--mirror] --input TYPE\n"
           "                         [--input-scale F] [--block B] [--begin N] [--end N] [--ct-scale]\n"
           "                         [--split OPTION] [--seed N] [--out FILE [--format csv|npy]] [--json]\n"
           "Loads a face database as \"Open Face DB\" does, computes the network input of every image\n"
           "and prints the last status text and the vector length. A computation the window refuses\n"
           "prints its status text on stderr and no figure (exit 3).\n"
           "\n" +
           DatabaseOptionsHelp(20) +
           OptionHelp("--input TYPE", FindSetting("input")->Help, 20) +
           InputScaleHelp(20) + CosineOptionsHelp(20) +
           OptionHelp("--out FILE",
                      "write one row per image, in database order (class by class, sample by\n"
                      "sample, mirrored copies included)",
                      20) +
           OptionHelp("--format F",
                      "csv (default): a header row \"class,sample,training,v0,v1,...\", then\n"
                      "per image the class name, the sample name, the training mark (1 or 0)\n"
                      "and the vector's values;\n"
                      "npy: FILE holds a float32 array of images x length, and FILE.rows.csv\n"
                      "(header \"class,sample,training\") the class, sample and training mark\n"
                      "of each row, in the same order",
                      20) +
           OptionHelp("--json", "one JSON object instead of the text report", 20) +
           "\n"
           "An output file is written whole or not at all: to a temporary file beside it, renamed over\n"
           "it at the end (a symbolic link is written through; a directory, a FIFO or a device is\n"
           "refused before the database is read). With npy, FILE is removed before FILE.rows.csv is\n"
           "replaced, so the two never describe different runs.\n"
           "\nitems:\n" +
           DatabaseItemsHelp(12) + ItemListHelp("--input", InputTypeTexts(), 12) +
           OptionHelp("--format", ItemTexts(OutFormats, 2), 12) + "\n" + InputTypesHelp();
}

// The file beside an .npy array that names its rows.
std::string RowsFileName(const std::string& path) { return path + ".rows.csv"; }

// Shortest text that reads back as the same float.
std::string FloatText(float value) {
    char buffer[32];
    // Without a format or precision, to_chars picks the fewest digits that still give the float
    // back: 0.1f becomes "0.1", not 0.100000001. It ignores the locale, so the decimal sign is a
    // point and cannot be mistaken for the CSV comma. It writes no terminating zero, hence the
    // string is built from buffer up to result.ptr; 32 bytes hold any float in this form.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The names are copies, but Vector points into the CClassSet the rows were gathered from. That set
// must stay alive and unchanged until the rows are written; the length of the vector is not stored
// here and travels as a separate argument.
struct Row {
    std::string ClassName, SampleName;
    bool Training;
    const float* Vector;
};

// The images that hold a vector, in database order.
std::vector<Row> Rows(const CFaceDB& db, const CClassSet<float>& set) {
    std::vector<Row> rows;
    for (int c = 0; c < db.ClassCount; ++c) {
        const ClassRecord& cls = db.Classes[c];
        for (int s = 0; s < cls.SampleCount; ++s) {
            const float* v = set.At(c, s);
            // An image without a vector gives no row, so a row's number is not the image's number:
            // if the second of three images has none, the third becomes row 1, counted from 0.
            if (v == nullptr) continue;
            const SampleRecord& sample = cls.Samples[s];
            rows.push_back({std::string(cls.Name, strnlen(cls.Name, sizeof cls.Name)),
                            std::string(sample.Name, strnlen(sample.Name, sizeof sample.Name)),
                            sample.Training != 0, v});
        }
    }
    return rows;
}

// Opens an output file; OutputFailure when it cannot be.
void Open(OutputFile& file, const std::string& path) {
    std::string error;
    if (!file.Open(path, &error)) throw OutputFailure{error};
}

// Text collected and written in large pieces.
class Buffered {
public:
    explicit Buffered(OutputFile& file) : file_(file) {}
    // What is still pending reaches the file here, so the object must be destroyed before its file
    // is committed.
    ~Buffered() { Flush(); }
    void Add(const std::string& text) {
        pending_ += text;
        // The threshold is 1,048,576 bytes and is tested after the append, so a single write can
        // exceed it by part of the last text.
        if (pending_.size() >= (1u << 20)) Flush();
    }
    void Flush() {
        file_.Write(pending_);
        pending_.clear();
    }

private:
    OutputFile& file_;
    std::string pending_;
};

// The columns every row begins with.
std::string RowHeader() { return "class,sample,training"; }

std::string RowFields(const Row& row) {
    return CsvField(row.ClassName) + "," + CsvField(row.SampleName) + (row.Training ? ",1" : ",0");
}

void WriteCsv(const std::string& path, const std::vector<Row>& rows, int length) {
    OutputFile file;
    Open(file, path);
    {
        // The braces end the life of this buffer before Commit below; without them the last part
        // of the table, up to a megabyte, would reach the file only after it had been committed.
        Buffered out(file);
        // A header row, so that a table reader takes the file without being told its columns.
        std::string header = RowHeader();
        // A length of 3 gives the header class,sample,training,v0,v1,v2.
        for (int k = 0; k < length; ++k) header += ",v" + std::to_string(k);
        out.Add(header + "\n");
        for (const Row& row : rows) {
            std::string line = RowFields(row);
            for (int k = 0; k < length; ++k) {
                line += ',';
                line += FloatText(row.Vector[k]);
            }
            line += '\n';
            out.Add(line);
        }
    }
    std::string error;
    if (!file.Commit(&error)) throw OutputFailure{error};
}

// NumPy's .npy format 1.0: magic, header length, a dict padded with blanks to a multiple of
// 64 bytes ending in a line break, then the little-endian float32 values row by row. The rows
// file beside it names each row; the two are committed together, so that they never describe
// different runs.
void WriteNpy(const std::string& path, const std::vector<Row>& rows, int length) {
    // The floats are written below as they lie in memory, so on a big-endian machine the bytes
    // would contradict the '<f4' in the header; such a build stops here.
    static_assert(std::endian::native == std::endian::little, "the array is written as '<f4'");
    std::string header = "{'descr': '<f4', 'fortran_order': False, 'shape': (" + std::to_string(rows.size()) +
                         ", " + std::to_string(length) + "), }";
    // 10 bytes of preamble, the dict and 1 line break. For 400 rows of 64 values the dict has 62
    // characters: total is 73, 73 % 64 is 9, so 55 blanks follow and the file's header ends at
    // byte 128. The outer % 64 gives 0 blanks instead of 64 when total is a multiple already.
    const std::size_t total = 10 + header.size() + 1;
    header.append((64 - total % 64) % 64, ' ');
    header += '\n';
    OutputFile array, names;
    Open(array, path);
    Open(names, RowsFileName(path));
    // The last two bytes hold the length of the dict with its padding and line break, low byte
    // first: 118 in the example above, stored as 118 and 0. The ten preamble bytes are not counted
    // in it.
    const unsigned char preamble[10] = {0x93, 'N', 'U', 'M', 'P', 'Y', 1, 0,
                                        static_cast<unsigned char>(header.size() & 0xff),
                                        static_cast<unsigned char>(header.size() >> 8)};
    array.Write(preamble, sizeof preamble);
    array.Write(header);
    for (const Row& row : rows) array.Write(row.Vector, sizeof(float) * static_cast<std::size_t>(length));
    {
        // Has its own braces for the same reason as in WriteCsv: the names must be in the file
        // before CommitPair.
        Buffered out(names);
        out.Add(RowHeader() + "\n");
        for (const Row& row : rows) out.Add(RowFields(row) + "\n");
    }
    std::string error;
    if (!OutputFile::CommitPair(array, names, &error)) throw OutputFailure{error};
}

// The input computation's sets, kept together.
struct InputData {
    CClassSet<float> RawInput, TransformInput;
    // Gives out the addresses of the two members, so this object must stay where it is while the
    // result is in use. Repeated calls name the same two sets: RunInputs clears them through one
    // result and computes into them through the next.
    InputSets Sets() { return {&RawInput, &TransformInput}; }
};

int RunInputs(const std::vector<std::string>& argv) {
    const ArgParser args(argv, {"--db", "--kind", "--scale", "--input", "--block", "--begin", "--end", "--seed", "--input-scale",
                          "--split", "--out", "--format"},
                         {"--mirror", "--ct-scale", "--json"});
    const DatabaseOptions database = DatabaseOptions::Read(args);
    const std::string& dbPath = database.Path;
    const int kind = database.Kind, scale = database.Scale, split = database.Split;
    const bool mirror = database.Mirror;
    const int type = ReadInputType(args, std::nullopt);
    const CosineOptions cosine = CosineOptions::Read(args);
    InputSettings settings;
    settings.BlockSize = cosine.Block.value_or(8);
    settings.BandBegin = cosine.Begin.value_or(0);
    settings.BandEnd = cosine.End.value_or(8);
    settings.CtScale = cosine.CtScale;
    const bool json = args.Flag("--json");
    const std::optional<std::string> out = args.Value("--out");
    // Refused rather than ignored, since without --out no file is written and the format would
    // have no effect.
    if (args.Has("--format") && !out) throw UsageError{"option --format: needs --out FILE"};
    const int format = args.TextItem("--format", OutFormats, 2, 0);
    // Where the output goes is checked before the database is read.
    if (out) {
        std::vector<std::string> files = {*out};
        // The npy format also writes a rows file, whose name the user did not type, so it gets the
        // same check.
        if (format == 1) files.push_back(RowsFileName(*out));
        for (const std::string& file : files) {
            const std::string problem = OutputPathProblem(file);
            if (!problem.empty()) throw UsageError{"option --out: cannot write \"" + file + "\": " + problem};
        }
        // The rows file can be the same file as the array under another name, for example a
        // symbolic link out.npy.rows.csv that points to out.npy; writing both would then leave
        // only one.
        if (files.size() == 2 && SameOutputFile(files[0], files[1]))
            throw UsageError{"option --out: \"" + files[1] + "\" is \"" + files[0] + "\" itself"};
    }
    std::optional<float> inputScale;
    if (args.Has("--input-scale")) inputScale = ParseInputScale(*args.Value("--input-scale"));
    database.Check();

    // Open the database as the window does: load, scale factor, cleared sets, input scale text.
    auto rawImages = std::make_unique<CClassSet<unsigned char>>();
    auto db = std::make_unique<CFaceDB>(rawImages.get());
    // A global pointer to the database, set before loading and cleared after SplitTrainingTest, so
    // that it is not left pointing at db once this function has returned.
    TheFaceDB = db.get();
    database.Load(*db);
    settings.DbScaleFactor = DbScaleFactorFor(scale);
    auto data = std::make_unique<InputData>();
    InputState state;
    ClearInputData(data->Sets(), state);
    const std::string inputScaleText = InputScaleTextFor(scale);
    std::sscanf(inputScaleText.c_str(), "%f", &settings.InputScaleValue);
    if (inputScale) settings.InputScaleValue = *inputScale;
    settings.InputType = type;

    std::string status;
    const InputOutcome outcome = ComputeNetworkInput(*db, *rawImages, data->Sets(), settings, state,
                                                     [&](const std::string& text) { status = text; });
    // The training marks, drawn as the window draws them after computing the inputs.
    FaceTree tree;
    // Must come before Rows, which copies each sample's Training mark.
    SplitTrainingTest(*db, tree, split, mirror);
    TheFaceDB = nullptr;

    // A refused computation gives no vectors and no figures: its status text says why.
    const CClassSet<float>& active = *outcome.ActiveInput;
    const int length = active.Empty ? 0 : active.VectorLength;
    // Returns before any output file is opened, and before a figure is printed.
    if (!outcome.Computed || active.Empty || length <= 0) {
        std::fprintf(stderr, "zarvik-cli inputs: refused: %s%s\n", status.c_str(),
                     out ? ("; nothing written to " + *out).c_str() : "");
        return ExitRefused;
    }
    if (out) {
        const std::vector<Row> rows = Rows(*db, active);
        if (format == 0)
            WriteCsv(*out, rows, length);
        else
            WriteNpy(*out, rows, length);
        // The report goes to stderr with --json, whose stdout holds the JSON alone.
        std::fprintf(json ? stderr : stdout, "wrote %zu rows of %d values to %s\n", rows.size(), length,
                     out->c_str());
    }
    std::vector<std::string> firstValues;
    // The tests run from left to right, so Classes[0] and its first vector are looked at only when
    // they exist. If the first image has no vector, first_values is an empty list; otherwise it
    // holds at most 8 numbers.
    if (!active.Empty && db->ClassCount > 0 && db->Classes[0].SampleCount > 0 && active.Vectors[0][0] != nullptr)
        for (int k = 0; k < length && k < 8; ++k) firstValues.push_back(JsonNumber(active.Vectors[0][0][k]));

    if (json) {
        JsonObject o;
        o.Add("status", status)
            .Add("length", length)
            .Add("computed", outcome.Computed)
            .Add("input", InputTypeTable()[type].Text)
            .Add("input_index", type)
            .Add("db", dbPath)
            .Add("kind", DbKindNames[kind])
            .Add("scale", DbScaleNames[scale])
            .Add("classes", db->ClassCount)
            .Add("images", db->ImageCount)
            .Add("width", db->Width)
            .Add("height", db->Height)
            .Add("input_scale", inputScale ? *args.Value("--input-scale") : inputScaleText)
            .Add("active_input_scale", state.ActiveInputScale)
            .Add("db_scale_factor", settings.DbScaleFactor);
        // A mean is printed only when TransformDataTaken accepts it for this database and state;
        // null keeps the key in place and differs from a mean of 0.
        if (!TransformDataTaken(InputSource::Fourier, *db, state))
            o.Add("modulus_mean", nullptr);
        else
            o.Add("modulus_mean", state.ModulusMean);
        if (!TransformDataTaken(InputSource::Cosine, *db, state))
            o.Add("cosine_mean", nullptr);
        else
            o.Add("cosine_mean", state.CosineMean);
        o.AddRaw("first_values", JsonArray(firstValues));
        std::printf("%s\n", o.Str().c_str());
    } else {
        std::printf("%s\nlength %d\n", status.c_str(), length);
    }
    return ExitSuccess;
}

// Constructed with the program's static objects, so the command is handed over without main naming
// it. InputsHelp is passed as a function, and its text is built only when that is called.
const CommandRegistration Registration({
    "inputs",
    "inputs --db DIR [--kind K] [--scale S] [--mirror] --input TYPE [--input-scale F] [--block B] [--begin N] "
    "[--end N] [--ct-scale] [--split OPTION] [--seed N] [--out FILE [--format csv|npy]] [--json]",
    InputsHelp,
    RunInputs,
});

}   // namespace
