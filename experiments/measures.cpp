#include "experiments/measures.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {

constexpr float Infinity = std::numeric_limits<float>::infinity();

double Rate(std::size_t count, std::size_t base) { return static_cast<double>(count) / static_cast<double>(base); }

// Scores that are numbers, ascending, -0 as 0 (so equal values are one group), and how many
// scores the set held in all (NaN included): the rates' base.
struct SortedScores {
    std::vector<float> Numbers;
    std::size_t Size = 0;
};

SortedScores SortedInPlace(std::vector<float>&& scores) {
    SortedScores sorted;
    sorted.Size = scores.size();
    sorted.Numbers = std::move(scores);
    std::vector<float>& v = sorted.Numbers;
    v.erase(std::remove_if(v.begin(), v.end(), [](float s) { return std::isnan(s); }), v.end());
    for (float& s : v)
        if (s == 0.0f) s = 0.0f;
    std::sort(v.begin(), v.end());
    return sorted;
}

SortedScores Sorted(std::span<const float> scores) {
    return SortedInPlace(std::vector<float>(scores.begin(), scores.end()));
}

// Scores >= t in an ascending list of numbers.
std::size_t AcceptedOf(const std::vector<float>& sorted, float t) {
    return static_cast<std::size_t>(sorted.end() - std::lower_bound(sorted.begin(), sorted.end(), t));
}

std::size_t Accepted(std::span<const float> scores, float t) {
    std::size_t n = 0;
    for (float s : scores) n += s >= t ? 1 : 0;
    return n;
}

// Whether comparison i ranks before comparison j of one list (i != j): the higher score first,
// NaN after every number, equal scores (and NaN with NaN) in list order.
bool RanksBefore(const std::vector<float>& s, std::size_t i, std::size_t j) {
    const float a = s[i], b = s[j];
    if (std::isnan(a)) return std::isnan(b) && i < j;
    if (std::isnan(b)) return true;
    if (a != b) return a > b;
    return i < j;
}

// Index of the first-ranked genuine comparison of a probe, or its size for a stranger.
std::size_t FirstGenuine(const ProbeScores& probe) {
    const std::size_t n = std::min(probe.Scores.size(), probe.Genuine.size());
    std::size_t best = probe.Scores.size();
    for (std::size_t k = 0; k < n; ++k)
        if (probe.Genuine[k] && (best == probe.Scores.size() || RanksBefore(probe.Scores, k, best))) best = k;
    return best;
}

}  // namespace

FarFrr FarFrrAt(std::span<const float> genuine, std::span<const float> impostor, float threshold) {
    FarFrr r;
    if (!impostor.empty()) r.Far = Rate(Accepted(impostor, threshold), impostor.size());
    if (!genuine.empty()) r.Frr = Rate(genuine.size() - Accepted(genuine, threshold), genuine.size());
    return r;
}

