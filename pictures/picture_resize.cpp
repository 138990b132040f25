/*
 * Scales a grey picture, or a centred part of it, to an exact output size. The two public
 * functions only choose a window of the source; the helper they share resamples that window by
 * area, or copies it when the size already fits.
 */
#include "pictures/picture_resize.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

GreyPicture ResizeWindow(const GreyPicture& picture, const cv::Rect& window, int width, int height) {
    const cv::Mat whole(picture.Height, picture.Width, CV_8UC1, const_cast<unsigned char*>(picture.Pixels.data()));
    cv::Mat sized;
    if (window.width == width && window.height == height)
        sized = whole(window).clone();
    else
        cv::resize(whole(window), sized, cv::Size(width, height), 0, 0, cv::INTER_AREA);
    GreyPicture out(width, height);
    for (int y = 0; y < height; ++y) std::memcpy(&out.Pixels[static_cast<std::size_t>(y) * width], sized.ptr(y), width);
    return out;
}

}  // namespace

GreyPicture ResizeByArea(const GreyPicture& picture, int width, int height) {
    return ResizeWindow(picture, cv::Rect(0, 0, picture.Width, picture.Height), width, height);
}

GreyPicture CentreCrop(const GreyPicture& picture, int width, int height) {
    // Wider than the output: the full height and a centred part of the width; else the other way.
    int cropWidth = picture.Width, cropHeight = picture.Height;
    // Cross-multiplying compares the two shapes without division, in 64 bits so that the products
    // cannot overflow. For 640 x 480 to 100 x 100, 64000 > 48000, so the crop becomes 480 wide.
    // The lower clamp keeps a very thin crop from rounding to 0.
    if (static_cast<long long>(picture.Width) * height > static_cast<long long>(picture.Height) * width)
        cropWidth = std::clamp(static_cast<int>(std::lround(static_cast<double>(picture.Height) * width / height)), 1,
                               picture.Width);
    else
        cropHeight = std::clamp(static_cast<int>(std::lround(static_cast<double>(picture.Width) * height / width)), 1,
                                picture.Height);
    // Half of the spare length goes before the window: 640 - 480 leaves 160, so it starts at x =
    // 80.
    const cv::Rect window((picture.Width - cropWidth) / 2, (picture.Height - cropHeight) / 2, cropWidth, cropHeight);
    return ResizeWindow(picture, window, width, height);
}
