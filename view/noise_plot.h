#pragma once
// The weight-noise plot: 200 draws of the distribution from which a network draws its initial
// weights, as white dots around row 150 of the face view, ten pixels per weight unit.

#include <QPoint>
#include <vector>

class CMLP;

// Draws 200 values v with net's InitRange, InitWidth and GaussInit from the program-wide
// generator (as the network's Init draws them) and returns the dots (i, trunc(10 v + 150)).
// Ensures: uses exactly the generator draws 200 initial weights would use.
std::vector<QPoint> WeightNoiseDots(const CMLP& net);
