#pragma once
// Per-person results of a recognition run: for every taught person, how its images fared,
// read from the run's own records (so the classifier's rejections are the run's decisions at
// its threshold) through the confusion matrix, which counts them the same way.

#include <optional>
#include <string>
#include <vector>

#include "experiments/recognition_record.h"
#include "facedb/face_db.h"

struct PersonResult {
    int Class = 0;
    std::string Name;
    int Tested = 0;     // the person's images the run counted
    int Errors = 0;     // not accepted as this person: accepted as someone else, or rejected
    int Rejected = 0;
    std::optional<double> ErrorPercent;      // Errors x 100 / Tested; none when nothing was tested
    std::optional<double> RejectedPercent;   // Rejected x 100 / Tested; likewise
    // The person whose class the images were most often accepted as, other than this one (the
    // lowest class among equals); -1 with count 0 when no image was accepted as anyone else.
    int ConfusedWith = -1;
    std::string ConfusedName;   // its name, "" for none
    int ConfusedCount = 0;
};

// One row per taught class (Authorized, not Negative) of db, in class order, persons the run
// did not reach included with Tested 0.
std::vector<PersonResult> PerPersonResults(const RecognitionRecords& records, const CFaceDB& db);
