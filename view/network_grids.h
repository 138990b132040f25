#pragma once
// Fills the four number pages from the workbench: "NN Weights" (one layer of the network in
// use), "NN Input" (every layer's outputs), "NN Delta" (every layer's error terms) and
// "Fourier" (a Fourier quarter, the cosine coefficients or the current spectral input of the
// selected image). Each returns whether it ran to its end; one that stops early leaves its
// grid as it was.

class CMLP;
class Lab;
class TNumberGrid;

// Layer L = layerTab + 1 of net: Sizes[L] + 1 rows, Sizes[L-1] + 1 columns, weight
// (column j + 1, row s + 1) = Weights[L][s][j] ("% 7.3f"), headers s + 1 and j + 1.
// Stops when net is not ready or no tab is selected (layerTab < 0). When L >= LayerCount the
// grid is hidden and it stops too (false); otherwise the grid is shown.
bool FillWeightsGrid(TNumberGrid& grid, const CMLP& net, int layerTab);

// Outputs (deltas = false) or Delta (true) of every layer of net: LayerCount + 1 rows; row
// r + 1 holds layer r's Sizes[r] values ("% 5.3f"), row 1 the input vector. The columns are
// N + 1 (N the image's pixel count), widened when a layer holds more values than N (a Fourier
// spectrum & phase input), so that no value is dropped. Stops when net is not ready.
bool FillLayerGrid(TNumberGrid& grid, const CMLP& net, int pixelCount, bool deltas);

// Fourier tab t of the selected image (0..3: its Fourier re, im, modulus, argument; 4: its
// cosine coefficients; 5: its TransformInput vector) with ShowImageGrid. Stops when no image
// is selected or the data do not exist (no input has needed the transform yet, or the image
// is not one of the database's). A vector shorter than a*b fills what it has.
bool FillFourierGrid(TNumberGrid& grid, const Lab& lab, int tab);
