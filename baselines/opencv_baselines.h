#pragma once
// The classical baselines through OpenCV's face module: Eigenfaces, Fisherfaces and LBPH as
// OpenCV implements them, with OpenCV's parameters, trained on the database's pictures as they
// are (8-bit grey at the loaded scale) and asked for every training picture's distance through
// a predict collector, so that the nearest picture is OpenCV's prediction and its distance
// OpenCV's confidence.
//
// Programs that offer the baselines (zarvik-cli, the window, the Python module) call
// RegisterOpenCvBaselines once at start; the core then lists and runs them
// (experiments/baseline_engine.h).

#include "experiments/baseline_engine.h"

// The engine. Train refuses, naming what it expected and found: Fisherfaces on fewer than two
// persons, negative components, an LBPH radius, neighbour count or grid that the picture size
// cannot take, and LBPH histograms beyond MaxLbphHistogramBytes; OpenCV's own refusals
// come back as its error text.
const BaselineEngine& OpenCvBaselineEngine();

// LBPH keeps 2^neighbors x grid-x x grid-y floats for every training picture.
constexpr double MaxLbphHistogramBytes = 1024.0 * 1024.0 * 1024.0;

// Makes OpenCvBaselineEngine the program's baselines.
void RegisterOpenCvBaselines();
