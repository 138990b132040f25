#include "experiments/acceptance.h"

#include <algorithm>
#include <cstdio>

#include "experiments/measures.h"
#include "facedb/output_file.h"

namespace {

double Rate(int count, int base) { return base > 0 ? static_cast<double>(count) / base : 0.0; }

}  // namespace

AcceptancePoint AcceptanceAt(const RecognitionRecords& records, float threshold) {
    AcceptancePoint p;
    p.Threshold = threshold;
    int tested = 0, taught = 0;
    for (const RecognitionRecord& r : records) {
        if (!r.Classifier) continue;
        ++tested;
        const bool rejected = r.Uncertainty > threshold;
        if (r.Authorized) {
            ++taught;
            if (rejected) ++p.FalseRejects;
            else if (!r.Correct()) ++p.FalseAccepts;
        } else if (!rejected) {
            ++p.FalseAccepts;
        }
    }
    p.FalseAcceptRate = Rate(p.FalseAccepts, tested);
    p.FalseRejectRate = Rate(p.FalseRejects, taught);
    return p;
}

AcceptanceCurve ComputeAcceptanceCurve(const RecognitionRecords& records) {
    AcceptanceCurve curve;
    // Decide rejects when Uncertainty > threshold, which never holds for NaN: an image whose
    // uncertainty is NaN (a network that computes NaN) is accepted at every threshold, like
    // one at or below -1. Only the others are sorted and grouped, so the order is a strict
    // one and every group ends.
    std::vector<const RecognitionRecord*> sorted;
    AcceptancePoint p;
    p.Threshold = -1.0f;
    for (const RecognitionRecord& r : records) {
        if (!r.Classifier) continue;
        ++curve.Tested;
        if (r.Authorized) ++curve.AuthorizedTested;
        if (r.Uncertainty > p.Threshold) {
            sorted.push_back(&r);
            if (r.Authorized) ++p.FalseRejects;
        } else if (!r.Authorized || !r.Correct()) {
            ++p.FalseAccepts;
        }
    }
    if (curve.Tested == 0) return curve;
    std::sort(sorted.begin(), sorted.end(),
              [](const RecognitionRecord* a, const RecognitionRecord* b) { return a->Uncertainty < b->Uncertainty; });

    // The first point rejects every image that can be rejected; then accept the images in
    // ascending uncertainty, a whole group of equal uncertainties at a time.
    auto finish = [&](AcceptancePoint q) {
        q.FalseAcceptRate = Rate(q.FalseAccepts, curve.Tested);
        q.FalseRejectRate = Rate(q.FalseRejects, curve.AuthorizedTested);
        curve.Points.push_back(q);
    };
    finish(p);
    for (std::size_t i = 0; i < sorted.size();) {
        const float u = sorted[i]->Uncertainty;
        do {
            const RecognitionRecord& r = *sorted[i];
            if (r.Authorized) {
                --p.FalseRejects;
                if (!r.Correct()) ++p.FalseAccepts;
            } else {
                ++p.FalseAccepts;
            }
            ++i;
        } while (i < sorted.size() && !(u < sorted[i]->Uncertainty));
        p.Threshold = u;
        finish(p);
    }

    // Without a taught person's image there is no false-reject rate, and so no equal-error
    // point: the figure is missing, not 0.
    if (curve.AuthorizedTested == 0) return curve;
    const std::optional<std::size_t> eer = EqualErrorIndex(
        curve.Points, [](const AcceptancePoint& q) { return std::make_pair(q.FalseAcceptRate, q.FalseRejectRate); });
    if (eer) {
        const AcceptancePoint& q = curve.Points[*eer];
        curve.HasEer = true;
        curve.Eer = EqualErrorRate(q.FalseAcceptRate, q.FalseRejectRate);
        curve.EerThreshold = q.Threshold;
    }
    return curve;
}

bool WriteAcceptanceCsv(const std::string& path, const AcceptanceCurve& curve, std::string* error) {
    std::string text = "threshold,false_accept_rate,false_reject_rate,false_accepts,false_rejects\n";
    char line[160];
    for (const AcceptancePoint& p : curve.Points) {
        // A rate over no image is left empty.
        char frr[32] = "";
        if (curve.AuthorizedTested > 0) std::snprintf(frr, sizeof frr, "%.9g", p.FalseRejectRate);
        std::snprintf(line, sizeof line, "%.9g,%.9g,%s,%d,%d\n", p.Threshold, p.FalseAcceptRate, frr,
                      p.FalseAccepts, p.FalseRejects);
        text += line;
    }
    return WriteTextFileAtomically(path, text, error);
}