namespace {

// The points of the verification curve, thresholds ascending, to visit: each distinct score,
// then one just above the largest. Nothing when either set is empty.
template <class Visit>
void WalkCurve(const SortedScores& g, const SortedScores& i, Visit visit) {
    if (g.Size == 0 || i.Size == 0) return;
    auto point = [&](float t) {
        visit(VerificationPoint{t, Rate(AcceptedOf(i.Numbers, t), i.Size), Rate(g.Size - AcceptedOf(g.Numbers, t), g.Size)});
    };
    // Walk the merged distinct values upwards; each is a threshold.
    std::size_t a = 0, b = 0;
    float largest = -Infinity;
    bool any = false;
    while (a < g.Numbers.size() || b < i.Numbers.size()) {
        const float v = b >= i.Numbers.size() || (a < g.Numbers.size() && g.Numbers[a] < i.Numbers[b]) ? g.Numbers[a]
                                                                                                       : i.Numbers[b];
        point(v);
        largest = v;
        any = true;
        while (a < g.Numbers.size() && !(v < g.Numbers[a])) ++a;
        while (b < i.Numbers.size() && !(v < i.Numbers[b])) ++b;
    }
    // Just above the largest score nothing finite is accepted (an infinite score stays accepted).
    const float above = any ? std::nextafter(largest, Infinity) : Infinity;
    if (!any || above != largest) point(above);
}

// The equal-error point of the walk, as EqualErrorIndex picks it from the whole curve.
std::optional<VerificationPoint> EerPointOf(const SortedScores& g, const SortedScores& i) {
    std::optional<VerificationPoint> best;
    double bestGap = 0.0;
    WalkCurve(g, i, [&](const VerificationPoint& p) {
        const double gap = p.Far > p.Frr ? p.Far - p.Frr : p.Frr - p.Far;
        if (!best || gap < bestGap) {
            best = p;
            bestGap = gap;
        }
    });
    return best;
}

std::optional<float> FarThresholdOf(const SortedScores& impostor, double far) {
    if (impostor.Size == 0 || !(far >= 0.0)) return std::nullopt;
    const std::vector<float>& sorted = impostor.Numbers;
    // Lower the threshold a group of equal scores at a time while the impostors accepted stay
    // within far; the threshold then sits just above the first group that would exceed it.
    std::size_t accepted = 0;
    for (std::size_t k = sorted.size(); k > 0;) {
        const float v = sorted[k - 1];
        std::size_t group = 0;
        while (k > 0 && !(sorted[k - 1] < v)) {
            --k;
            ++group;
        }
        if (Rate(accepted + group, impostor.Size) > far) {
            if (v == Infinity) return std::nullopt;
            return std::nextafter(v, Infinity);
        }
        accepted += group;
    }
    return -Infinity;
}

std::optional<double> TarAtFarOf(const SortedScores& g, const SortedScores& i, double far) {
    if (g.Size == 0) return std::nullopt;
    const std::optional<float> t = FarThresholdOf(i, far);
    if (!t) return std::nullopt;
    return Rate(AcceptedOf(g.Numbers, *t), g.Size);
}

std::optional<double> AucOf(const SortedScores& g, const SortedScores& i) {
    if (g.Size == 0 || i.Size == 0) return std::nullopt;
    // Trapezoids under TAR over FAR, from the last point (FAR near 0) back to the first and on
    // to (1, 1): the segment to (1, 1) holds the NaN comparisons, which no threshold accepts.
    //   area = sum_k (far_k - far_k+1) * (tar_k + tar_k+1) / 2
    double area = 0.0;
    double farPrev = 1.0, tarPrev = 1.0;
    WalkCurve(g, i, [&](const VerificationPoint& p) {
        const double tar = 1.0 - p.Frr;
        area += (farPrev - p.Far) * (tarPrev + tar) / 2.0;
        farPrev = p.Far;
        tarPrev = tar;
    });
    // On to (0, 0): the curve ends where no finite score is accepted, above 0 only where
    // scores of +infinity stay accepted (tied with each other, one half).
    area += farPrev * tarPrev / 2.0;
    return area;
}

}  // namespace

std::vector<VerificationPoint> VerificationCurve(std::span<const float> genuine, std::span<const float> impostor) {
    std::vector<VerificationPoint> curve;
    WalkCurve(Sorted(genuine), Sorted(impostor), [&](const VerificationPoint& p) { curve.push_back(p); });
    return curve;
}

std::optional<float> EerThreshold(std::span<const float> genuine, std::span<const float> impostor) {
    const std::optional<VerificationPoint> p = EerPointOf(Sorted(genuine), Sorted(impostor));
    if (!p) return std::nullopt;
    return p->Threshold;
}

std::optional<double> Eer(std::span<const float> genuine, std::span<const float> impostor) {
    const std::optional<VerificationPoint> p = EerPointOf(Sorted(genuine), Sorted(impostor));
    if (!p) return std::nullopt;
    return EqualErrorRate(p->Far, p->Frr);
}

std::vector<RocPoint> Roc(std::span<const float> genuine, std::span<const float> impostor) {
    std::vector<RocPoint> roc;
    for (const VerificationPoint& p : VerificationCurve(genuine, impostor))
        roc.push_back(RocPoint{p.Threshold, p.Far, 1.0 - p.Frr});
    return roc;
}

std::optional<float> FarThreshold(std::span<const float> impostor, double far) {
    if (impostor.empty() || !(far >= 0.0)) return std::nullopt;
    return FarThresholdOf(Sorted(impostor), far);
}

std::optional<double> TarAtFar(std::span<const float> genuine, std::span<const float> impostor, double far) {
    if (genuine.empty()) return std::nullopt;
    return TarAtFarOf(Sorted(genuine), Sorted(impostor), far);
}

std::optional<double> Auc(std::span<const float> genuine, std::span<const float> impostor) {
    return AucOf(Sorted(genuine), Sorted(impostor));
}

