// The face view's pixel work without a window: the grey and colour mapping of DrawVectors,
// the bar geometry and the bar looks of the charts, read back from the QImage.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "case_names.h"
#include "view/bar_charts.h"
#include "view/draw_vectors.h"

namespace {

// Ground colour of the tests. Its three channels differ from each other, and none equals a value
// that the channel cases expect, so an untouched pixel cannot pass for a drawn one.
const QColor Face(212, 208, 200);

struct ChannelCase {
    // Value, Scale and Mode describe the red channel, and Expected is the resulting level from 0
    // to 255. Without a vector, Value is ignored and Scale itself is the level.
    const char* Name;
    float Value;          // the element drawn
    bool HasVector;       // false: the scale is a constant level
    float Scale;
    int Mode;
    int Expected;
};

// The case's name is all ctest shows of it, so the test names are the same in every build.
void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.Name; }

class DrawVectorsTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(DrawVectorsTest, ChannelValueLandsOnTheRightPixel) {
    const ChannelCase& tc = GetParam();
    // One pixel larger than the drawn image on each side, which leaves a border to show any
    // drawing outside its place.
    QImage bitmap(4, 3, QImage::Format_RGB32);
    bitmap.fill(Face);
    // Two equal elements, one for each pixel of the 2 x 1 image, so both pixels must show the same
    // result.
    const std::vector<float> v{tc.Value, tc.Value};
    const VectorChannel channel{tc.HasVector ? v.data() : nullptr, 2, tc.Scale, tc.Mode};
    // A 2 x 1 image at (1, 1): red carries the case, green a constant 9, blue the grey 0.
    const float zero[2] = {0.0f, 0.0f};
    // The three channels use different sources on purpose: a swap between them would show up as 9
    // or 127 in the wrong place. Blue is 0 * 1 + 127, the grey of a zero element.
    DrawVectors(bitmap, 2, 1, 1, 1, channel, Level(9.0f), VectorChannel{zero, 2, 1.0f, 0}, Face);
    for (int x : {1, 2}) {
        const QRgb p = bitmap.pixel(x, 1);
        EXPECT_EQ(qRed(p), tc.Expected) << tc.Name;
        EXPECT_EQ(qGreen(p), 9);
        EXPECT_EQ(qBlue(p), 127);
    }
    // Nothing outside the image's place.
    EXPECT_EQ(bitmap.pixel(0, 1), Face.rgb());
    EXPECT_EQ(bitmap.pixel(3, 1), Face.rgb());
    EXPECT_EQ(bitmap.pixel(1, 0), Face.rgb());
    EXPECT_EQ(bitmap.pixel(1, 2), Face.rgb());
}

// Mode 0 maps a value to value * scale + 127: 0.5 * 100 + 127 = 177. The fraction is cut, so
// 0.0199 gives 128.99 and then 128, where rounding would give 129. Modes 1 and -1 show one sign
// each, without the offset: -0.1 at scale 1000 is 0 in mode 1 and 100 in mode -1. Results are
// limited to 0..255 in the three modes and for constant levels.
INSTANTIATE_TEST_SUITE_P(
    Modes, DrawVectorsTest,
    ::testing::Values(ChannelCase{"grey", 0.5f, true, 100.0f, 0, 177},
                      ChannelCase{"mid grey", 0.0f, true, 1280.0f, 0, 127},
                      ChannelCase{"truncated toward zero", 0.0199f, true, 100.0f, 0, 128},
                      // (0 - 128) / 1280 * 1280 + 127 = -1: limited to black.
                      ChannelCase{"black raw pixel", -0.1f, true, 1280.0f, 0, 0},
                      ChannelCase{"white beyond 255", 0.2f, true, 1280.0f, 0, 255},
                      ChannelCase{"plus one of a positive value", 0.1f, true, 1000.0f, 1, 100},
                      ChannelCase{"plus one of a negative value", -0.1f, true, 1000.0f, 1, 0},
                      ChannelCase{"minus one of a negative value", -0.1f, true, 1000.0f, -1, 100},
                      ChannelCase{"minus one of a positive value", 0.1f, true, 1000.0f, -1, 0},
                      ChannelCase{"minus one beyond 255", -3.0f, true, 1000.0f, -1, 255},
                      ChannelCase{"constant level", 0.0f, false, 77.0f, 0, 77},
                      ChannelCase{"constant level limited", 0.0f, false, 300.0f, 0, 255}),
    zarvik_test::ByName{});

