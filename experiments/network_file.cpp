/*
 * Carries trained networks between a live CMLP and a checked block of bytes. Going out,
 * SavedNetwork::From flattens a net, EncodeNetworkFile lays out the context and networks through
 * Writer and appends a checksum, and SaveNetworkFile hands the bytes on to be written. Coming
 * back, ReadNetworkFile loads the bytes, DecodeNetworkFile checks them through Reader,
 * NetworkFileMismatch compares contexts, and SavedNetwork::Into fills a net. Encoder and decoder
 * share no field list, so their statements must keep the same order and widths. Into checks
 * nothing itself and relies on the decoder's limits.
 */
#include "experiments/network_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "experiments/methods.h"
#include "experiments/metrics.h"
#include "facedb/face_db.h"
#include "facedb/output_file.h"

namespace {

// Eight characters without a terminating zero, so sizeof Magic is 8, which is also the offset of
// the version.
constexpr char Magic[8] = {'Z', 'R', 'V', 'K', 'N', 'E', 'T', '\n'};
constexpr std::uintmax_t MaxFileBytes = 512ull << 20;

// Bit-by-bit CRC, low bit first. 0u - (crc & 1u) is all ones when the low bit is set and zero
// otherwise, so the polynomial is mixed in only for a set bit, without a branch.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Builds the file image in memory. Numbers are split by shifts, not copied from memory, so the
// bytes are the same whatever the machine's byte order: 0x01020304 becomes 04 03 02 01, and -5
// becomes FB FF FF FF.
class Writer {
public:
    std::vector<std::uint8_t> Bytes;
    void U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) Bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void I32(int v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(bits);
    }
    void U8(unsigned char v) { Bytes.push_back(v); }
};

// Reads what Writer wrote, from bytes it does not own and which must outlive it. A short read is
// sticky: it sets Truncated, and later reads give zero, so a caller can read a run of fields and
// test once. At never passes Size, so Left() cannot wrap.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : Data(data), Size(size) {}
    bool Truncated = false;
    std::size_t Left() const { return Size - At; }
    std::uint32_t U32() {
        if (Left() < 4) return Fail();
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Data[At + i]) << (8 * i);
        At += 4;
        return v;
    }
    int I32() { return static_cast<int>(U32()); }
    float F32() {
        const std::uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    unsigned char U8() {
        if (Left() < 1) return static_cast<unsigned char>(Fail());
        return Data[At++];
    }

private:
    // Also drops any leftover bytes: with 3 left, U32 returns 0 and Left() becomes 0, so a
    // following U8 cannot succeed on the tail of a broken number.
    std::uint32_t Fail() {
        Truncated = true;
        At = Size;
        return 0;
    }
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t At = 0;
};

// %g gives at most six significant digits and no trailing zeros, so 0.5 reads "0.5", and the
// longest result fits the buffer easily.
std::string NumberText(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// The first number of a decoded file that is not finite, named, e.g. "MLP layer 1, neuron 4,
// input 7: weight nan is not a finite number"; "" when every number is finite. A NaN or an
// infinity in a network makes every output it reaches NaN, and nothing the program computes
// from such outputs is a result.
std::string NonFiniteValue(const NetworkFile& f) {
    auto bad = [](const std::string& what, float v) { return what + " " + NumberText(v) + " is not a finite number"; };
    if (!std::isfinite(f.Context.Input.InputScaleValue)) return bad("the input scale", f.Context.Input.InputScaleValue);
    if (!std::isfinite(f.Context.Input.DbScaleFactor)) return bad("the db scale factor", f.Context.Input.DbScaleFactor);
    for (const SavedNetwork& n : f.Networks) {
        const std::string name = NetworkRoleName(n.Role);
        const std::pair<const char*, float> settings[] = {{"step", n.Step},
                                                          {"step from", n.StepFrom},
                                                          {"step to", n.StepTo},
                                                          {"init range", n.InitRange},
                                                          {"init width", n.InitWidth}};
        for (const auto& [what, v] : settings)
            if (!std::isfinite(v)) return bad(name + " " + what, v);
        // w walks the flat Weights in step with l, j and k, so it must advance with every k. With
        // sizes 3, 2, 1, layer 1 takes indexes 0..5, and index 7 is layer 2, neuron 0, input 1.
        // Weights must hold the full count, which the decoder's resize ensures.
        std::size_t w = 0;
        for (int l = 1; l < n.LayerCount; ++l)
            for (int j = 0; j < n.Sizes[l]; ++j)
                for (int k = 0; k < n.Sizes[l - 1]; ++k, ++w)
                    if (!std::isfinite(n.Weights[w]))
                        return bad(name + " layer " + std::to_string(l) + ", neuron " + std::to_string(j) +
                                       ", input " + std::to_string(k) + ": weight",
                                   n.Weights[w]);
    }
    return "";
}

// The index may come straight from a file, so it is tested before use; one outside the list is
// shown as a bare number, such as 42.
std::string Quoted(const std::vector<const char*>& names, int index) {
    if (index >= 0 && index < static_cast<int>(names.size())) return std::string("\"") + names[index] + "\"";
    return std::to_string(index);
}

}  // namespace

