#pragma once
// A grey picture of 8-bit values, rows top first, 0 = black: what every picture brought into a
// database becomes, whatever its format was.

#include <cstddef>
#include <vector>

struct GreyPicture {
    int Width = 0;
    int Height = 0;
    std::vector<unsigned char> Pixels;   // Width * Height values, pixel (x, y) at x + Width * y

    GreyPicture() = default;
    GreyPicture(int width, int height)
        : Width(width), Height(height), Pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}
    unsigned char At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
};
