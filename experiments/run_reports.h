#pragma once
// The reports a biometrics paper publishes about one recognition set-up, computed together
// from its comparison scores (experiments/run_scores.h) and the last run's records:
//   verification     DET and ROC curves, the equal-error rate and its threshold, d';
//   identification   the CMC curve (rank 1 = the share of probes the method names right);
//   open set         the detection-and-identification rate at a false-alarm rate, with the
//                    strangers (untaught persons, negative classes, the outside image) as the
//                    false alarms, and the half total error rate at the rejection threshold in
//                    force;
//   distributions    genuine and impostor score histograms over one common range;
//   per person       error, rejection and most-confused-with of every taught person.
// The command line writes them as files and JSON members, the window draws them.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "experiments/lab.h"
#include "experiments/measures.h"
#include "experiments/per_person.h"
#include "experiments/run_scores.h"
#include "experiments/score_records.h"

// Genuine and impostor counts in equal bins over [Low, High]; bin b holds Low + b x width <=
// score < Low + (b + 1) x width, the last bin also High. Scores that are not finite have no bin
// and are counted in Unplotted.
struct ScoreHistogram {
    double Low = 0.0;
    double High = 1.0;
    std::vector<int> Genuine, Impostor;   // same length: the number of bins
    int Unplotted = 0;
    double BinWidth() const { return Genuine.empty() ? 0.0 : (High - Low) / static_cast<double>(Genuine.size()); }
};
// Requires bins >= 1. The range is that of the finite scores of both sets; a single value v
// (or none) gets [v - 0.5, v + 0.5] (or [0, 1]) so that every bin has a width.
ScoreHistogram HistogramOf(std::span<const float> genuine, std::span<const float> impostor, int bins);

// The open-set error rates of a run's decisions at its threshold:
//   FAR = strangers accepted as someone / strangers
//   FRR = taught images not accepted as their own person (rejected or named wrongly) / taught images
//   HTER = (FAR + FRR) / 2
// Each rate is none without its images, HTER none unless both have a value.
struct OpenSetRates {
    int Strangers = 0, Known = 0;
    std::optional<double> Far, Frr, Hter;
};
OpenSetRates OpenSetRatesOf(std::span<const ProbeDecision> decisions);

// The false-alarm rates at which the detection-and-identification rate is reported.
constexpr std::array<double, 2> ReportFars = {0.01, 0.10};
// The CMC ranks the JSON summary carries (the CSV file carries every rank).
constexpr int ReportCmcRanks = 5;

struct RunReport {
    ScoreRecords Scores;
    GenuineImpostor Split;
    std::vector<double> Cmc;                  // rank 1 .. the number of taught persons
    std::vector<DetPoint> Det;
    std::vector<RocPoint> Roc;
    std::optional<double> Eer;
    std::optional<float> EerThreshold;
    std::array<std::optional<double>, ReportFars.size()> DirAtFar;   // at ReportFars
    OpenSetRates AtThreshold;
    std::optional<double> DPrime;
    ScoreHistogram Histogram;
    std::vector<PersonResult> PerPerson;      // from the run's records
};

// The number of histogram bins the reports use.
constexpr int ReportHistogramBins = 30;

// Requires: a finished recognition run of lab's method (the records describe it) and its
// networks still ready. Ensures: true with every report, or false with why (report untouched)
// when the scores cannot be computed (see ExtractScores) or would need more memory than is
// available (every comparison is kept, with the curves' points).
bool ComputeRunReport(Lab& lab, const ScoreOptions& options, RunReport* report, std::string* why);

// The figures of a run's JSON summary, without the records of its comparison scores: the
// scores are computed twice, one probe at a time (the means of d' need the first pass), and
// kept only as the genuine and impostor numbers the verification figures sort (4 bytes a
// comparison), so that a run of thousands of probes and persons takes a fraction of the full
// report's memory. Every figure equals that of ComputeRunReport for the same run, bit for bit.
struct RunSummary {
    std::vector<double> Cmc;
    std::array<std::optional<double>, ReportFars.size()> DirAtFar;
    OpenSetRates AtThreshold;
    std::optional<double> DPrime;
    // The verification figures need every genuine and impostor score at once (4 bytes each);
    // none when they would not fit the memory.
    std::optional<VerificationFigures> Verification;
};
bool ComputeRunSummary(Lab& lab, const ScoreOptions& options, RunSummary* summary, std::string* why);

// The report files a command can ask for; each is written only when named.
struct ReportFiles {
    std::optional<std::string> Scores;      // four-column score file
    std::optional<std::string> Cmc;         // rank,identification_rate
    std::optional<std::string> Det;         // threshold,far,frr,far_probit,frr_probit
    std::optional<std::string> PerPerson;   // person,tested,errors,...
};

// Writes the files named, in the order above, each through a temporary and a rename. False,
// with error naming the file, at the first that cannot be written (the files before it stay,
// the failed one is untouched).
bool WriteReportFiles(const RunReport& report, const ReportFiles& files, std::string* error);