// Takes a plain integer because the decoder also names roles just read from a file; an unknown
// value gives "?".
const char* NetworkRoleName(std::uint32_t role) {
    switch (role) {
        case RoleClassifier: return "MLP";
        case RoleRecirculation: return "NPCA";
        case RoleMetric: return "NNMetric";
        default: return "?";
    }
}

// The shape comes from LastLayer and Sizes. The net's weights must be allocated for that shape,
// and LastLayer must be below MaxLayers, or the copy would run past s.Sizes.
SavedNetwork SavedNetwork::From(const CMLP& net, NetworkRole role, int extra) {
    SavedNetwork s;
    s.Role = role;
    s.LayerCount = net.LastLayer + 1;
    for (int l = 0; l < s.LayerCount; ++l) s.Sizes[l] = net.Sizes[l];
    s.Step = net.Step;
    s.StepFrom = net.StepFrom;
    s.StepTo = net.StepTo;
    s.InitRange = net.InitRange;
    s.InitWidth = net.InitWidth;
    s.ConstStep = net.ConstStep;
    s.AdaptStep = net.AdaptStep;
    s.GaussInit = net.GaussInit;
    s.ConstFirstLayer = net.ConstFirstLayer;
    s.ConstLastLayer = net.ConstLastLayer;
    s.UseMirrorImages = net.UseMirrorImages;
    s.UseNegativeClasses = net.UseNegativeClasses;
    s.Extra = extra;
    // Layer, then neuron, then input: Into, NonFiniteValue and the file all count on this order,
    // since the flat list carries no indexes.
    for (int l = 1; l < s.LayerCount; ++l)
        for (int j = 0; j < s.Sizes[l]; ++j)
            for (int k = 0; k < s.Sizes[l - 1]; ++k) s.Weights.push_back(net.Weights[l][j][k]);
    return s;
}

// Needs a LayerCount of 2..MaxLayers and exactly as many Weights as the sizes imply. Whatever the
// net held before is replaced.
void SavedNetwork::Into(CMLP& net) const {
    net.LayerCount = LayerCount;
    // Entries past the last layer are cleared, so a net that had more layers keeps none of their
    // sizes: 400, 50, 40 is followed by zeros.
    for (int l = 0; l < MaxLayers; ++l) net.PendingSizes[l] = l < LayerCount ? Sizes[l] : 0;
    net.Sizes[0] = Sizes[0];
    net.FreeWeights();
    // Called without arguments, it can learn the shape only from the net, so the sizes have to be
    // set first.
    net.AllocWeights();
    std::size_t w = 0;
    for (int l = 1; l < LayerCount; ++l)
        for (int j = 0; j < Sizes[l]; ++j)
            for (int k = 0; k < Sizes[l - 1]; ++k) net.Weights[l][j][k] = Weights[w++];
    // The loop above writes the rows directly, so the net is told only once they hold their final
    // values.
    net.WeightsChanged();
    net.LastLayer = LayerCount - 1;
    net.Step = Step;
    net.StepFrom = StepFrom;
    net.StepTo = StepTo;
    net.InitRange = InitRange;
    net.InitWidth = InitWidth;
    net.ConstStep = ConstStep;
    net.AdaptStep = AdaptStep;
    net.GaussInit = GaussInit;
    net.ConstFirstLayer = ConstFirstLayer;
    net.ConstLastLayer = ConstLastLayer;
    net.UseMirrorImages = UseMirrorImages;
    net.UseNegativeClasses = UseNegativeClasses;
    net.Refusal.clear();
    // Set last, when shape, weights and settings are all in place.
    net.Ready = 1;
}

