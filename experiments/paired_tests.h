#pragma once
// Whether two settings differ by more than their runs do: paired tests over the differences
// d_i = a_i - b_i of runs that both settings made on the same seed (or fold).
//
//   WilcoxonSignedRank   the two-sided p-value of the signed-rank test exactly as
//                        scipy.stats.wilcoxon(d) gives it with its defaults (scipy 1.10:
//                        zero_method "wilcox", no continuity correction, method "auto")
//   MeanDifferenceInterval   mean(d) with the two-sided t-interval over the paired
//                        differences: mean +- t(1 - alpha/2, n - 1) sd / sqrt(n), sd with n - 1
//
// The signed-rank test takes no distribution for granted; the t-interval says how large the
// difference is. Sums run in index order, so every figure repeats bit for bit.

#include <optional>
#include <span>

struct WilcoxonResult {
    // min(R+, R-): the sum of the ranks of |d| above zero or below it, whichever is smaller.
    double Statistic = 0.0;
    std::optional<double> P;   // none without a difference to rank (no runs, or only zeros)
    bool Exact = false;        // the exact null distribution (else the normal approximation)
    int Zeros = 0;             // differences of zero, dropped before ranking
};

// scipy's rule, which this follows to the letter: with at most 50 differences and none zero the
// p-value is the exact one of R+ (ties get average ranks, and R+ is then cut to a whole
// number); otherwise zeros are dropped and the normal approximation is used, its variance
// reduced for ties: z = (T - n(n+1)/4) / sqrt((n(n+1)(2n+1) - sum t(t^2-1)/2) / 24), p = 2 sf(|z|).
WilcoxonResult WilcoxonSignedRank(std::span<const double> differences);

struct MeanInterval {
    double Mean = 0.0;
    std::optional<double> Low, High;   // none for fewer than two differences
    int Count = 0;
};
// Requires 0 < level < 1 (0.95 for the 95 % interval).
MeanInterval MeanDifferenceInterval(std::span<const double> differences, double level);

// Student's t distribution with df degrees of freedom (df >= 1): its distribution function
// (scipy.stats.t.cdf's to about 1e-15) and its quantile, the t with StudentTCdf(t) = p for
// 0 < p < 1, found to the last bit (scipy's t.ppf inverts its own cdf to about 2e-10 only).
double StudentTCdf(double t, double df);
double StudentTQuantile(double p, double df);
