#include "experiments/per_person.h"

#include <algorithm>
#include <utility>

namespace {

std::optional<double> Percent(int count, int base) {
    if (base <= 0) return std::nullopt;
    return static_cast<double>(count) * 100.0 / static_cast<double>(base);
}

}  // namespace

std::vector<PersonResult> PerPersonResults(const RecognitionRecords& records, const CFaceDB& db) {
    // The confusion matrix's rows without the matrix (a database of thousands of persons would
    // need millions of cells): the accepted (class, winner) pairs sorted, so that a row's
    // counts come as runs of equal pairs, in winner order.
    const int classes = db.ClassCount > 0 ? db.ClassCount : 0;
    std::vector<std::pair<int, int>> accepted;
    std::vector<int> rejected(static_cast<std::size_t>(classes), 0);
    for (const RecognitionRecord& r : records) {
        if (r.Class < 0 || r.Class >= classes) continue;
        if (r.Rejected) ++rejected[static_cast<std::size_t>(r.Class)];
        else if (r.Winner >= 0 && r.Winner < classes) accepted.emplace_back(r.Class, r.Winner);
    }
    std::sort(accepted.begin(), accepted.end());
    std::vector<PersonResult> rows;
    std::size_t at = 0;
    for (int c = 0; c < classes; ++c) {
        const std::size_t from = at;
        while (at < accepted.size() && accepted[at].first == c) ++at;
        const ClassRecord& cls = db.Classes[c];
        if (!cls.Authorized || cls.Negative) continue;
        PersonResult r;
        r.Class = c;
        r.Name = cls.Name;
        r.Rejected = rejected[static_cast<std::size_t>(c)];
        r.Tested = r.Rejected + static_cast<int>(at - from);
        int own = 0;
        for (std::size_t k = from; k < at;) {
            const int winner = accepted[k].second;
            std::size_t end = k;
            while (end < at && accepted[end].second == winner) ++end;
            const int n = static_cast<int>(end - k);
            if (winner == c) own = n;
            // The first of the largest counts: the lowest class among equals.
            else if (n > r.ConfusedCount) {
                r.ConfusedWith = winner;
                r.ConfusedCount = n;
            }
            k = end;
        }
        if (r.ConfusedWith >= 0) r.ConfusedName = db.Classes[r.ConfusedWith].Name;
        r.Errors = r.Tested - own;
        r.ErrorPercent = Percent(r.Errors, r.Tested);
        r.RejectedPercent = Percent(r.Rejected, r.Tested);
        rows.push_back(std::move(r));
    }
    return rows;
}
