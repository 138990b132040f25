#pragma once
// Which classes the "nn output" chart shows. A bar of 10 pixels a class fits a hundred
// classes in a readable picture; with more, the chart shows the MaxOutputBars classes of the
// highest outputs, always with the image's own class and the recognised one among them, in
// class order. NaN counts as the lowest output; among equal outputs (an untrained network
// gives thousands of -1) the order is TieOrder's, a fixed scramble of the classes, so that
// the bars are never simply the first classes by name. The face view and the demonstration's
// slides draw the same bars.

#include <vector>

constexpr int MaxOutputBars = 100;

// The order of classes of equal outputs: by c * 2654435761 mod 2^32, ascending.
unsigned TieOrder(int c);

// The number of bars for count classes: count, at most MaxOutputBars.
int OutputBarCount(int count);

// The classes of the bars, in class order: 0..count-1 up to MaxOutputBars classes, otherwise
// the rule above. ownClass and winner outside 0..count-1 are not added.
// Requires: outputs holds count values.
std::vector<int> OutputBarClasses(const float* outputs, int count, int ownClass, int winner);