VerificationFigures VerificationFiguresOf(std::vector<float>&& genuine, std::vector<float>&& impostor) {
    VerificationFigures f;
    f.GenuinePairs = genuine.size();
    f.ImpostorPairs = impostor.size();
    const SortedScores g = SortedInPlace(std::move(genuine)), i = SortedInPlace(std::move(impostor));
    if (const std::optional<VerificationPoint> p = EerPointOf(g, i)) {
        f.Eer = EqualErrorRate(p->Far, p->Frr);
        f.EerThreshold = p->Threshold;
    }
    f.TarAtFar1Percent = TarAtFarOf(g, i, 0.01);
    f.TarAtFar01Percent = TarAtFarOf(g, i, 0.001);
    f.Auc = AucOf(g, i);
    return f;
}

std::vector<DetPoint> Det(std::span<const float> genuine, std::span<const float> impostor) {
    std::vector<DetPoint> det;
    for (const VerificationPoint& p : VerificationCurve(genuine, impostor))
        det.push_back(DetPoint{p.Threshold, p.Far, p.Frr, Probit(p.Far), Probit(p.Frr)});
    return det;
}

namespace {

// Coefficients of Wichura's algorithm AS 241 (PPND16), lowest power first: a/b near the centre,
// c/d in the near tails, e/f in the far tails.
constexpr double A[8] = {3.3871328727963666080e0, 1.3314166789178437745e2, 1.9715909503065514427e3,
                         1.3731693765509461125e4, 4.5921953931549871457e4, 6.7265770927008700853e4,
                         3.3430575583588128105e4, 2.5090809287301226727e3};
constexpr double B[8] = {1.0,
                         4.2313330701600911252e1, 6.8718700749205790830e2, 5.3941960214247511077e3,
                         2.1213794301586595867e4, 3.9307895800092710610e4, 2.8729085735721942674e4,
                         5.2264952788528545610e3};
constexpr double C[8] = {1.42343711074968357734e0, 4.63033784615654529590e0, 5.76949722146069140550e0,
                         3.64784832476320460504e0, 1.27045825245236838258e0, 2.41780725177450611770e-1,
                         2.27238449892691845833e-2, 7.74545014278341407640e-4};
constexpr double D[8] = {1.0,
                         2.05319162663775882187e0, 1.67638483018380384940e0, 6.89767334985100004550e-1,
                         1.48103976427480074590e-1, 1.51986665636164571966e-2, 5.47593808499534494600e-4,
                         1.05075007164441684324e-9};
constexpr double E[8] = {6.65790464350110377720e0, 5.46378491116411436990e0, 1.78482653991729133580e0,
                         2.96560571828504891230e-1, 2.65321895265761230930e-2, 1.24266094738807843860e-3,
                         2.71155556874348757815e-5, 2.01033439929228813265e-7};
constexpr double F[8] = {1.0,
                         5.99832206555887937690e-1, 1.36929880922735805310e-1, 1.48753612908506148525e-2,
                         7.86869131145613259100e-4, 1.84631831751005468180e-5, 1.42151175831644588870e-7,
                         2.04426310338993978564e-15};

// sum_k c[k] x^k by Horner's rule, highest power first.
double Polynomial(const double (&c)[8], double x) {
    double value = c[7];
    for (int k = 6; k >= 0; --k) value = value * x + c[k];
    return value;
}

}  // namespace

double Probit(double p) {
    // Rational approximations (accurate to about 1e-16) in q = p - 0.5 near the centre and in
    // r = sqrt(-log(min(p, 1 - p))) in the tails.
    if (std::isnan(p)) return p;
    constexpr double eps = DBL_EPSILON;
    if (p < eps) p = eps;
    if (p > 1.0 - eps) p = 1.0 - eps;
    const double q = p - 0.5;
    if (std::fabs(q) <= 0.425) {
        const double r = 0.180625 - q * q;
        return q * Polynomial(A, r) / Polynomial(B, r);
    }
    const double r = std::sqrt(-std::log(q < 0.0 ? p : 1.0 - p));
    const double value = r <= 5.0 ? Polynomial(C, r - 1.6) / Polynomial(D, r - 1.6)
                                  : Polynomial(E, r - 5.0) / Polynomial(F, r - 5.0);
    return q < 0.0 ? -value : value;
}

std::optional<double> Hter(std::span<const float> genuine, std::span<const float> impostor, float threshold) {
    const FarFrr r = FarFrrAt(genuine, impostor, threshold);
    if (!r.Far || !r.Frr) return std::nullopt;
    return (*r.Far + *r.Frr) / 2.0;
}

void DPrimeSums::AddToMeans(float score, bool genuine) {
    // mean = sum_k x_k / n, k in the order given
    Sum[genuine ? 1 : 0] += score;
    ++Count[genuine ? 1 : 0];
    if (!std::isfinite(score)) Finite = false;
}

