#pragma once
// The comparison score of two database images under the method in use, as a verification
// protocol over pairs needs it (higher: more likely the same person):
//
//   "NPCA + Metric"        minus the distance between the two images' main components under
//                          the chosen metric (MetricDistance; the metric network's for its items)
//   "MLP", "NPCA + MLP"    minus the Euclidean distance between the classifier's last hidden
//                          layer outputs for the two images (its outputs when it has no hidden
//                          layer): the persons of a pair need not be taught, so the classifier
//                          serves as the describer of a face. Its outputs would describe an
//                          untaught face poorly: they saturate towards "no taught person" (on
//                          ORL's generated pairs they verify at chance, the hidden layer at 88 %)
//   a baseline             minus the distance it measures from the first picture to the second,
//                          the second in the place of a picture it learned (the projections'
//                          Euclidean distance of Eigenfaces and Fisherfaces, the histograms'
//                          chi-square of LBPH)
//
// Sums run in ascending index order in single precision, as every distance here does.

#include <string>
#include <vector>

#include "experiments/image_ref.h"
#include "experiments/lab.h"

struct ImagePair {
    ImageRef A, B;
};

// Requires: the method's networks trained for the data. Ensures: true with one score per pair,
// in order; or false with why (a network not ready, the main components not up to date, an
// image outside the database), scores untouched. Changes no weight; the classifier's layer
// values are left as those of the last image it ran.
bool ScorePairs(Lab& lab, const std::vector<ImagePair>& pairs, std::vector<float>* scores, std::string* why);
