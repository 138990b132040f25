#include "view/noise_plot.h"

#include <cmath>

#include "nn/mlp.h"

std::vector<QPoint> WeightNoiseDots(const CMLP& net) {
    std::vector<QPoint> dots;
    dots.reserve(200);
    for (int i = 0; i < 200; ++i) {
        const float v = DrawInitialWeight(net.GaussInit != 0, net.InitRange, net.InitWidth);
        // row = trunc(10 v + 150), kept inside the int range for absurd ranges
        const float row = std::fmax(std::fmin(10.0f * v + 150.0f, 1.0e6f), -1.0e6f);
        dots.emplace_back(i, static_cast<int>(row));
    }
    return dots;
}
