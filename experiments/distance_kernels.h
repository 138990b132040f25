#pragma once
// The plain metrics of many pairs at once: the distances of a block of probe vectors to every
// vector of a list of candidates, for a recognition run that compares each image with all the
// others. Each distance is the float that the metric's own function (metrics.cpp) gives for
// that pair: the candidates sit side by side in the lanes of a vector register and each lane
// runs the function's loop for its candidate, the same operations on the same values in the
// same ascending order of components; nothing is summed in another order and no multiply is
// fused with an add. So the kernels change the speed, never a bit.
//
// Layout: the candidates are kept in groups of Lanes(), a group component by component, so
// that one load fetches component i of a whole group; every probe of a block reuses the group
// while it is in the registers.
//
// Requires: a probe has Length() values; the out rows have room for PaddedCount() values.
// Ensures: out[p * stride + k] = Distance(probes[p], candidate k) for every candidate k that
// is not Missing() (a NaN distance as OneNaN gives it, as Distance does); the entries of missing candidates and of the padding are written with
// values that mean nothing (the caller sets what a missing vector gives).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

class ComponentBlock {
public:
    // Candidates a vector register holds side by side.
    static int Lanes();

    // Lays out count vectors of length values; vectors[k] may be null (candidate k is missing).
    // Allocates only when the block must grow.
    void Assign(const float* const* vectors, int count, int length);

    int Count() const { return count_; }
    int Length() const { return length_; }
    // Count() rounded up to whole groups: the length of a row of distances.
    int PaddedCount() const { return groups_ * Lanes(); }
    int Groups() const { return groups_; }
    // Group g: component i of its candidate j at Group(g)[i * Lanes() + j].
    const float* Group(int g) const {
        return values_.data() + static_cast<std::size_t>(g) * static_cast<std::size_t>(length_) * Lanes();
    }
    // The candidates given without a vector, ascending.
    const std::vector<int>& Missing() const { return missing_; }

private:
    std::vector<float> values_;
    std::vector<int> missing_;
    int count_ = 0, length_ = 0, groups_ = 0;
};

// What a kernel measures: probes[0..ProbeCount) against every candidate of Candidates, row p
// of the distances at Out + p * Stride (see above); L0Threshold for the metric "L0".
struct BlockArgs {
    const float* const* Probes;
    int ProbeCount;
    const ComponentBlock& Candidates;
    float L0Threshold;
    float* Out;
    std::size_t Stride;
};
using BlockDistanceFunction = void (*)(const BlockArgs& args);

// One kernel per plain metric, each the lane form of the function of the same name in metrics.cpp.
namespace distance_kernels {
void Euclidian(const BlockArgs& args);
void L0(const BlockArgs& args);
void Hamming(const BlockArgs& args);
void Chess(const BlockArgs& args);
void Cosine(const BlockArgs& args);
}  // namespace distance_kernels

// Every distance that is not a number is this one NaN. The sign and payload of the NaN an
// operation gives depend on the order the compiler put its operands in, which differs between
// builds and between a lane and a scalar loop; a score file would show the sign.
inline float OneNaN(float d) { return d != d ? std::numeric_limits<float>::quiet_NaN() : d; }

// An unsigned key that orders distances as the candidate lists are sorted: ascending, -0 as
// +0, NaN last (a.Value - b.Value < 0 exactly when a.Value < b.Value for floats).
inline std::uint32_t CandidateKey(float value) {
    const float v = value == 0.0f ? 0.0f : value;
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return v != v ? 0xFFFFFFFFu : (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// The index of the first of the smallest of values[0..n) by CandidateKey, index skip passed
// over (-1: none); n when no index is left. A stable sort by CandidateKey puts this one first.
int FirstOfSmallest(const float* values, int n, int skip);
