#pragma once
// Round axis scales for the research charts: limits and a tick step a reader can add up in
// the head (1, 2, 2.5 or 5 times a power of ten), and whole decades for a log axis.

// A linear axis from Min to Max with a tick every Step (Ticks ticks, both ends included).
struct AxisScale {
    double Min = 0.0;
    double Max = 1.0;
    double Step = 0.2;
    int Ticks = 6;
    int Decimals = 1;   // digits after the point that show every tick exactly
};

// The smallest round scale holding lo..hi with at most `intervals` steps (>= 1). With
// integers the step is at least 1 (loop counts). An empty range (hi <= lo) is widened around
// lo; non-finite values give the scale 0..1.
AxisScale NiceScale(double lo, double hi, int intervals, bool integers = false);

// Whole decades holding lo..hi for a log axis: Min = 10^floor(log10 lo), Max = 10^ceil(log10
// hi), at least one decade. Requires lo > 0 (anything else gives 1..10 around hi, or 0.1..1).
struct DecadeScale {
    double Min = 0.1;
    double Max = 1.0;
};
DecadeScale Decades(double lo, double hi);