// Checks nothing. No weight count is written: the decoder works it out from the sizes, so Weights
// must match them. Sizes 3, 2, 1 mean 3*2 + 2*1 = 8 weights, or 32 bytes; one more or less would
// shift everything after it.
std::vector<std::uint8_t> EncodeNetworkFile(const NetworkFile& file) {
    Writer w;
    for (char c : Magic) w.U8(static_cast<unsigned char>(c));
    w.U32(NetworkFileVersion);
    const NetworkFileContext& c = file.Context;
    w.I32(c.MethodIndex);
    w.I32(c.MetricIndex);
    w.I32(c.Input.InputType);
    w.F32(c.Input.InputScaleValue);
    w.F32(c.Input.DbScaleFactor);
    w.I32(c.Input.BlockSize);
    w.I32(c.Input.BandBegin);
    w.I32(c.Input.BandEnd);
    w.U8(c.Input.CtScale ? 1 : 0);
    w.I32(c.DbKind);
    w.I32(c.ScaleShift);
    w.I32(c.Width);
    w.I32(c.Height);
    w.I32(c.ClassCount);
    w.U32(static_cast<std::uint32_t>(file.Networks.size()));
    for (const SavedNetwork& n : file.Networks) {
        w.U32(n.Role);
        w.I32(n.LayerCount);
        for (int l = 0; l < n.LayerCount; ++l) w.I32(n.Sizes[l]);
        for (float v : {n.Step, n.StepFrom, n.StepTo, n.InitRange, n.InitWidth}) w.F32(v);
        for (unsigned char v : {n.ConstStep, n.AdaptStep, n.GaussInit, n.ConstFirstLayer, n.ConstLastLayer,
                                n.UseMirrorImages, n.UseNegativeClasses})
            w.U8(v);
        w.I32(n.Extra);
        for (float v : n.Weights) w.F32(v);
    }
    // The checksum is computed before U32 appends it, so it covers the magic up to the last weight
    // but not itself.
    w.U32(Crc32(w.Bytes.data(), w.Bytes.size()));
    return w.Bytes;
}

