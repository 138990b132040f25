/*
 * Chooses chart axis limits that fall on whole ticks: NiceScale tries ever larger round steps
 * until the range fits the allowed count, and Decades widens a range to powers of ten, each
 * returning the struct's defaults for unusable input.
 */
#include "view/axis_scale.h"

#include <algorithm>
#include <cmath>

AxisScale NiceScale(double lo, double hi, int intervals, bool integers) {
    AxisScale scale;
    if (!std::isfinite(lo) || !std::isfinite(hi)) return scale;
    intervals = std::max(intervals, 1);
    // 5..5 becomes 5..10 and 0..0 becomes 0..1, so the logarithm below gets a positive number.
    if (hi <= lo) hi = lo + (lo != 0.0 ? std::fabs(lo) : 1.0);
    // step = m * 10^e with m in {1, 2, 2.5, 5}: the smallest that covers lo..hi in `intervals` steps
    const double rough = (hi - lo) / intervals;
    double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 0.0;
    for (int decade = 0; decade < 4 && step == 0.0; ++decade, power *= 10.0)
        for (double m : {1.0, 2.0, 2.5, 5.0}) {
            const double s = m * power;
            // Whole steps for counts: 2.5 only from 25 on.
            if (integers && (s < 1.0 || (m == 2.5 && s < 10.0))) continue;
            // The 1e-9 keeps a limit already on a tick from gaining a step through rounding. For
            // 0..37 in 5 intervals, a step of 5 needs 8 and 10 needs 4, so 10 is taken.
            if (std::ceil(hi / s - 1e-9) - std::floor(lo / s + 1e-9) <= intervals) {
                step = s;
                break;
            }
        }
    if (step == 0.0) step = power;
    scale.Step = step;
    scale.Min = std::floor(lo / step + 1e-9) * step;
    scale.Max = std::ceil(hi / step - 1e-9) * step;
    scale.Ticks = static_cast<int>(std::lround((scale.Max - scale.Min) / step)) + 1;
    // Digits that show m * 10^e exactly: none for e >= 0 (2.5 needs one more below 10).
    const int exponent = static_cast<int>(std::floor(std::log10(step) + 1e-9));
    const double mantissa = step / std::pow(10.0, exponent);
    // 0.25 has exponent -1 and mantissa 2.5, hence 2 digits; 25 needs none.
    scale.Decimals = std::max(0, -exponent + (std::fabs(mantissa - 2.5) < 1e-9 ? 1 : 0));
    return scale;
}

DecadeScale Decades(double lo, double hi) {
    DecadeScale scale;
    if (!(hi > 0.0) || !std::isfinite(hi)) return scale;
    if (!(lo > 0.0) || lo > hi) lo = hi;
    scale.Min = std::pow(10.0, std::floor(std::log10(lo)));
    scale.Max = std::pow(10.0, std::ceil(std::log10(hi)));
    // 100..100 has no length, so it becomes 100..1000.
    if (scale.Max <= scale.Min) scale.Max = scale.Min * 10.0;
    return scale;
}
