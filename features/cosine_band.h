#pragma once
// Diagonal bands of cosine coefficients: the positions (u, v) of a w x h grid with
// begin <= u + v <= end (both inclusive; any integers, so a band may be empty or cover the grid).
//
// Walk order: u = 0..w-1 outside, v = 0..h-1 inside, element u + w*v. A whole-image band
// therefore lists the coefficients column by column of the coefficient grid.
//
// Requires: w, h >= 0 (negative sizes count as empty); arrays large enough for the grid and
// for BandCount values. Ensures: nothing is written outside those sizes.

// Number of band positions of a w x h grid.
int BandCount(int w, int h, int begin, int end);

// Appends element u + w*v of coefficients for every band position, in walk order.
// Returns the number written (BandCount(w, h, begin, end)).
int SelectBand(const float* coefficients, int w, int h, int begin, int end, float* band);

// The inverse of SelectBand: the next band value at every band position, 0 everywhere else;
// fills all w*h coefficients.
void ScatterBand(const float* band, int w, int h, int begin, int end, float* coefficients);
