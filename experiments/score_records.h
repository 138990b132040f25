#pragma once
// Comparison scores of a recognition set-up, one record per probe image and enrolled (taught)
// person: the content of a score file line for line. A record is genuine when its claimed id
// equals its real id. Everything the measures need is derived from the records alone, so
// scores held in memory and the same scores read back from their file give the same figures.

#include <string>
#include <vector>

#include "experiments/measures.h"

struct ScoreRecord {
    std::string ClaimedId;    // the enrolled person the image is compared with
    std::string RealId;       // the image's own person (also an untaught one, or an outside image)
    std::string SampleName;   // the image
    float Score = 0.0f;       // higher: more likely the same person
    bool Genuine() const { return ClaimedId == RealId; }
};
using ScoreRecords = std::vector<ScoreRecord>;

// Genuine and impostor scores in record order.
struct GenuineImpostor {
    std::vector<float> Genuine;
    std::vector<float> Impostor;
};
GenuineImpostor SplitScores(const ScoreRecords& records);

// One ranked list per probe image (real id and sample name together name it), probes in the
// order of their first record, each list in record order (so equal scores rank as the records
// come: the lower class first for the records of a recognition run).
std::vector<ProbeScores> ProbesOf(const ScoreRecords& records);