// Everything is decoded into a local f and moved to file only after the last check, so a refusal
// leaves the caller's file as it was. error may be null.
bool DecodeNetworkFile(const std::vector<std::uint8_t>& bytes, NetworkFile& file, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    // The size test comes first so that memcmp has 8 bytes to read and the version after them is
    // complete.
    if (bytes.size() < sizeof Magic + 4 || std::memcmp(bytes.data(), Magic, sizeof Magic) != 0)
        return fail("not a Zarvik network file");
    Reader r(bytes.data() + sizeof Magic, bytes.size() - sizeof Magic);
    const std::uint32_t version = r.U32();
    // Tested before any other field and before the checksum, because a newer layout need not match
    // the reads below; the user then hears about the version, not about damage.
    if (version > NetworkFileVersion)
        return fail("version " + std::to_string(version) + " is newer than this program's " +
                    std::to_string(NetworkFileVersion));
    if (version == 0) return fail("version 0 is not a network file version");
    if (bytes.size() < sizeof Magic + 8) return fail("truncated file");
    // At least 16 bytes are present here, so this cannot wrap. The checksum is picked from the
    // tail directly, and the Reader still counts those 4 bytes, which is why 4 is set aside in the
    // tests below.
    const std::size_t body = bytes.size() - 4;
    std::uint32_t stored = 0;
    for (int i = 0; i < 4; ++i) stored |= static_cast<std::uint32_t>(bytes[body + i]) << (8 * i);

    NetworkFile f;
    NetworkFileContext& c = f.Context;
    c.MethodIndex = r.I32();
    c.MetricIndex = r.I32();
    c.Input.InputType = r.I32();
    c.Input.InputScaleValue = r.F32();
    c.Input.DbScaleFactor = r.F32();
    c.Input.BlockSize = r.I32();
    c.Input.BandBegin = r.I32();
    c.Input.BandEnd = r.I32();
    c.Input.CtScale = r.U8() != 0;
    c.DbKind = r.I32();
    c.ScaleShift = r.I32();
    c.Width = r.I32();
    c.Height = r.I32();
    c.ClassCount = r.I32();
    const std::uint32_t count = r.U32();
    // One test covers all the reads above. It must precede the count test, or a cut file would
    // read a count of 0 and be reported as holding 0 networks.
    if (r.Truncated) return fail("truncated file");
    if (count < 1 || count > 3) return fail("it holds " + std::to_string(count) + " networks, 1 to 3 allowed");
    for (std::uint32_t i = 0; i < count; ++i) {
        SavedNetwork n;
        n.Role = r.U32();
        // A short read gives role 0, which passes here and is caught by the Truncated test after
        // the layer count.
        if (n.Role > RoleMetric) return fail("unknown network kind " + std::to_string(n.Role));
        n.LayerCount = r.I32();
        if (r.Truncated) return fail("truncated file");
        // Must hold before the loop below, which writes into the fixed array Sizes.
        if (n.LayerCount < 2 || n.LayerCount > MaxLayers)
            return fail(std::string(NetworkRoleName(n.Role)) + " has " + std::to_string(n.LayerCount) +
                        " layers, 2 to " + std::to_string(MaxLayers) + " allowed");
        // 64 bits wide, so that a large product of sizes is not cut to a small count that would
        // pass the fit test below.
        std::uint64_t weights = 0;
        for (int l = 0; l < n.LayerCount; ++l) {
            n.Sizes[l] = r.I32();
            if (r.Truncated) return fail("truncated file");
            if (n.Sizes[l] < 1 || n.Sizes[l] > MaxNeurons)
                return fail(std::string(NetworkRoleName(n.Role)) + " layer " + std::to_string(l) + " has " +
                            std::to_string(n.Sizes[l]) + " neurons, 1 to " + std::to_string(MaxNeurons) +
                            " allowed");
            if (l > 0) weights += static_cast<std::uint64_t>(n.Sizes[l]) * static_cast<std::uint64_t>(n.Sizes[l - 1]);
        }
        n.Step = r.F32();
        n.StepFrom = r.F32();
        n.StepTo = r.F32();
        n.InitRange = r.F32();
        n.InitWidth = r.F32();
        n.ConstStep = r.U8();
        n.AdaptStep = r.U8();
        n.GaussInit = r.U8();
        n.ConstFirstLayer = r.U8();
        n.ConstLastLayer = r.U8();
        n.UseMirrorImages = r.U8();
        n.UseNegativeClasses = r.U8();
        n.Extra = r.I32();
        // The weights must fit in what is left before the checksum: checked before allocating.
        if (r.Truncated || r.Left() < 4 || weights > (r.Left() - 4) / 4) return fail("truncated file");
        // The fit test divides the bytes left instead of multiplying the weights, so it cannot
        // overflow: 8 weights need 36 bytes left, (36 - 4) / 4 = 8. The reads that follow
        // therefore cannot run short.
        n.Weights.resize(static_cast<std::size_t>(weights));
        for (float& v : n.Weights) v = r.F32();
        f.Networks.push_back(std::move(n));
    }
    if (r.Left() != 4) return fail(r.Left() < 4 ? "truncated file" : "unexpected bytes after the networks");
    // Compared after the structure, so a cut file or an impossible size gets its own message. The
    // range is the one the encoder summed.
    if (Crc32(bytes.data(), body) != stored) return fail("damaged file (checksum differs)");
    const std::string nonFinite = NonFiniteValue(f);
    if (!nonFinite.empty()) return fail(nonFinite);
    file = std::move(f);
    return true;
}

bool SaveNetworkFile(const std::string& path, const NetworkFile& file, std::string* error) {
    const std::vector<std::uint8_t> bytes = EncodeNetworkFile(file);
    return WriteBytesAtomically(path, bytes.data(), bytes.size(), error);
}

