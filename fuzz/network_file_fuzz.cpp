// Fuzz target for the network file reader: any bytes, decoded as a saved network file. Whatever
// they hold, decoding ends without reading outside them or allocating more than they can
// describe; a file it accepts holds 1 to 3 networks of sizes within the limits, exactly the
// weights those sizes need, and only finite numbers; and writing it again and reading that back
// gives the same file. A violation aborts, so the fuzzer reports it like a crash.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "experiments/network_file.h"
#include "fuzz/invariant.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    NetworkFile file;
    std::string error;
    if (!DecodeNetworkFile(bytes, file, &error)) {
        Invariant(!error.empty(), "a refusal says why");
        Invariant(file.Networks.empty(), "a refused file leaves the result untouched");
        return 0;
    }
    Invariant(file.Networks.size() >= 1 && file.Networks.size() <= 3, "1 to 3 networks");
    Invariant(std::isfinite(file.Context.Input.InputScaleValue) && std::isfinite(file.Context.Input.DbScaleFactor),
          "finite input settings");
    for (const SavedNetwork& n : file.Networks) {
        Invariant(n.LayerCount >= 2 && n.LayerCount <= MaxLayers, "layer count within the limits");
        std::size_t weights = 0;
        for (int l = 0; l < n.LayerCount; ++l) {
            Invariant(n.Sizes[l] >= 1 && n.Sizes[l] <= MaxNeurons, "layer size within the limits");
            if (l > 0) weights += static_cast<std::size_t>(n.Sizes[l]) * static_cast<std::size_t>(n.Sizes[l - 1]);
        }
        Invariant(n.Weights.size() == weights, "exactly the weights the sizes need");
        Invariant(weights * 4 <= size, "no more weights than the bytes hold");
        for (float v : {n.Step, n.StepFrom, n.StepTo, n.InitRange, n.InitWidth})
            Invariant(std::isfinite(v), "finite settings");
        for (float w : n.Weights) Invariant(std::isfinite(w), "finite weights");
    }
    const std::vector<std::uint8_t> again = EncodeNetworkFile(file);
    NetworkFile reread;
    Invariant(DecodeNetworkFile(again, reread, &error), "a file written again reads back");
    Invariant(EncodeNetworkFile(reread) == again, "reading and writing again changes nothing");
    return 0;
}
