#pragma once
// What a user must know before choosing a metric of "NPCA + Metric": the window's metric list
// shows it as a tooltip, zarvik-cli experiment --help prints it, the user guide explains it.

// True for the metrics whose row carries a warning (metrics.h): those that feed the metric
// network two concatenated images, which cannot form a distance between them.
bool MetricCannotFormDistance(int metricIndex);

// The warning of the metrics that feed the metric network two concatenated images, with the
// error measured on the ORL database, in lines of at most 70 characters.
extern const char ConcatenatedMetricWarning[];