TEST(DrawVectors, ShortVectorLeavesTheRestBlankAndIsNotReadPastItsEnd) {
    // 3 x 2 image from a vector of 4 values (a cosine part shorter than a*b).
    QImage bitmap(3, 2, QImage::Format_RGB32);
    // Black beforehand, so the blank pixels at the end prove that the background was painted there
    // and not merely left alone.
    bitmap.fill(Qt::black);
    std::vector<float> v{0.0f, 0.1f, 0.2f, 0.3f};
    // The length of 4 is passed along with the data and is less than the 6 pixels of the image.
    // Elements run row by row, so the second row starts with element 3, 0.3 * 100 + 127 = 157, and
    // its other two pixels have no element.
    DrawGrey(bitmap, 3, 2, 0, 0, Grey(v.data(), 4, 100.0f), Face);
    EXPECT_EQ(bitmap.pixel(0, 0), qRgb(127, 127, 127));
    EXPECT_EQ(bitmap.pixel(0, 1), qRgb(157, 157, 157));   // element 3
    EXPECT_EQ(bitmap.pixel(1, 1), Face.rgb());
    EXPECT_EQ(bitmap.pixel(2, 1), Face.rgb());
}

TEST(PrepareBitmap, SizesByImageAndZoomAndKeepsTheOverlap) {
    PictureBitmap picture;
    const PictureGeometry geometry{23, 28, 3};
    // Zeros ask for the sizes that follow from the geometry: the bitmap takes the image's 23 x 28,
    // and the picture is 8 times that, 184 x 224, for a zoom of 3.
    PrepareBitmap(picture, geometry, 0, 0, 0, 0, Face);
    EXPECT_EQ(picture.Bitmap.size(), QSize(23, 28));
    EXPECT_EQ(picture.PictureWidth, 184);
    EXPECT_EQ(picture.PictureHeight, 224);
    // A marker in the part that both sizes share; it must survive the growth of the bitmap.
    picture.Bitmap.setPixel(1, 1, qRgb(1, 2, 3));
    // The width is given and the height left at 0, so the bitmap becomes 46 wide but stays 28
    // high. The picture size is taken as passed, whatever the zoom. Column 40 did not exist before
    // and must show the ground colour.
    PrepareBitmap(picture, geometry, 46, 0, 460, 300, Face);
    EXPECT_EQ(picture.Bitmap.size(), QSize(46, 28));
    EXPECT_EQ(picture.PictureWidth, 460);
    EXPECT_EQ(picture.PictureHeight, 300);
    EXPECT_EQ(picture.Bitmap.pixel(1, 1), qRgb(1, 2, 3));
    EXPECT_EQ(picture.Bitmap.pixel(40, 1), Face.rgb());
}

struct BarCase {
    int I;
    float O;
    QRect Expected;
};
class BarGeometryTest : public ::testing::TestWithParam<BarCase> {};

TEST_P(BarGeometryTest, SpansTenPixelsFromTheBaseLine) {
    const BarCase& tc = GetParam();
    EXPECT_EQ(BarRect(tc.I, tc.O, 150, 150), tc.Expected);
}

// The top edge is cut to a whole pixel and the height follows from it: for 0.333 the top is 100
// and the height 50, not 49. An output of -0.2 starts at 150 and goes down 30 pixels, and 0 gives
// a rectangle of no height.
INSTANTIATE_TEST_SUITE_P(Bars, BarGeometryTest,
                         ::testing::Values(BarCase{0, 1.0f, QRect(10, 0, 10, 150)},
                                           BarCase{3, 0.5f, QRect(40, 75, 10, 75)},
                                           // 150 - 150 * 0.333 = 100.05: truncated to 100.
                                           BarCase{2, 0.333f, QRect(30, 100, 10, 50)},
                                           BarCase{1, -0.2f, QRect(20, 150, 10, 30)},
                                           BarCase{5, 0.0f, QRect(60, 150, 10, 0)}),
                         [](const auto& info) {
                             // The cases have no name field, so the test name is built from index
                             // and output, which together must differ from case to case.
                             return "bar" + std::to_string(info.param.I) + "_at_" + zarvik_test::NumberName(info.param.O);
                         });

