// Fuzz target for the network file reader: any bytes, decoded as a saved network file. Whatever
// they hold, decoding ends without reading outside them or allocating more than they can
// describe; a file it accepts holds 1 to 3 networks of sizes within the limits, exactly the
// weights those sizes need, and only finite numbers; and writing it again and reading that back
// gives the same file. A violation aborts, so the fuzzer reports it like a crash.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "experiments/network_file.h"

namespace {

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "network file invariant broken: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    NetworkFile file;
    std::string error;
    if (!DecodeNetworkFile(bytes, file, &error)) {
        Check(!error.empty(), "a refusal says why");
        Check(file.Networks.empty(), "a refused file leaves the result untouched");
        return 0;
    }
    Check(file.Networks.size() >= 1 && file.Networks.size() <= 3, "1 to 3 networks");
    Check(std::isfinite(file.Context.Input.InputScaleValue) && std::isfinite(file.Context.Input.DbScaleFactor),
          "finite input settings");
    for (const SavedNetwork& n : file.Networks) {
        Check(n.LayerCount >= 2 && n.LayerCount <= MaxLayers, "layer count within the limits");
        std::size_t weights = 0;
        for (int l = 0; l < n.LayerCount; ++l) {
            Check(n.Sizes[l] >= 1 && n.Sizes[l] <= MaxNeurons, "layer size within the limits");
            if (l > 0) weights += static_cast<std::size_t>(n.Sizes[l]) * static_cast<std::size_t>(n.Sizes[l - 1]);
        }
        Check(n.Weights.size() == weights, "exactly the weights the sizes need");
        Check(weights * 4 <= size, "no more weights than the bytes hold");
        for (float v : {n.Step, n.StepFrom, n.StepTo, n.InitRange, n.InitWidth})
            Check(std::isfinite(v), "finite settings");
        for (float w : n.Weights) Check(std::isfinite(w), "finite weights");
    }
    const std::vector<std::uint8_t> again = EncodeNetworkFile(file);
    NetworkFile reread;
    Check(DecodeNetworkFile(again, reread, &error), "a file written again reads back");
    Check(EncodeNetworkFile(reread) == again, "reading and writing again changes nothing");
    return 0;
}
