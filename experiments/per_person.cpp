/*
 * Turns the confusion matrix of a recognition run into one row per taught class: the class's
 * counts and its rejections are added up, and the shares are derived from the sums. Classes that
 * are Negative or not Authorized give no row, yet they can still be the class a person is confused
 * with.
 */
#include "experiments/per_person.h"

#include "experiments/result_table.h"

namespace {

std::optional<double> Percent(int count, int base) {
    if (base <= 0) return std::nullopt;
    return static_cast<double>(count) * 100.0 / static_cast<double>(base);
}

}  // namespace

std::vector<PersonResult> PerPersonResults(const RecognitionRecords& records, const CFaceDB& db) {
    const ConfusionMatrix m = ComputeConfusion(records, db.ClassCount);
    std::vector<PersonResult> rows;
    for (int c = 0; c < db.ClassCount; ++c) {
        const ClassRecord& cls = db.Classes[c];
        if (!cls.Authorized || cls.Negative) continue;
        PersonResult r;
        r.Class = c;
        r.Name = cls.Name;
        const std::vector<int>& row = m.Counts[static_cast<std::size_t>(c)];
        r.Rejected = m.Rejected[static_cast<std::size_t>(c)];
        r.Tested = r.Rejected;
        for (int j = 0; j < m.ClassCount; ++j) {
            const int n = row[static_cast<std::size_t>(j)];
            r.Tested += n;
            // The strict > keeps the first of equal counts and ignores zeros: for c = 0 and counts
            // 5, 3, 3 the result is class 1 with 3.
            if (j != c && n > r.ConfusedCount) {
                r.ConfusedWith = j;
                r.ConfusedCount = n;
            }
        }
        if (r.ConfusedWith >= 0) r.ConfusedName = db.Classes[r.ConfusedWith].Name;
        // Tested already includes the rejections, so 7 right, 2 taken for others and 1 rejected
        // give 10 - 7 = 3.
        r.Errors = r.Tested - row[static_cast<std::size_t>(c)];
        r.ErrorPercent = Percent(r.Errors, r.Tested);
        r.RejectedPercent = Percent(r.Rejected, r.Tested);
        rows.push_back(std::move(r));
    }
    return rows;
}
