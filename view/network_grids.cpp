/*
 * Copies network and image numbers into grids that keep their own copy, so each grid shows the
 * moment of its last fill. The two network fills write straight into the grid's model: size,
 * clear, headers and values, then one Publish that sends the lot to the views. The image fill only
 * picks a vector and its length and leaves the layout to ShowImageGrid. Checks come before the
 * first write to the model, so an early stop keeps the old numbers.
 */
#include "view/network_grids.h"

#include <algorithm>
#include <vector>

#include "experiments/lab.h"
#include "view/number_grid.h"

bool FillWeightsGrid(TNumberGrid& grid, const CMLP& net, int layerTab) {
    if (!net.Ready || layerTab < 0) return false;
    const int layer = layerTab + 1;
    if (layer >= net.LayerCount || layer > net.LastLayer) {
        // No such layer: the grid hides, and the page does not count as filled.
        grid.hide();
        return false;
    }
    // Undoes the hide of an earlier call whose tab had no layer.
    grid.show();
    TNumberGridModel& model = grid.Model();
    const int neurons = net.Sizes[layer], inputs = net.Sizes[layer - 1];
    model.SetSize(inputs + 1, neurons + 1);
    // SetSize keeps cells that still fit, so without this a smaller layer's grid could show old
    // values.
    model.Clear();
    for (int s = 0; s < neurons; ++s) {
        model.SetRowHeader(s + 1, s + 1);
        model.SetRowValues(s + 1, 1, net.Weights[layer][s], inputs, TNumberGridModel::WeightFormat);
    }
    for (int j = 0; j < inputs; ++j) model.SetColumnHeader(j + 1, j + 1);
    model.Publish();
    return true;
}

bool FillLayerGrid(TNumberGrid& grid, const CMLP& net, int pixelCount, bool deltas) {
    if (!net.Ready) return false;
    // Layers above LastLayer are left out: LayerCount 5 with LastLayer 2 gives min(5, 3) = 3 rows
    // of values.
    const int layers = std::min(net.LayerCount, net.LastLayer + 1);
    int columns = std::max(pixelCount, 0);
    for (int r = 0; r < layers; ++r) columns = std::max(columns, net.Sizes[r]);
    TNumberGridModel& model = grid.Model();
    model.SetSize(columns + 1, layers + 1);
    model.Clear();
    for (int r = 0; r < layers; ++r) {
        model.SetRowHeader(r + 1, r + 1);
        model.SetRowValues(r + 1, 1, deltas ? net.Delta[r] : net.Outputs[r], net.Sizes[r],
                           TNumberGridModel::LayerFormat);
    }
    for (int s = 0; s < columns; ++s) model.SetColumnHeader(s + 1, s + 1);
    model.Publish();
    return true;
}

bool FillFourierGrid(TNumberGrid& grid, const Lab& lab, int tab) {
    if (lab.CurrentImage == nullptr || tab < 0 || tab > 5) return false;
    const int a = lab.FaceDB.Width, b = lab.FaceDB.Height, n = lab.FaceDB.SampleSize;
    const int c = lab.CurrentClass, s = lab.CurrentSample;
    if (n <= 0) return false;
    const float* vector = nullptr;
    int length = 0;
    std::vector<float> data;
    if (tab < 5) {
        // A quarter of re, im, modulus, argument, or the coefficients: computed for the selected
        // image once an input has needed the database's data of that transform.
        const InputSource source = tab < 4 ? InputSource::Fourier : InputSource::Cosine;
        if (!ImageTransformData(source, lab.FaceDB, lab.RawImages, lab.Input, c, s, data)) return false;
        // The four quarters lie end to end, n values each: with n = 12, tab 2 starts at element
        // 24.
        vector = data.data() + (tab < 4 ? static_cast<std::size_t>(tab) * static_cast<std::size_t>(n) : 0);
        length = n;
    } else {
        const CClassSet<float>& set = lab.TransformInput;
        vector = set.Empty ? nullptr : set.At(c, s);
        length = set.VectorLength;
    }
    if (vector == nullptr) return false;
    // A vector longer than the image is cut to its first a*b values.
    ShowImageGrid(grid, a, b, vector, std::min(length, a * b));
    return true;
}
