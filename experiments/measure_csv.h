#pragma once
// The curves of experiments/measures.h and the per-person table as CSV files with a header row, numbers as "%.9g" (a
// float threshold reads back to the same float, a rate to within a double's ninth digit).

#include <string>
#include <vector>

#include "experiments/measures.h"
#include "experiments/per_person.h"

// "rank,identification_rate" and one row per rank from 1.
std::string CmcCsv(const std::vector<double>& rates);
// "threshold,far,frr,far_probit,frr_probit" and one row per point.
std::string DetCsv(const std::vector<DetPoint>& points);
// "threshold,far,tar" and one row per point.
std::string RocCsv(const std::vector<RocPoint>& points);
// "person,tested,errors,error_percent,rejected,rejected_percent,confused_with,confused_count"
// and one row per person; a percentage without a base and a missing confused_with are empty.
std::string PerPersonCsv(const std::vector<PersonResult>& rows);
