#include "experiments/paired_tests.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// Average ranks of values (1-based), ties sharing the mean of their places.
std::vector<double> AverageRanks(const std::vector<double>& values) {
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<double> ranks(values.size());
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j + 1 < order.size() && values[order[j + 1]] == values[order[i]]) ++j;
        // places i+1 .. j+1 share their mean
        const double rank = (static_cast<double>(i + 1) + static_cast<double>(j + 1)) / 2.0;
        for (std::size_t k = i; k <= j; ++k) ranks[order[k]] = rank;
        i = j + 1;
    }
    return ranks;
}

// P(R+ = r) for r = 0 .. n(n+1)/2 under the null hypothesis: each rank k is in R+ with
// probability 1/2, c_k[r] = c_{k-1}[r] / 2 + c_{k-1}[r - k] / 2.
std::vector<double> SignedRankDistribution(int n) {
    std::vector<double> c(1, 1.0);
    for (int k = 1; k <= n; ++k) {
        std::vector<double> next(static_cast<std::size_t>(k) * static_cast<std::size_t>(k + 1) / 2 + 1, 0.0);
        for (std::size_t r = 0; r < c.size(); ++r) next[r] = c[r] * 0.5;
        for (std::size_t r = 0; r < c.size(); ++r) next[r + static_cast<std::size_t>(k)] += c[r] * 0.5;
        c = std::move(next);
    }
    return c;
}

// The regularized incomplete beta function I_x(a, b) by its continued fraction (modified Lentz),
// taken on the side where it converges fast.
double IncompleteBeta(double x, double a, double b) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    if (x > (a + 1.0) / (a + b + 2.0)) return 1.0 - IncompleteBeta(1.0 - x, b, a);
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
    constexpr double tiny = 1e-300;
    double f = 1.0, c = 1.0, d = 1.0 - (a + b) * x / (a + 1.0);
    if (std::fabs(d) < tiny) d = tiny;
    d = 1.0 / d;
    f = d;
    for (int m = 1; m <= 10000; ++m) {
        const double m2 = 2.0 * m;
        // even step: m (b - m) x / ((a + 2m - 1)(a + 2m))
        double numerator = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
        d = 1.0 + numerator * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1.0 + numerator / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        f *= d * c;
        // odd step: -(a + m)(a + b + m) x / ((a + 2m)(a + 2m + 1))
        numerator = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
        d = 1.0 + numerator * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1.0 + numerator / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        const double step = d * c;
        f *= step;
        if (std::fabs(step - 1.0) < 1e-16) break;
    }
    return front * f / a;
}

}  // namespace

WilcoxonResult WilcoxonSignedRank(std::span<const double> differences) {
    WilcoxonResult result;
    std::vector<double> d(differences.begin(), differences.end());
    if (d.empty()) return result;
    result.Zeros = static_cast<int>(std::count(d.begin(), d.end(), 0.0));
    result.Exact = d.size() <= 50 && result.Zeros == 0;
    d.erase(std::remove(d.begin(), d.end(), 0.0), d.end());
    if (d.empty()) return result;
    std::vector<double> magnitudes(d.size());
    std::transform(d.begin(), d.end(), magnitudes.begin(), [](double v) { return std::fabs(v); });
    const std::vector<double> ranks = AverageRanks(magnitudes);
    double plus = 0.0, minus = 0.0;
    for (std::size_t i = 0; i < d.size(); ++i) (d[i] > 0.0 ? plus : minus) += ranks[i];
    result.Statistic = std::min(plus, minus);
    const int n = static_cast<int>(d.size());
    if (result.Exact) {
        const std::vector<double> pmf = SignedRankDistribution(n);
        const std::size_t r = static_cast<std::size_t>(plus);   // cut to a whole number, as scipy does
        if (r == (pmf.size() - 1) / 2) {
            result.P = 1.0;
        } else {
            double less = 0.0, greater = 0.0;
            for (std::size_t k = 0; k <= r && k < pmf.size(); ++k) less += pmf[k];
            for (std::size_t k = r; k < pmf.size(); ++k) greater += pmf[k];
            result.P = std::clamp(2.0 * std::min(less, greater), 0.0, 1.0);
        }
        return result;
    }
    const double count = n;
    const double mean = count * (count + 1.0) * 0.25;
    double variance = count * (count + 1.0) * (2.0 * count + 1.0);
    // Each group of t equal ranks takes t(t^2 - 1)/2 off.
    std::vector<double> sorted = ranks;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
        const double t = static_cast<double>(j - i);
        if (t > 1.0) variance -= 0.5 * (t * (t * t - 1.0));
        i = j;
    }
    const double z = (result.Statistic - mean) / std::sqrt(variance / 24.0);
    result.P = std::erfc(std::fabs(z) / std::sqrt(2.0));
    return result;
}

MeanInterval MeanDifferenceInterval(std::span<const double> differences, double level) {
    MeanInterval m;
    m.Count = static_cast<int>(differences.size());
    if (differences.empty()) return m;
    for (double v : differences) m.Mean += v;
    m.Mean /= static_cast<double>(differences.size());
    if (differences.size() < 2) return m;
    double squares = 0.0;
    for (double v : differences) squares += (v - m.Mean) * (v - m.Mean);
    const double n = static_cast<double>(differences.size());
    const double half = StudentTQuantile(0.5 + level / 2.0, n - 1.0) * std::sqrt(squares / (n - 1.0)) / std::sqrt(n);
    m.Low = m.Mean - half;
    m.High = m.Mean + half;
    return m;
}

double StudentTCdf(double t, double df) {
    // P(T <= t) = 1 - I_x(df/2, 1/2) / 2 for t >= 0, x = df / (df + t^2); symmetric below 0.
    const double tail = 0.5 * IncompleteBeta(df / (df + t * t), df / 2.0, 0.5);
    return t >= 0.0 ? 1.0 - tail : tail;
}

double StudentTQuantile(double p, double df) {
    if (p == 0.5) return 0.0;
    if (p < 0.5) return -StudentTQuantile(1.0 - p, df);
    double low = 0.0, high = 1.0;
    while (StudentTCdf(high, df) < p && high < 1e300) high *= 2.0;
    // Bisection to the last bit: the cdf is monotone, so it cannot miss.
    for (int i = 0; i < 2000 && low < high; ++i) {
        const double mid = low + (high - low) / 2.0;
        if (mid == low || mid == high) break;
        (StudentTCdf(mid, df) < p ? low : high) = mid;
    }
    return high;
}
