#include <gtest/gtest.h>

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
// recognised one among them, in class order; equal outputs keep the lower class, NaN is lowest.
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
    // 0.998 - 1 of 998, ..., 5998 (6), ... down to the lowest classes of the last level taken.
    std::vector<int> expected = {4, 17};
    for (int level = 999; expected.size() < static_cast<std::size_t>(MaxOutputBars); --level)
        for (int c = level; c < n && expected.size() < static_cast<std::size_t>(MaxOutputBars); c += 1000)
            expected.push_back(c);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(bars, expected);
}

}  // namespace
