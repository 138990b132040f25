/*
 * Turns measured curves and the per-person table into CSV text, appending one line per element in
 * the order given. The Number overloads format the fractional values, while counts and ranks go
 * through std::to_string. An empty list gives the header row alone.
 */
#include "experiments/measure_csv.h"

#include <cstdio>

#include "facedb/output_file.h"

namespace {

// The longest result, such as -1.23456789e-308, has 16 characters, so the buffer holds every
// double.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// A missing value becomes an empty field, which keeps it distinct from a measured 0.
std::string Number(const std::optional<double>& v) { return v ? Number(*v) : std::string(); }

}  // namespace

std::string CmcCsv(const std::vector<double>& rates) {
    std::string csv = "rank,identification_rate\n";
    // Index 0 holds rank 1, hence r + 1.
    for (std::size_t r = 0; r < rates.size(); ++r) csv += std::to_string(r + 1) + "," + Number(rates[r]) + "\n";
    return csv;
}

std::string DetCsv(const std::vector<DetPoint>& points) {
    std::string csv = "threshold,far,frr,far_probit,frr_probit\n";
    for (const DetPoint& p : points)
        csv += Number(p.Threshold) + "," + Number(p.Far) + "," + Number(p.Frr) + "," + Number(p.FarProbit) + "," +
               Number(p.FrrProbit) + "\n";
    return csv;
}

std::string RocCsv(const std::vector<RocPoint>& points) {
    std::string csv = "threshold,far,tar\n";
    for (const RocPoint& p : points) csv += Number(p.Threshold) + "," + Number(p.Far) + "," + Number(p.Tar) + "\n";
    return csv;
}

std::string PerPersonCsv(const std::vector<PersonResult>& rows) {
    std::string csv = "person,tested,errors,error_percent,rejected,rejected_percent,confused_with,confused_count\n";
    for (const PersonResult& r : rows)
        csv += CsvField(r.Name) + "," + std::to_string(r.Tested) + "," + std::to_string(r.Errors) + "," +
               Number(r.ErrorPercent) + "," + std::to_string(r.Rejected) + "," + Number(r.RejectedPercent) + "," +
               CsvField(r.ConfusedName) + "," + std::to_string(r.ConfusedCount) + "\n";
    return csv;
}
