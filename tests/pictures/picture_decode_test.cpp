// Every picture format and layout the import reads, decoded in memory: the size and the grey
// of every pixel; and every broken file refused with its reason before it takes memory.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "case_names.h"
#include "picture_cases.h"
#include "pictures/picture_decode.h"
#include "pictures/picture_resize.h"

namespace {

using namespace pictures_test;

class PictureFormats : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureFormats, DecodeToTheirGreyOrAreRefusedWithTheReason) {
    const PictureCase& c = GetParam();
    const Bytes bytes = c.Make();
    const DecodedPicture d = DecodePicture(bytes.data(), bytes.size());
    if (!c.Refusal.empty()) {
        EXPECT_NE(d.Problem.find(c.Refusal), std::string::npos) << "refused for: " << d.Problem;
        EXPECT_TRUE(d.Picture.Pixels.empty());
        return;
    }
    ASSERT_EQ(d.Problem, "");
    ASSERT_EQ(d.Picture.Width, c.Width);
    ASSERT_EQ(d.Picture.Height, c.Height);
    ASSERT_EQ(d.Picture.Pixels.size(), static_cast<std::size_t>(c.Width * c.Height));
    double worst = 0.0, sum = 0.0;
    for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x < c.Width; ++x) {
            const double error = std::fabs(d.Picture.At(x, y) - c.Grey(x, y));
            sum += error;
            if (error > worst) worst = error;
            ASSERT_LE(error, c.MaxError + 0.5) << "pixel " << x << ", " << y;
        }
    EXPECT_LE(sum / (c.Width * c.Height), c.MeanError);
}

INSTANTIATE_TEST_SUITE_P(Table, PictureFormats, ::testing::ValuesIn(PictureCases()), zarvik_test::ByName{});

TEST(PictureDecode, NullAndEmptyBytesAreRefused) {
    EXPECT_EQ(DecodePicture(nullptr, 0).Problem, "it is empty");
    const unsigned char one = 'P';
    EXPECT_NE(DecodePicture(&one, 1).Problem.find("not a picture"), std::string::npos);
}

// A limit below the picture's pixels refuses it by its header, whatever the format.
TEST(PictureDecode, PixelLimitRefusesByTheHeader) {
    for (const Bytes& bytes : {Encode(".png", Pattern()), Gif(), Bmp()}) {
        const DecodedPicture d = DecodePicture(bytes.data(), bytes.size(), PatternWidth * PatternHeight - 1);
        EXPECT_NE(d.Problem.find("more than 383 pixels"), std::string::npos) << d.Problem;
    }
}

// Resizing by area: each output pixel is the mean of the source pixels it covers; a crop takes
// the largest centred window of the output's proportions.
TEST(PictureResize, AreaMeansAndCentredWindow) {
    GreyPicture p(4, 2);
    p.Pixels = {0, 10, 100, 200, 20, 30, 50, 250};
    const GreyPicture half = ResizeByArea(p, 2, 1);
    EXPECT_EQ(half.Pixels, (std::vector<unsigned char>{15, 150}));
    EXPECT_EQ(ResizeByArea(p, 4, 2).Pixels, p.Pixels);
    // 4 x 2 cropped to 1 : 2 is the centred 1 x 2 column pair... the middle column of width 1.
    const GreyPicture column = CentreCrop(p, 1, 2);
    EXPECT_EQ(column.Pixels, (std::vector<unsigned char>{10, 30}));
    const GreyPicture square = CentreCrop(p, 2, 2);   // the centred 2 x 2: columns 1 and 2
    EXPECT_EQ(square.Pixels, (std::vector<unsigned char>{10, 100, 30, 50}));
}

}  // namespace
