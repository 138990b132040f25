#pragma once
// Result tables of a recognition run, written from its records: one row per recognised image,
// and the confusion matrix (taught class against the class it was recognised as).

#include <string>
#include <vector>

#include "experiments/recognition_record.h"
#include "facedb/face_db.h"

// CSV with the header
//   class,sample,winner,max_response,uncertainty,rejected,correct,authorized,distance
// names from db (an image of the outside slot is named "unknown"); max_response and
// uncertainty are empty for the metric method, distance empty for the classifier methods.
std::string ResultTableCsv(const RecognitionRecords& records, const CFaceDB& db);

// Counts[i][j]: images of class i accepted as class j; Rejected[i]: images of class i
// rejected. Classes are those of db (an outside image's record is left out).
struct ConfusionMatrix {
    int ClassCount = 0;
    std::vector<std::vector<int>> Counts;
    std::vector<int> Rejected;
    int Largest() const;   // the largest count of the matrix (0 when empty)
};
ConfusionMatrix ComputeConfusion(const RecognitionRecords& records, int classCount);
// CSV: header "class," then every class name and "rejected"; one row per class.
std::string ConfusionCsv(const ConfusionMatrix& matrix, const CFaceDB& db);
