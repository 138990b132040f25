/*
 * Computes the figures of a recognition run in two ways and writes the report files. The full
 * report stores every comparison and derives its curves from that list, while the summary visits
 * the comparisons probe by probe and keeps only small results for each. Both share the open-set
 * rates, and both fill a local result that is moved to the caller only on success, so a failed run
 * leaves the caller's object as it was.
 */
#include "experiments/run_reports.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "experiments/measure_csv.h"
#include "experiments/score_file.h"
#include "facedb/memory_budget.h"
#include "facedb/output_file.h"

// Both sets share one range and one bin width, so their bars can be compared bin by bin. Values
// that are not finite take no part in the range and are only counted as unplotted.
ScoreHistogram HistogramOf(std::span<const float> genuine, std::span<const float> impostor, int bins) {
    ScoreHistogram h;
    if (bins < 1) bins = 1;
    bool any = false;
    double lo = 0.0, hi = 0.0;
    for (std::span<const float> set : {genuine, impostor})
        for (float v : set) {
            if (!std::isfinite(v)) continue;
            if (!any || v < lo) lo = v;
            if (!any || v > hi) hi = v;
            any = true;
        }
    if (!any) {
        lo = 0.0;
        hi = 1.0;
    } else if (hi <= lo) {
        // Equal scores would give bins of width 0 and a division by zero. If all are 0.5, the
        // range becomes 0 to 1.
        lo -= 0.5;
        hi += 0.5;
    }
    h.Low = lo;
    h.High = hi;
    h.Genuine.assign(static_cast<std::size_t>(bins), 0);
    h.Impostor.assign(static_cast<std::size_t>(bins), 0);
    const double width = h.BinWidth();
    auto count = [&](std::span<const float> set, std::vector<int>& into) {
        for (float v : set) {
            // This must come before the conversion below, because turning NaN or infinity into an
            // int is undefined.
            if (!std::isfinite(v)) {
                ++h.Unplotted;
                continue;
            }
            // bin = floor((v - Low) / width), High itself in the last bin
            int b = static_cast<int>(std::floor((static_cast<double>(v) - lo) / width));
            // With ten bins of width 0.1 from 0, a score of 1.0 gives bin 10 and is moved to bin
            // 9.
            if (b >= bins) b = bins - 1;
            if (b < 0) b = 0;
            ++into[static_cast<std::size_t>(b)];
        }
    };
    count(genuine, h.Genuine);
    count(impostor, h.Impostor);
    return h;
}

// A known probe counts as missed unless it was identified, so being accepted is not enough. For a
// stranger any acceptance is a false alarm. With 1 of 4 known probes missed and 1 of 10 strangers
// accepted, Frr is 0.25 and Far is 0.1.
OpenSetRates OpenSetRatesOf(std::span<const ProbeDecision> decisions) {
    OpenSetRates r;
    int falseAlarms = 0, missed = 0;
    for (const ProbeDecision& d : decisions) {
        if (d.Known) {
            ++r.Known;
            if (!d.Identified) ++missed;
        } else {
            ++r.Strangers;
            if (d.Accepted) ++falseAlarms;
        }
    }
    // A group without probes leaves its rate empty instead of dividing by zero, and Hter then
    // stays empty too.
    if (r.Strangers > 0) r.Far = static_cast<double>(falseAlarms) / static_cast<double>(r.Strangers);
    if (r.Known > 0) r.Frr = static_cast<double>(missed) / static_cast<double>(r.Known);
    if (r.Far && r.Frr) r.Hter = EqualErrorRate(*r.Far, *r.Frr);
    return r;
}

bool ComputeRunReport(Lab& lab, const ScoreOptions& options, RunReport* report, std::string* why) {
    // A comparison is kept as its record, in the genuine/impostor split and a probe's list,
    // and as a point of each curve when its score is distinct: some 200 bytes in all.
    const std::uint64_t comparisons = ComparisonCount(lab, options);
    // The estimate is checked before any score is extracted, so a run that is too large fails
    // early. A million comparisons ask for 200,000,000 bytes.
    if (std::string shortage = MemoryShortage(comparisons * 200, "Cannot compute the reports: the reports of " +
                                                                     std::to_string(comparisons) + " comparisons");
        !shortage.empty()) {
        if (why) *why = shortage;
        return false;
    }
    RunReport r;
    std::vector<ProbeDecision> decisions;
    if (!ExtractScores(lab, options, &r.Scores, why, &decisions)) return false;
    r.Split = SplitScores(r.Scores);
    const std::vector<ProbeScores> probes = ProbesOf(r.Scores);
    r.Cmc = Cmc(probes);
    r.Det = Det(r.Split.Genuine, r.Split.Impostor);
    r.Roc = Roc(r.Split.Genuine, r.Split.Impostor);
    r.Eer = Eer(r.Split.Genuine, r.Split.Impostor);
    r.EerThreshold = EerThreshold(r.Split.Genuine, r.Split.Impostor);
    for (std::size_t k = 0; k < ReportFars.size(); ++k) r.DirAtFar[k] = DirAtFar(probes, ReportFars[k]);
    r.AtThreshold = OpenSetRatesOf(decisions);
    r.DPrime = DPrime(r.Split.Genuine, r.Split.Impostor);
    r.Histogram = HistogramOf(r.Split.Genuine, r.Split.Impostor, ReportHistogramBins);
    // These rows are counted from the lab's records and not from r.Scores, so they describe
    // whatever run those records hold at this point.
    r.PerPerson = PerPersonResults(lab.Records, lab.FaceDB);
    *report = std::move(r);
    return true;
}

