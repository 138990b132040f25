#pragma once
// Acceptance curves of the classifier with rejection: for every rejection threshold at once,
// how many images a run would falsely accept and falsely reject. An image is rejected when its
// uncertainty exceeds the threshold (Decide's rule), so the records of one run give the
// outcome at any threshold without running the network again.
//
//   false accepts  FA(t) = aliens accepted + taught persons accepted as someone else
//                        = UnauthorizedAccepted + Misclassified of a run at threshold t
//   false rejects  FR(t) = taught persons rejected = AuthorizedRejected at t
//   FAR = FA / tested images,  FRR = FR / taught images tested
//
// The equal-error rate is read at the threshold where |FAR - FRR| is smallest (the lowest such
// threshold): EER = (FAR + FRR) / 2 there.

#include <string>
#include <vector>

#include "experiments/recognition_record.h"

struct AcceptancePoint {
    float Threshold = 0.0f;   // images with Uncertainty > Threshold are rejected
    int FalseAccepts = 0;
    int FalseRejects = 0;
    double FalseAcceptRate = 0.0;   // FalseAccepts / Tested (0 when nothing was tested)
    double FalseRejectRate = 0.0;   // FalseRejects / AuthorizedTested (0 when none)
};

struct AcceptanceCurve {
    int Tested = 0;
    int AuthorizedTested = 0;
    // Ascending thresholds: first -1, which rejects every image that can be rejected, then
    // every distinct uncertainty above it, the last of which accepts every image. An image
    // whose uncertainty is NaN is never rejected (as Decide never rejects it), so it counts
    // as accepted at every point; the curve has at most one point per image, plus one.
    std::vector<AcceptancePoint> Points;
    bool HasEer = false;            // false without classifier records or without a taught person's
    double Eer = 0.0;
    float EerThreshold = 0.0f;
};

// The curve over the classifier records (records of the metric method are left out).
AcceptanceCurve ComputeAcceptanceCurve(const RecognitionRecords& records);
// The outcome at one threshold (need not be a point of the curve).
AcceptancePoint AcceptanceAt(const RecognitionRecords& records, float threshold);

// "threshold,false_accept_rate,false_reject_rate,false_accepts,false_rejects" and a row per
// point; false_reject_rate is empty when no taught person's image was tested. Returns false, with error set, when the file cannot be written (nothing is left
// under the name then).
bool WriteAcceptanceCsv(const std::string& path, const AcceptanceCurve& curve, std::string* error);
