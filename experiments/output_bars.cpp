/*
 * Picks the classes to draw by setting aside the own and recognised ones, filling the remaining
 * places by highest output, and sorting the result by class.
 */
#include "experiments/output_bars.h"

#include <algorithm>
#include <cmath>
#include <numeric>

// The multiplier is odd, so different classes never share a key. Class 2 wraps to 1013904226 and
// precedes class 1.
unsigned TieOrder(int c) { return static_cast<unsigned>(c) * 2654435761u; }

int OutputBarCount(int count) { return std::clamp(count, 0, MaxOutputBars); }

std::vector<int> OutputBarClasses(const float* outputs, int count, int ownClass, int winner) {
    std::vector<int> classes(static_cast<std::size_t>(std::max(count, 0)));
    std::iota(classes.begin(), classes.end(), 0);
    if (count <= MaxOutputBars) return classes;
    auto higher = [outputs](int a, int b) {
        // NaN is handled apart because its comparisons are all false, which would break the
        // consistent order partial_sort needs.
        const bool nanA = std::isnan(outputs[a]), nanB = std::isnan(outputs[b]);
        if (nanA != nanB) return nanB;   // a number before NaN
        if (!nanA && outputs[a] != outputs[b]) return outputs[a] > outputs[b];
        return TieOrder(a) < TieOrder(b);
    };
    std::vector<int> kept;
    for (int c : {ownClass, winner})
        if (c >= 0 && c < count && std::find(kept.begin(), kept.end(), c) == kept.end()) kept.push_back(c);
    // 98 to 100 places, as equal or out-of-range classes are not kept twice.
    const std::size_t rest = static_cast<std::size_t>(MaxOutputBars) - kept.size();
    classes.erase(std::remove_if(classes.begin(), classes.end(),
                                 [&](int c) { return std::find(kept.begin(), kept.end(), c) != kept.end(); }),
                  classes.end());
    std::partial_sort(classes.begin(), classes.begin() + static_cast<std::ptrdiff_t>(rest), classes.end(), higher);
    classes.resize(rest);
    classes.insert(classes.end(), kept.begin(), kept.end());
    std::sort(classes.begin(), classes.end());
    return classes;
}
