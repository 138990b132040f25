#pragma once
// The seven counters of a recognition run and the summary line they give.

#include <string>

struct RecognitionCounts {
    int Tested = 0;                  // T
    int AuthorizedTested = 0;        // O
    int Misclassified = 0;           // M
    int Rejected = 0;                // R
    int AuthorizedRejected = 0;      // RO
    int MisclassifiedRejected = 0;   // RM
    int UnauthorizedAccepted = 0;    // AA
};

// "%s total err %4.1f%% (%d/%d); misclass ..." in the alien format when O < T, else the own
// format. A percentage whose base is 0 shows "n/a" (padded to four characters like %4.1f).
std::string RecognitionSummary(const std::string& label, const RecognitionCounts& counts);
// Count x 100 / base as "%4.1f%%" (" 3.0%"), or " n/a" when base is 0.
std::string PercentText(int count, int base);
