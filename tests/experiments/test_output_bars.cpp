#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "experiments/output_bars.h"

namespace {

TEST(OutputBars, EveryClassUpToTheLimit) {
    std::vector<float> outputs(MaxOutputBars, 0.0f);
    std::vector<int> all(MaxOutputBars);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(OutputBarClasses(outputs.data(), MaxOutputBars, 3, 5), all);
    EXPECT_EQ(OutputBarCount(40), 40);
    EXPECT_EQ(OutputBarCount(6000), MaxOutputBars);
}

// Beyond the limit: the classes of the highest outputs, with the image's own class and the
// recognised one among them, in class order; NaN is lowest.
TEST(OutputBars, TheHighestOutputsWithTheOwnClassAndTheWinner) {
    const int n = 6000;
    std::vector<float> outputs(n);
    for (int c = 0; c < n; ++c) outputs[static_cast<std::size_t>(c)] = -1.0f + static_cast<float>(c % 1000) * 0.001f;
    outputs[17] = std::numeric_limits<float>::quiet_NaN();
    const std::vector<int> bars = OutputBarClasses(outputs.data(), n, 17, 4);
    ASSERT_EQ(bars.size(), static_cast<std::size_t>(MaxOutputBars));
    EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end()));
    // The own class (NaN) and the winner are there however low their outputs.
    EXPECT_EQ(bars[0], 4);
    EXPECT_EQ(bars[1], 17);
    // The 98 others: the output 0.999 - 1 of classes 999, 1999, ..., 5999 (6 of them), then
    // 0.998 - 1 of 998, ..., 5998, ...: 16 whole levels, and of the 17th (983, ..., 5983) the
    // two first in the order of ties.
    std::vector<int> expected = {4, 17};
    for (int level = 999; level > 983; --level)
        for (int c = level; c < n; c += 1000) expected.push_back(c);
    std::vector<int> last = {983, 1983, 2983, 3983, 4983, 5983};
    std::sort(last.begin(), last.end(), [](int a, int b) { return TieOrder(a) < TieOrder(b); });
    expected.insert(expected.end(), last.begin(), last.begin() + 2);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(bars, expected);
}

// Equal outputs (an untrained classifier's -1 everywhere) show scrambled classes, not the first
// hundred by name.
TEST(OutputBars, EqualOutputsAreNotTheFirstClasses) {
    const std::vector<float> outputs(6000, -1.0f);
    const std::vector<int> bars = OutputBarClasses(outputs.data(), 6000, 5000, 5000);
    ASSERT_EQ(bars.size(), static_cast<std::size_t>(MaxOutputBars));
    EXPECT_GT(bars.back(), 5000);
    EXPECT_GT(std::count_if(bars.begin(), bars.end(), [](int c) { return c >= 3000; }), 30);
    EXPECT_NE(std::find(bars.begin(), bars.end(), 5000), bars.end());
}

}  // namespace
