#pragma once
// Saved networks: the trained networks of one recognition method in a small binary file, so
// that a network can be trained once and recognise again later, in the window or the CLI.
//
// Format, version 1, all numbers little-endian (u32, i32, f32 as IEEE 754 single):
//   magic "ZRVKNET\n" (8 bytes), u32 version
//   i32 method index, i32 metric index
//   the input: i32 type, f32 input scale, f32 db scale factor, i32 block, i32 begin, i32 end,
//              u8 ct scale
//   the database geometry: i32 kind, i32 scale shift, i32 width, i32 height, i32 classes
//   u32 number of networks (1..3), then per network:
//     u32 role (0 classifier "MLP", 1 recirculation "NPCA", 2 metric "NNMetric")
//     i32 layer count (2..5), i32 sizes[layer count]
//     f32 step, step from, step to, init range, init width
//     u8 constant step, adaptive step, gauss init, const first layer, const last layer,
//        use mirror images, use negative classes
//     i32 role extra (NPCA: hidden count; NNMetric: pair mode; classifier: 0)
//     f32 weights: for layers l = 1.., neurons j < sizes[l], inputs k < sizes[l-1]
//   u32 CRC-32 (the zlib polynomial) of every byte before it
// Files are written to a temporary name and renamed, so a crash never leaves half a file.
//
// Loading first decodes and checks the whole file (truncated, garbage, a newer version, sizes
// beyond the limits, a weight or a setting that is NaN or infinite: refused with a text naming
// what is wrong), then compares it with the loaded database and input (refused with a text
// naming what differs), and only then changes any network.

#include <cstdint>
#include <string>
#include <vector>

#include "features/input_types.h"
#include "nn/mlp.h"

constexpr std::uint32_t NetworkFileVersion = 1;

enum NetworkRole : std::uint32_t { RoleClassifier = 0, RoleRecirculation = 1, RoleMetric = 2 };

// What the networks were trained for; a file loads only where these agree.
struct NetworkFileContext {
    int MethodIndex = 0;
    int MetricIndex = 0;
    InputSettings Input;
    int DbKind = 0, ScaleShift = 0, Width = 0, Height = 0, ClassCount = 0;
};

struct SavedNetwork {
    std::uint32_t Role = RoleClassifier;
    int LayerCount = 0;
    int Sizes[MaxLayers] = {};
    float Step = 0, StepFrom = 0, StepTo = 0, InitRange = 0, InitWidth = 0;
    unsigned char ConstStep = 0, AdaptStep = 0, GaussInit = 0, ConstFirstLayer = 0, ConstLastLayer = 0,
                  UseMirrorImages = 0, UseNegativeClasses = 0;
    int Extra = 0;
    std::vector<float> Weights;   // layer by layer, row by row

    // Copies a ready network; Extra is the caller's (hidden count, pair mode).
    static SavedNetwork From(const CMLP& net, NetworkRole role, int extra);
    // Makes net hold these sizes, settings and weights, ready to use (LayerCount, PendingSizes,
    // AllocWeights, the rows, WeightsChanged, Ready). Requires: the file was checked.
    void Into(CMLP& net) const;
};

struct NetworkFile {
    NetworkFileContext Context;
    std::vector<SavedNetwork> Networks;
};

std::vector<std::uint8_t> EncodeNetworkFile(const NetworkFile& file);
// Decodes bytes; false with error ("truncated", "not a Zarvik network file", "version 7 is
// newer than this program's 1", "MLP layer 1, neuron 0, input 3: weight nan is not a finite
// number", ...) when they are not a whole, valid file of finite numbers.
bool DecodeNetworkFile(const std::vector<std::uint8_t>& bytes, NetworkFile& file, std::string* error);

bool SaveNetworkFile(const std::string& path, const NetworkFile& file, std::string* error);
// Reads and decodes path (files over 512 MiB are refused unread); error gets the reason alone.
bool ReadNetworkFile(const std::string& path, NetworkFile& file, std::string* error);
// "" when a file saved for `saved` can be used with `current`; otherwise the first difference,
// e.g. "input type \"cosine part\" in the file, \"raw image vector\" loaded".
std::string NetworkFileMismatch(const NetworkFileContext& saved, const NetworkFileContext& current);

// The role's name in texts: "MLP", "NPCA", "NNMetric".
const char* NetworkRoleName(std::uint32_t role);