bool ReadNetworkFile(const std::string& path, NetworkFile& file, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::error_code ec;
    // With ec given, a missing path or a directory yields false instead of an exception.
    if (!std::filesystem::is_regular_file(path, ec)) return fail("not a readable file");
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return fail(ec.message());
    // Tested before the buffer is allocated, so the file's size cannot demand more memory than the
    // limit.
    if (size > MaxFileBytes) return fail("larger than any network file");
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // A file that cannot be opened, or is now shorter than its measured size, fails here. An empty
    // file passes and is refused by the decoder.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return fail("read error");
    return DecodeNetworkFile(bytes, file, error);
}

// Returns at the first difference, so the order of tests decides what the user is told. The method
// goes first because it decides whether the metric matters.
std::string NetworkFileMismatch(const NetworkFileContext& s, const NetworkFileContext& c) {
    auto differs = [](const std::string& what, const std::string& saved, const std::string& current) {
        return what + " " + saved + " in the file, " + current + " loaded";
    };
    if (s.MethodIndex != c.MethodIndex)
        return differs("method", Quoted(MethodTexts(), s.MethodIndex), Quoted(MethodTexts(), c.MethodIndex));
    // The metric matters where it chooses a network the file holds.
    const MethodRow* method = FindMethod(s.MethodIndex);
    // Two different plain metrics pass, since neither uses a saved network; a plain one against a
    // network one, or two different network ones, is refused.
    if (method != nullptr && method->TrainsMetricNetwork && s.MetricIndex != c.MetricIndex &&
        (IsNetworkMetric(s.MetricIndex) || IsNetworkMetric(c.MetricIndex)))
        return differs("metric", Quoted(MetricTexts(), s.MetricIndex), Quoted(MetricTexts(), c.MetricIndex));
    if (s.Input.InputType != c.Input.InputType)
        return differs("input type", Quoted(InputTypeTexts(), s.Input.InputType),
                       Quoted(InputTypeTexts(), c.Input.InputType));
    if (s.DbKind != c.DbKind) {
        const std::vector<const char*> kinds(DbKindNames, DbKindNames + DbKindCount);
        return differs("database kind", Quoted(kinds, s.DbKind), Quoted(kinds, c.DbKind));
    }
    if (s.Width != c.Width || s.Height != c.Height || s.ScaleShift != c.ScaleShift)
        return differs("image size", std::to_string(s.Width) + " x " + std::to_string(s.Height),
                       std::to_string(c.Width) + " x " + std::to_string(c.Height));
    if (s.ClassCount != c.ClassCount)
        return differs("class count", std::to_string(s.ClassCount), std::to_string(c.ClassCount));
    // The settings that change the input vectors of this input type.
    const InputTypeRow* type = FindInputType(s.Input.InputType);
    // Only settings the input type reads are compared, so a changed block size does not refuse a
    // type that ignores it. A type without a row reads none.
    const unsigned reads = type != nullptr ? type->Reads : 0u;
    // Exact comparison works because the file keeps the float's bits.
    if ((reads & ReadsInputScale) && s.Input.InputScaleValue != c.Input.InputScaleValue)
        return differs("Input Scale", NumberText(s.Input.InputScaleValue), NumberText(c.Input.InputScaleValue));
    if ((reads & ReadsCtScale) && s.Input.CtScale != c.Input.CtScale)
        return differs("\"Scale\"", s.Input.CtScale ? "ticked" : "clear", c.Input.CtScale ? "ticked" : "clear");
    if ((reads & ReadsBand) && (s.Input.BandBegin != c.Input.BandBegin || s.Input.BandEnd != c.Input.BandEnd))
        return differs("band", std::to_string(s.Input.BandBegin) + ".." + std::to_string(s.Input.BandEnd),
                       std::to_string(c.Input.BandBegin) + ".." + std::to_string(c.Input.BandEnd));
    if ((reads & ReadsBlock) && s.Input.BlockSize != c.Input.BlockSize)
        return differs("block size", std::to_string(s.Input.BlockSize), std::to_string(c.Input.BlockSize));
    return "";
}