// Avoids a stored list of all comparisons by visiting them twice: the first pass collects ranks,
// decisions and the sums for the means, the second the spreads. Only the verification figures need
// every score at once.
bool ComputeRunSummary(Lab& lab, const ScoreOptions& options, RunSummary* summary, std::string* why) {
    std::vector<int> ranks;
    std::vector<OpenSetProbe> open;
    std::vector<ProbeDecision> decisions;
    std::size_t longest = 0;
    DPrimeSums dPrime;
    ProbeScores list;   // one probe's comparisons at a time
    GenuineImpostor split;
    const std::uint64_t comparisons = ComparisonCount(lab, options);
    // An empty message means the scores fit, at one float each: a million comparisons take
    // 4,000,000 bytes. If they do not fit, Verification stays unset and the summary still
    // succeeds.
    const bool verification = MemoryShortage(comparisons * sizeof(float), "").empty();
    // The total is an upper bound for the impostor scores, so this vector does not reallocate
    // while it is filled.
    if (verification) split.Impostor.reserve(static_cast<std::size_t>(comparisons));
    auto genuine = [](const ProbeComparisons& p, std::size_t k) { return p.Enrolled[k] == p.Class; };
    const bool ran = VisitScores(lab, options, true, why, [&](const ProbeComparisons& p) {
        list.Scores = p.Scores;
        // The list is reused from probe to probe. The loop below sets every flag, so nothing of
        // the previous probe remains.
        list.Genuine.resize(p.Scores.size());
        for (std::size_t k = 0; k < p.Scores.size(); ++k) {
            list.Genuine[k] = genuine(p, k) ? 1 : 0;
            dPrime.AddToMeans(p.Scores[k], genuine(p, k));
            if (verification) (genuine(p, k) ? split.Genuine : split.Impostor).push_back(p.Scores[k]);
        }
        ranks.push_back(ProbeRank(list));
        if (ranks.back() != 0) longest = std::max(longest, list.Scores.size());
        open.push_back(OpenSetProbeOf(list));
        decisions.push_back(p.Decision);
    });
    if (!ran) return false;
    // The spreads about the means, in the same order. The networks give the same scores again.
    VisitScores(lab, options, false, nullptr, [&](const ProbeComparisons& p) {
        // A deviation can be taken only from a final mean, which is why these sums cannot be
        // gathered in the first pass.
        for (std::size_t k = 0; k < p.Scores.size(); ++k) dPrime.AddToSpreads(p.Scores[k], genuine(p, k));
    });
    RunSummary r;
    r.Cmc = CmcOfRanks(ranks, longest);
    for (std::size_t k = 0; k < ReportFars.size(); ++k) r.DirAtFar[k] = DirAtFarOf(open, ReportFars[k]);
    r.AtThreshold = OpenSetRatesOf(decisions);
    r.DPrime = dPrime.Value();
    // The score vectors are moved from here, so any other use of split has to come before this
    // line.
    if (verification) r.Verification = VerificationFiguresOf(std::move(split.Genuine), std::move(split.Impostor));
    *summary = std::move(r);
    return true;
}

// Writes only the files that were given a path, in a fixed order, and stops at the first failure.
// Files written before that point stay in place.
bool WriteReportFiles(const RunReport& report, const ReportFiles& files, std::string* error) {
    if (files.Scores && !WriteScoreFile(*files.Scores, report.Scores, error)) return false;
    if (files.Cmc && !WriteTextFileAtomically(*files.Cmc, CmcCsv(report.Cmc), error)) return false;
    if (files.Det && !WriteTextFileAtomically(*files.Det, DetCsv(report.Det), error)) return false;
    if (files.PerPerson && !WriteTextFileAtomically(*files.PerPerson, PerPersonCsv(report.PerPerson), error))
        return false;
    return true;
}