void DPrimeSums::AddToSpreads(float score, bool genuine) {
    // variance = sum_k (x_k - mean)^2 / n, k in the same order
    const int set = genuine ? 1 : 0;
    if (Count[set] == 0) return;
    const double mean = Sum[set] / static_cast<double>(Count[set]);
    Spread[set] += (score - mean) * (score - mean);
}

std::optional<double> DPrimeSums::Value() const {
    if (Count[0] == 0 || Count[1] == 0 || !Finite) return std::nullopt;
    const double meanG = Sum[1] / static_cast<double>(Count[1]), meanI = Sum[0] / static_cast<double>(Count[0]);
    const double varG = Spread[1] / static_cast<double>(Count[1]), varI = Spread[0] / static_cast<double>(Count[0]);
    const double spread = std::sqrt((varG + varI) / 2.0);
    if (!(spread > 0.0)) return std::nullopt;
    return std::fabs(meanG - meanI) / spread;
}

std::optional<double> DPrime(std::span<const float> genuine, std::span<const float> impostor) {
    DPrimeSums sums;
    for (float v : genuine) sums.AddToMeans(v, true);
    for (float v : impostor) sums.AddToMeans(v, false);
    for (float v : genuine) sums.AddToSpreads(v, true);
    for (float v : impostor) sums.AddToSpreads(v, false);
    return sums.Value();
}

int ProbeRank(const ProbeScores& probe) {
    const std::size_t g = FirstGenuine(probe);
    if (g == probe.Scores.size()) return 0;
    int rank = 1;
    for (std::size_t k = 0; k < probe.Scores.size(); ++k)
        if (k != g && !(k < probe.Genuine.size() && probe.Genuine[k]) && RanksBefore(probe.Scores, k, g)) ++rank;
    return rank;
}

std::vector<double> Cmc(std::span<const ProbeScores> probes) {
    std::vector<int> ranks;
    std::size_t longest = 0;
    for (const ProbeScores& p : probes) {
        ranks.push_back(ProbeRank(p));
        if (ranks.back() != 0) longest = std::max(longest, p.Scores.size());
    }
    return CmcOfRanks(ranks, longest);
}

std::vector<double> CmcOfRanks(std::span<const int> ranks, std::size_t longestList) {
    // hits[r - 1]: probes of rank r; then the running sum over ranks.
    std::vector<std::size_t> hits(longestList, 0);
    std::size_t known = 0;
    for (int rank : ranks) {
        if (rank <= 0) continue;
        ++known;
        if (hits.size() < static_cast<std::size_t>(rank)) hits.resize(static_cast<std::size_t>(rank), 0);
        ++hits[static_cast<std::size_t>(rank - 1)];
    }
    std::vector<double> rates;
    if (known == 0) return rates;
    std::size_t sum = 0;
    for (std::size_t h : hits) {
        sum += h;
        rates.push_back(Rate(sum, known));
    }
    return rates;
}

OpenSetProbe OpenSetProbeOf(const ProbeScores& probe) {
    OpenSetProbe o;
    const std::size_t g = FirstGenuine(probe);
    o.Stranger = g == probe.Scores.size();
    if (o.Stranger) {
        o.Best = std::numeric_limits<float>::quiet_NaN();
        for (float s : probe.Scores)
            if (!std::isnan(s) && (std::isnan(o.Best) || s > o.Best)) o.Best = s;
        return o;
    }
    o.RankOne = ProbeRank(probe) == 1;
    o.GenuineScore = probe.Scores[g];
    return o;
}

std::optional<double> DirAtFar(std::span<const ProbeScores> probes, double far) {
    std::vector<OpenSetProbe> open;
    open.reserve(probes.size());
    for (const ProbeScores& p : probes) open.push_back(OpenSetProbeOf(p));
    return DirAtFarOf(open, far);
}

std::optional<double> DirAtFarOf(std::span<const OpenSetProbe> probes, double far) {
    std::vector<float> strangerBest;
    std::size_t known = 0;
    for (const OpenSetProbe& p : probes) {
        if (p.Stranger) strangerBest.push_back(p.Best);
        else ++known;
    }
    if (known == 0 || strangerBest.empty()) return std::nullopt;
    const std::optional<float> t = FarThreshold(strangerBest, far);
    if (!t) return std::nullopt;
    std::size_t found = 0;
    for (const OpenSetProbe& p : probes)
        if (!p.Stranger && p.RankOne && p.GenuineScore >= *t) ++found;
    return Rate(found, known);
}
