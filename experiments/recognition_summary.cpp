/*
 * Formats the counters of a recognition run as one line, each share followed by the count behind
 * it. The tail of the line depends on whether the run tested images beyond the authorized ones.
 */
#include "experiments/recognition_summary.h"

#include "facedb/text_format.h"

std::string PercentText(int count, int base) {
    if (base == 0) return " n/a";
    return Format("%4.1f%%", static_cast<double>(count) * 100.0 / static_cast<double>(base));
}

std::string RecognitionSummary(const std::string& label, const RecognitionCounts& k) {
    const int errors = k.Misclassified + k.AuthorizedRejected + k.UnauthorizedAccepted;
    const int t = k.Tested;
    const int o = k.AuthorizedTested;
    std::string text = label + " total err " + PercentText(errors, t) + Format(" (%d/%d)", errors, t) +
                       "; misclass " + PercentText(k.Misclassified, t) + Format(" (%d)", k.Misclassified) +
                       "; rejected " + PercentText(k.Rejected, t) + Format(" (%d)", k.Rejected);
    // Each group has its own base here: with 10 tested and 8 authorized, own rejections are shares
    // of 8 and accepted aliens shares of 10 - 8 = 2.
    if (o < t) {
        text += ", rej own " + PercentText(k.AuthorizedRejected, o) + Format(" (%d/%d)", k.AuthorizedRejected, o) +
                ", accepted aliens " + PercentText(k.UnauthorizedAccepted, t - o) +
                Format(" (%d/%d)", k.UnauthorizedAccepted, t - o);
    } else {
        // A run with nothing tested also ends up here, and its percentages all read n/a.
        const int rejectedCorrect = k.AuthorizedRejected - k.MisclassifiedRejected;
        text += ", rej correct " + PercentText(rejectedCorrect, t) + Format(" (%d)", rejectedCorrect) +
                ", rej misclass " + PercentText(k.MisclassifiedRejected, t) +
                Format(" (%d)", k.MisclassifiedRejected);
    }
    return text;
}
