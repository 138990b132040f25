#pragma once
// Fixed capacities of the face database and the networks. Every loop that fills a
// fixed array stops at these, whatever the input.

constexpr int MaxClasses = 50;          // persons in one database
constexpr int MaxSamples = 30;          // images of one person, mirrored copies included
constexpr int MaxImages = MaxClasses * MaxSamples;   // training-order entries
constexpr int MaxImagePixels = 10304;   // 92 x 112: size of the loader's work buffers
constexpr int ClassNameSize = 32;       // char[32], zero-terminated
constexpr int SampleNameSize = 128;     // char[128], zero-terminated
constexpr int MaxLayers = 5;            // network layers, input layer included
constexpr int MaxNeurons = 10304;       // neurons per layer
