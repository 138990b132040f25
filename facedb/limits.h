#pragma once
// Fixed limits of the pictures, the names and the networks. The persons and images of a
// database are its own counts, bounded only by the memory there is (memory_budget.h).

// The widest and tallest picture a database holds before reduction: at scale 1/8 it is 128 x
// 128, the largest image the whole-image transforms take, so a larger one could feed nothing.
constexpr int MaxPictureSide = 1024;
constexpr int MaxPicturePixels = MaxPictureSide * MaxPictureSide;
constexpr int ClassNameSize = 32;       // char[32], zero-terminated
constexpr int SampleNameSize = 128;     // char[128], zero-terminated
constexpr int MaxLayers = 5;            // network layers, input layer included
constexpr int MaxNeurons = 10304;       // neurons per layer
