/*
 * Turns the records of a recognition run into CSV text: a table with one row per record, and a
 * confusion matrix that is counted from the records first and printed afterwards. Names are looked
 * up in the database by index at printing time, so the records and the matrix carry numbers only.
 * Both texts are built in memory and returned, and writing them out is left to the caller.
 */
#include "experiments/result_table.h"

#include <algorithm>
#include <cstdio>

#include "facedb/output_file.h"

namespace {

std::string ClassName(const CFaceDB& db, int c) {
    if (c >= 0 && c < db.ClassCount) return db.Classes[c].Name;
    return "unknown";
}

std::string SampleName(const CFaceDB& db, int c, int s) {
    // This test comes first so that the lookup below is reached only for indexes outside the
    // counted classes or samples.
    if (c >= 0 && c < db.ClassCount && s >= 0 && s < db.Classes[c].SampleCount) return db.Classes[c].Samples[s].Name;
    // The outside image's record, after the database's classes.
    if (c >= 0 && static_cast<std::size_t>(c) < db.Classes.size() && s >= 0 &&
        static_cast<std::size_t>(s) < db.Classes[c].Samples.size() && db.Classes[c].Samples[s].Name[0] != '\0')
        return db.Classes[c].Samples[s].Name;
    return "";
}

std::string Number(float v) {
    char text[32];
    // Nine significant digits are enough to read the same float back: 0.1f becomes 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

}  // namespace

std::string ResultTableCsv(const RecognitionRecords& records, const CFaceDB& db) {
    std::string csv = "class,sample,winner,max_response,uncertainty,rejected,correct,authorized,distance\n";
    for (const RecognitionRecord& r : records) {
        csv += CsvField(ClassName(db, r.Class)) + "," + CsvField(SampleName(db, r.Class, r.Sample)) + "," +
               CsvField(ClassName(db, r.Winner)) + ",";
        // The lone comma keeps two empty fields. A metric row for A recognised as B reads
        // A,s1,B,,,0,0,1,0.25.
        csv += r.Classifier ? Number(r.MaxResponse) + "," + Number(r.Uncertainty) : std::string(",");
        csv += std::string(",") + (r.Rejected ? "1" : "0") + "," + (r.Correct() ? "1" : "0") + "," +
               (r.Authorized ? "1" : "0") + ",";
        if (!r.Classifier) csv += Number(r.Distance);
        csv += "\n";
    }
    return csv;
}

int ConfusionMatrix::Largest() const {
    int largest = 0;
    for (const auto& row : Counts)
        for (int n : row) largest = std::max(largest, n);
    for (int n : Rejected) largest = std::max(largest, n);
    return largest;
}

ConfusionMatrix ComputeConfusion(const RecognitionRecords& records, int classCount) {
    ConfusionMatrix m;
    m.ClassCount = std::max(0, classCount);
    m.Counts.assign(m.ClassCount, std::vector<int>(m.ClassCount, 0));
    m.Rejected.assign(m.ClassCount, 0);
    for (const RecognitionRecord& r : records) {
        // A row can add up to less than its class's records, because an accepted record whose
        // winner is out of range is counted nowhere.
        if (r.Class < 0 || r.Class >= m.ClassCount) continue;
        if (r.Rejected) ++m.Rejected[r.Class];
        else if (r.Winner >= 0 && r.Winner < m.ClassCount) ++m.Counts[r.Class][r.Winner];
    }
    return m;
}

std::string ConfusionCsv(const ConfusionMatrix& matrix, const CFaceDB& db) {
    std::string csv = "class";
    for (int j = 0; j < matrix.ClassCount; ++j) {
        csv += ',';
        csv += CsvField(ClassName(db, j));
    }
    csv += ",rejected\n";
    for (int i = 0; i < matrix.ClassCount; ++i) {
        csv += CsvField(ClassName(db, i));
        for (int j = 0; j < matrix.ClassCount; ++j) {
            csv += ',';
            csv += std::to_string(matrix.Counts[i][j]);
        }
        csv += ',';
        csv += std::to_string(matrix.Rejected[i]);
        csv += '\n';
    }
    return csv;
}
