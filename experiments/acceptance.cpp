#include "experiments/acceptance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "experiments/text_file.h"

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
    std::vector<const RecognitionRecord*> sorted;
    for (const RecognitionRecord& r : records) {
        if (!r.Classifier) continue;
        sorted.push_back(&r);
        ++curve.Tested;
        if (r.Authorized) ++curve.AuthorizedTested;
    }
    if (sorted.empty()) return curve;
    std::sort(sorted.begin(), sorted.end(),
              [](const RecognitionRecord* a, const RecognitionRecord* b) { return a->Uncertainty < b->Uncertainty; });

    // Every image rejected; then accept the images in ascending uncertainty, a whole group of
    // equal uncertainties at a time.
    AcceptancePoint p;
    p.Threshold = -1.0f;
    p.FalseRejects = curve.AuthorizedTested;
    auto finish = [&](AcceptancePoint q) {
        q.FalseAcceptRate = Rate(q.FalseAccepts, curve.Tested);
        q.FalseRejectRate = Rate(q.FalseRejects, curve.AuthorizedTested);
        curve.Points.push_back(q);
    };
    finish(p);
    for (std::size_t i = 0; i < sorted.size();) {
        const float u = sorted[i]->Uncertainty;
        for (; i < sorted.size() && sorted[i]->Uncertainty == u; ++i) {
            const RecognitionRecord& r = *sorted[i];
            if (r.Authorized) {
                --p.FalseRejects;
                if (!r.Correct()) ++p.FalseAccepts;
            } else {
                ++p.FalseAccepts;
            }
        }
        p.Threshold = u;
        finish(p);
    }

    double best = 2.0;
    for (const AcceptancePoint& q : curve.Points) {
        const double gap = std::fabs(q.FalseAcceptRate - q.FalseRejectRate);
        if (gap < best) {
            best = gap;
            curve.HasEer = true;
            curve.Eer = (q.FalseAcceptRate + q.FalseRejectRate) / 2.0;
            curve.EerThreshold = q.Threshold;
        }
    }
    return curve;
}

bool WriteAcceptanceCsv(const std::string& path, const AcceptanceCurve& curve, std::string* error) {
    std::string text = "threshold,false_accept_rate,false_reject_rate,false_accepts,false_rejects\n";
    char line[160];
    for (const AcceptancePoint& p : curve.Points) {
        std::snprintf(line, sizeof line, "%.9g,%.9g,%.9g,%d,%d\n", p.Threshold, p.FalseAcceptRate,
                      p.FalseRejectRate, p.FalseAccepts, p.FalseRejects);
        text += line;
    }
    return WriteTextFileAtomically(path, text, error);
}