struct LookCase {
    const char* Name;
    // In the order of OutputBarLook's arguments. Several can be true at once, and the table relies
    // on that to fix which rule goes first.
    bool UnauthorizedWinner, Own, AtLeastOwn, Rejected, Report;
    QColor Fill;
    Qt::BrushStyle Style;
    QColor LabelBackground;
};
class OutputBarLookTest : public ::testing::TestWithParam<LookCase> {};

TEST_P(OutputBarLookTest, FirstMatchingRuleChoosesTheLook) {
    const LookCase& tc = GetParam();
    const BarLook look = OutputBarLook(tc.UnauthorizedWinner, tc.Own, tc.AtLeastOwn, tc.Rejected, tc.Report);
    // On screen the colour tells the rule and there is no outline; in a report the hatching tells
    // it, inside an outline. Fill is therefore not compared for report cases, nor Style for the
    // others.
    if (!tc.Report) {
        EXPECT_EQ(look.Fill, tc.Fill) << tc.Name;
        EXPECT_FALSE(look.Outline);
    } else {
        EXPECT_EQ(look.Style, tc.Style) << tc.Name;
        EXPECT_TRUE(look.Outline);
    }
    EXPECT_EQ(look.LabelBackground, tc.LabelBackground) << tc.Name;
    // Writing has to stand out from its ground: white on black, black on any other colour.
    EXPECT_EQ(look.LabelText, tc.LabelBackground == BarColors::Black ? BarColors::White : BarColors::Black);
}

using namespace BarColors;
// The flags overlap to show precedence. The purple case is also the own class, so the alien winner
// comes before it; the green case is also at least the own output, so the own class comes before
// red. Rejection changes the look in the first two rules, while "other" stays black even when
// rejected.
INSTANTIATE_TEST_SUITE_P(
    Rules, OutputBarLookTest,
    ::testing::Values(
        LookCase{"winner of an alien, accepted", true, false, true, false, false, Aqua, Qt::SolidPattern, Aqua},
        LookCase{"winner of an alien, rejected", true, true, true, true, false, Purple, Qt::SolidPattern, Purple},
        LookCase{"own class, accepted", false, true, true, false, false, Green, Qt::SolidPattern, Green},
        LookCase{"own class, rejected", false, true, true, true, false, Yellow, Qt::SolidPattern, Yellow},
        LookCase{"at least the own output", false, false, true, false, false, Red, Qt::SolidPattern, Red},
        LookCase{"other", false, false, false, true, false, Black, Qt::SolidPattern, Black},
        LookCase{"report: winner of an alien, accepted", true, false, false, false, true, Black, Qt::HorPattern, White},
        LookCase{"report: winner of an alien, rejected", true, false, true, true, true, Black, Qt::VerPattern, Black},
        LookCase{"report: own class, accepted", false, true, true, false, true, Black, Qt::SolidPattern, Black},
        LookCase{"report: own class, rejected", false, true, true, true, true, Black, Qt::CrossPattern, Black},
        LookCase{"report: at least the own output", false, false, true, false, true, Black, Qt::DiagCrossPattern, Black},
        LookCase{"report: other", false, false, false, false, true, Black, Qt::NoBrush, White}),
    zarvik_test::ByName{});

