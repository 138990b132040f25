/*
 * Regroups a flat record list for the measures in one pass per function, without sorting.
 */
#include "experiments/score_records.h"

#include <map>
#include <utility>

GenuineImpostor SplitScores(const ScoreRecords& records) {
    GenuineImpostor split;
    for (const ScoreRecord& r : records) (r.Genuine() ? split.Genuine : split.Impostor).push_back(r.Score);
    return split;
}

std::vector<ProbeScores> ProbesOf(const ScoreRecords& records) {
    std::vector<ProbeScores> probes;
    std::map<std::pair<std::string, std::string>, std::size_t> index;
    for (const ScoreRecord& r : records) {
        // The offered position is stored only for a new pair; a repeated pair yields its earlier
        // one, so interleaved records still join their probe.
        const auto [at, added] = index.try_emplace({r.RealId, r.SampleName}, probes.size());
        if (added) probes.emplace_back();
        ProbeScores& p = probes[at->second];
        p.Scores.push_back(r.Score);
        p.Genuine.push_back(r.Genuine() ? 1 : 0);
    }
    return probes;
}
