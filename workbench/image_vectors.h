#pragma once
// The vectors a workbench holds for its images (network inputs, main components, a layer's
// outputs) as one matrix with a name per row, for readers outside the program (numpy).

#include <string>
#include <vector>

#include "workbench/workbench.h"

struct ImageMatrix {
    int Rows = 0, Columns = 0;
    std::vector<float> Values;          // row by row
    std::vector<std::string> Classes;   // the person of each row
    std::vector<std::string> Samples;   // the image file of each row
    std::vector<int> ClassIndex;        // the person's class index
    std::vector<unsigned char> Training;   // 1: a training image
    std::vector<unsigned char> Mirrored;   // 1: the mirrored copy of the image before it
};

// Every image of the database that has a vector in `set`, class by class and sample by sample
// (mirrored copies included). Empty when the set is.
ImageMatrix VectorsOf(const CFaceDB& db, const CClassSet<float>& set);
// The outputs of `net`'s layer `layer` for every image it can read, in the same order:
// SetInput and Forward of each image, as the window runs a network on a selected image.
// Requires: net ready for the data (its inputs up to date).
ImageMatrix LayerOutputsOf(const CFaceDB& db, CMLP& net, int layer);