// A chart of four classes: class 1 is the image's own (authorized) class, class 2 answers
// higher, class 3 lower, class 0 is negative.
OutputChartData FourClasses(bool rejected) {
    // Static because the chart data keeps just a pointer to these values, which must outlive this
    // function. Halves, quarters and eighths are exact in binary, so bar heights such as 0.875 *
    // 150 = 131.25 carry no rounding error.
    static const float outputs[4] = {-0.5f, 0.5f, 0.875f, 0.25f};
    OutputChartData data;
    data.Outputs = outputs;
    data.Count = 4;
    data.Winner = 2;
    data.OwnClass = 1;
    data.OwnClassValid = true;
    // With an authorized own class, the winner is not an alien's, so class 2 gets the ordinary red
    // of a higher answer. A test that wants the alien look clears this flag.
    data.OwnAuthorized = true;
    data.Rejected = rejected;
    data.Names = {"s1", "s2", "s3", "s4"};
    return data;
}

TEST(OutputChart, NormalViewColoursTheBars) {
    // Bar c covers x from 10c + 10 to 10c + 19, so the samples at 15, 25, 35 and 45 run through
    // the middle of the four bars.
    QImage image(90, 360, QImage::Format_RGB32);
    DrawOutputChart(image, FourClasses(false), false, Face);
    EXPECT_EQ(image.pixel(15, 160), Black.rgb());    // class 0, downwards to 150 + 75
    EXPECT_EQ(image.pixel(15, 140), Face.rgb());
    EXPECT_EQ(image.pixel(25, 149), Green.rgb());    // own class
    EXPECT_EQ(image.pixel(25, 75), Green.rgb());     // 150 - 75 = 75 is the bar's top row
    EXPECT_EQ(image.pixel(25, 74), Face.rgb());
    // 18.75 is cut to 18, the top row of the bar; row 19 is inside and row 17 above it.
    EXPECT_EQ(image.pixel(35, 19), Red.rgb());       // above the own class's output: 150 - 131.25
    EXPECT_EQ(image.pixel(35, 17), Face.rgb());
    // 0.25 is below the own class's 0.5, so no rule applies and the bar is black.
    EXPECT_EQ(image.pixel(45, 130), Black.rgb());
    EXPECT_EQ(image.pixel(50, 140), Face.rgb());     // right of the last bar
    // Labels at (10c + 10, 300 + 12 (c mod 4)) on the bar's colour.
    EXPECT_EQ(image.pixel(21, 312), Green.rgb());
    EXPECT_EQ(image.pixel(31, 324), Red.rgb());
    // Drawn over the same image, with nothing but the rejection changed: the own bar turns from
    // green to yellow.
    DrawOutputChart(image, FourClasses(true), false, Face);
    EXPECT_EQ(image.pixel(25, 100), Yellow.rgb());
}

// Only the classes of Bars are drawn, bar k for Bars[k] with its look and name: the own
// class 3 in the second place, class 2 (the winner) in the first.
TEST(OutputChart, BarsShowTheChosenClassesInTheirPlaces) {
    QImage image(90, 360, QImage::Format_RGB32);
    static const float outputs[6] = {0.9f, 0.8f, 0.7f, 0.5f, -0.5f, 0.1f};
    OutputChartData data;
    data.Outputs = outputs;
    data.Count = 6;
    data.Winner = 2;
    data.OwnClass = 3;
    data.OwnClassValid = true;
    data.OwnAuthorized = true;
    data.Names = {"s1", "s2", "s3", "s4", "s5", "s6"};
    data.Bars = {2, 3};
    DrawOutputChart(image, data, false, Face);
    EXPECT_EQ(image.pixel(15, 150 - 100), Red.rgb());     // bar 0: class 2 at 0.7, above the own output
    EXPECT_EQ(image.pixel(15, 150 - 110), Face.rgb());
    EXPECT_EQ(image.pixel(25, 150 - 70), Green.rgb());    // bar 1: the own class at 0.5
    EXPECT_EQ(image.pixel(25, 150 - 80), Face.rgb());
    EXPECT_EQ(image.pixel(35, 149), Face.rgb());          // nothing after the two bars
    EXPECT_EQ(image.pixel(21, 312), Green.rgb());         // the own class's label in the second place
}

// Rows and columns of a bar's interior, inside its outline.
struct Interior {
    // UniformRows holds while each row has a single colour, UniformColumns likewise for columns.
    // Together they tell the hatchings apart without depending on the exact pattern. White counts
    // any pixel that is not pure black.
    bool UniformRows = true, UniformColumns = true;
    int Black = 0, White = 0;
};
Interior ReadInterior(const QImage& image, QRect bar) {
    Interior r;
    // Takes off the one-pixel outline, which would otherwise add black to each row and column.
    const QRect inside = bar.adjusted(1, 1, -1, -1);
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            (p == qRgb(0, 0, 0) ? r.Black : r.White)++;
            // Each pixel is compared with the first one of its row and the first one of its
            // column; a single difference clears the flag for good.
            if (p != image.pixel(inside.left(), y)) r.UniformRows = false;
            if (p != image.pixel(x, inside.top())) r.UniformColumns = false;
        }
    return r;
}

TEST(OutputChart, ReportStyleHatchesOnWhite) {
    QImage image(90, 360, QImage::Format_RGB32);
    OutputChartData data = FourClasses(false);
    data.OwnAuthorized = false;   // class 2, the winner, now gets the alien winner's hatching
    DrawOutputChart(image, data, true, Face);
    // A report is drawn on white, so the ground colour passed in must not show.
    EXPECT_EQ(image.pixel(5, 5), White.rgb());
    // Outline on the bar's own edge pixels.
    const QRect own = BarRect(1, 0.5f, 150, 150), winner = BarRect(2, 0.875f, 150, 150),
                low = BarRect(3, 0.25f, 150, 150);
    // The outline lies on the rectangle's own first and last pixels, and the pixels just outside
    // must still be white.
    EXPECT_EQ(image.pixel(low.left(), low.top()), Black.rgb());
    EXPECT_EQ(image.pixel(low.right(), low.bottom()), Black.rgb());
    EXPECT_EQ(image.pixel(low.right() + 1, low.top() + 5), White.rgb());
    EXPECT_EQ(image.pixel(low.left() + 3, low.top() - 1), White.rgb());
    const Interior solid = ReadInterior(image, own);
    EXPECT_EQ(solid.White, 0);
    const Interior horizontal = ReadInterior(image, winner);
    // Horizontal lines colour whole rows alike but change from row to row, so rows are uniform and
    // columns are not. Black and white must both occur, or a plain fill could pass as hatching.
    EXPECT_TRUE(horizontal.UniformRows);
    EXPECT_FALSE(horizontal.UniformColumns);
    EXPECT_GT(horizontal.Black, 0);
    EXPECT_GT(horizontal.White, 0);
    // Class 3 matches no rule and gets no brush: nothing black inside its outline.
    const Interior empty = ReadInterior(image, low);
    EXPECT_EQ(empty.Black, 0);

    DrawOutputChart(image, FourClasses(true), true, Face);   // rejected: the own class cross-hatched
    // Crossed lines break up rows and columns alike, which separates this look from the solid bar
    // of the accepted own class.
    const Interior cross = ReadInterior(image, own);
    EXPECT_FALSE(cross.UniformRows);
    EXPECT_FALSE(cross.UniformColumns);
    EXPECT_GT(cross.White, 0);
}

TEST(MetricChart, GreenWhenTheSignAgreesWithTheTwoImages) {
    // A positive value is right when the first flag is true and a negative one when it is false.
    // So 0.5 turns from green to red as the flag changes, and -0.5 is green again, with its bar
    // below the line.
    QImage image(50, 360, QImage::Format_RGB32);
    DrawMetricChart(image, 0.5f, true, false, Face);
    EXPECT_EQ(image.pixel(15, 100), Green.rgb());
    EXPECT_EQ(image.pixel(2, 150), Black.rgb());    // the line at y = 150
    EXPECT_EQ(image.pixel(29, 150), Black.rgb());
    // The base line ends at x = 29, ten pixels past the single bar at 10..19.
    EXPECT_EQ(image.pixel(30, 150), Face.rgb());
    DrawMetricChart(image, 0.5f, false, false, Face);
    EXPECT_EQ(image.pixel(15, 100), Red.rgb());
    DrawMetricChart(image, -0.5f, false, false, Face);
    EXPECT_EQ(image.pixel(15, 200), Green.rgb());
}

}  // namespace
