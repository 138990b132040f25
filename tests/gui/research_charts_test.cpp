// Research charts a reader can read: round axis scales and decades for the learning curve,
// the error axis named for the number it shows, a log scale on demand; the confusion picture
// filling its place with names, a colour scale and the count of the cell pointed at.
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QValueAxis>
#include <cmath>
#include <memory>

#include "gui_support.h"
#include "view/axis_scale.h"
#include "view/confusion_view.h"
#include "view/research_tools.h"

using namespace gui_test;

namespace {

// Whether v is k * m * 10^e for a whole k and m in {1, 2, 2.5, 5} (a round number).
bool Round(double v, double step) {
    // Checks only that v is a whole multiple of step; whether step itself is round is left to
    // RoundStep. The tolerance takes up the error of the division, as 0.6 / 0.2 comes out a little
    // under 3.
    const double k = v / step;
    return std::fabs(k - std::round(k)) < 1e-6;
}
// Splits step into a factor m and a power of ten, then looks m up in the allowed list. 0.25 has e
// = -1 and m = 2.5, so it passes; 30 has m = 3 and is refused.
bool RoundStep(double step) {
    // The small addend keeps a power of ten in its own decade when log10 comes out just under the
    // whole number. Without it, m would be 10 there and a good step would be refused.
    const double e = std::floor(std::log10(step) + 1e-9);
    const double m = step / std::pow(10.0, e);
    for (double allowed : {1.0, 2.0, 2.5, 5.0})
        if (std::fabs(m - allowed) < 1e-9) return true;
    return false;
}

// ---- Axis scales ----

struct ScaleCase {
    // Lo, Hi and Integers go into NiceScale; Min, Max and Step are what it must give back. Name
    // becomes the test's name, so it has to be unique and made of letters and digits.
    const char* Name;
    double Lo, Hi;
    bool Integers;
    double Min, Max, Step;
};
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.Name; }

// Five intervals over 0..21.3 would be 4.26 wide; the next round step is 5, which puts the top at
// 25. Whole steps change the outcome for short runs: 0..7 needs a step of 2 and so ends at 8, past
// the data, and 0..1 keeps a step of 1 instead of 0.2.
const ScaleCase ScaleCases[] = {
    {"FirstLoopsError", 0, 21.3, false, 0, 25, 5},
    {"BelowOne", 0, 0.87, false, 0, 1, 0.2},
    {"SmallErrors", 0.0012, 0.0049, false, 0.001, 0.005, 0.001},
    {"HundredLoops", 0, 100, true, 0, 100, 20},
    {"SevenLoops", 0, 7, true, 0, 8, 2},
    {"OneLoop", 0, 1, true, 0, 1, 1},
    {"TenThousandLoops", 0, 10000, true, 0, 10000, 2000},
    {"QuarterSteps", 0, 1.2, false, 0, 1.25, 0.25},
};

class NiceScaleTable : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(NiceScaleTable, GivesRoundLimitsAndSteps) {
    const ScaleCase& c = GetParam();
    const AxisScale s = NiceScale(c.Lo, c.Hi, 5, c.Integers);
    EXPECT_DOUBLE_EQ(s.Min, c.Min);
    EXPECT_DOUBLE_EQ(s.Max, c.Max);
    EXPECT_DOUBLE_EQ(s.Step, c.Step);
    // Both ends carry a tick, so 0..25 in steps of 5 has 5 intervals and 6 ticks. The quotient is
    // rounded, not cut, because a division such as 0.004 / 0.001 may land just under the whole
    // number and lose a tick.
    EXPECT_EQ(s.Ticks, static_cast<int>(std::lround((c.Max - c.Min) / c.Step)) + 1);
    // The label format shows every tick exactly.
    for (int i = 0; i < s.Ticks; ++i) {
        // Each tick goes through its label text and back. With a step of 0.25 one decimal would
        // not do: the tick would read back as 0.2 or 0.3, far outside the tolerance.
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", s.Decimals, s.Min + i * s.Step);
        EXPECT_NEAR(std::atof(text), s.Min + i * s.Step, 1e-12) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, NiceScaleTable, ::testing::ValuesIn(ScaleCases),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.Name); });

TEST(NiceScale, EveryRangeGetsARoundScaleThatHoldsIt) {
    // Growing hi by a factor instead of a fixed amount visits many leading digits in each decade.
    // Each hi is tried from zero and from a third of itself, so ranges that start above zero are
    // covered too.
    for (double hi = 0.0007; hi < 3e5; hi *= 1.37)
        for (double lo : {0.0, hi / 3}) {
            const AxisScale s = NiceScale(lo, hi, 5);
            EXPECT_LE(s.Min, lo) << lo << ".." << hi;
            EXPECT_GE(s.Max, hi) << lo << ".." << hi;
            // The 5 passed in bounds the intervals, which allows at most 6 ticks.
            EXPECT_LE(s.Ticks, 6) << lo << ".." << hi;
            EXPECT_TRUE(RoundStep(s.Step)) << s.Step;
            EXPECT_TRUE(Round(s.Min, s.Step) && Round(s.Max, s.Step)) << s.Min << ".." << s.Max;
        }
}

TEST(Decades, HoldTheValuesInWholePowersOfTen) {
    // 0.00037 lies between 1e-4 and 1e-3, and 21.3 between 10 and 100, so the scale widens to the
    // outer power on each side.
    const DecadeScale d = Decades(0.00037, 21.3);
    EXPECT_DOUBLE_EQ(d.Min, 1e-4);
    EXPECT_DOUBLE_EQ(d.Max, 100.0);
    // A single value that is itself a power of ten would give an axis of no length. The lower
    // limit stays on the value and the upper one moves a decade up.
    const DecadeScale one = Decades(1.0, 1.0);
    EXPECT_DOUBLE_EQ(one.Min, 1.0);
    EXPECT_DOUBLE_EQ(one.Max, 10.0);
}

// ---- The learning curve in the dock ----

class CurveChart : public ::testing::Test {
protected:
    // The order matters: recording is switched on before Learn All, since a run leaves no curve
    // otherwise, and the network is initialised before it learns. The closing assertion also lets
    // the tests index the first recorded points without a check of their own.
    void SetUp() override {
        Form = ShownWindow();
        OpenSmallDatabase(*Form, Db, 4, 6);
        Dock = Form->Research;
        Form->MenuResearchTools->trigger();
        Dock->RecordBox()->click();
        Form->InitNN->click();
        Form->LearnLoops->setEditText("30");
        Form->LearnAll->click();
        ASSERT_GT(Dock->TrainingSeries()->count(), 2);
    }
    void TearDown() override { Form.reset(); }

    // Takes in both curves, because the error axis has to hold the higher of the two. Gives 0 when
    // neither has a point.
    double Largest() const {
        double largest = 0;
        for (const QLineSeries* s : {Dock->TrainingSeries(), Dock->TestSeries()})
            for (const QPointF& p : s->points()) largest = std::max(largest, p.y());
        return largest;
    }

    // Declared before Form, so the folder is removed after the window that uses it is gone.
    zarvik_test::TempDir Db{"zarvik-gui-charts"};
    std::unique_ptr<TMainForm> Form;
    // Borrowed from Form, and dangling once TearDown has destroyed the window.
    TResearchDock* Dock = nullptr;
};

TEST_F(CurveChart, AxesHaveRoundTicksAndNameTheError) {
    const QValueAxis* y = Dock->CurveErrorAxis();
    // The series lists its axes as non-const pointers, so the cast is needed just for the lookup;
    // nothing is changed through it.
    ASSERT_TRUE(Dock->TrainingSeries()->attachedAxes().contains(const_cast<QValueAxis*>(y)));
    EXPECT_TRUE(y->titleText().contains(QString::fromUtf8("\u00bd\u03a3(t\u2212y)\u00b2"))) << y->titleText().toStdString();
    EXPECT_TRUE(y->titleText().contains("per image"));
    // tickCount includes both ends, hence one interval less than ticks.
    const double step = (y->max() - y->min()) / (y->tickCount() - 1);
    EXPECT_TRUE(RoundStep(step)) << step;
    EXPECT_TRUE(Round(y->max(), step)) << y->max();
    EXPECT_GE(y->max(), Largest());
    // One step below the top must already be under the curve's peak. For a peak of 21.3 and a step
    // of 5, a top of 25 passes because 20 is lower, while 30 would fail.
    EXPECT_LT(y->max() - step, Largest()) << "no empty tick interval above the curve";
    const QValueAxis* x = Dock->CurveLoopAxis();
    // Loops are counted in whole numbers, so this step must be whole as well as round. It must
    // also divide 30, or the axis could not end at the last loop.
    const double loopStep = (x->max() - x->min()) / (x->tickCount() - 1);
    EXPECT_DOUBLE_EQ(x->max(), 30.0);
    EXPECT_TRUE(RoundStep(loopStep) && loopStep == std::round(loopStep)) << loopStep;
}

TEST_F(CurveChart, LogScaleShowsDecadesAndLeavesOutErrorsOfZero) {
    Dock->LogScaleBox()->click();
    QLogValueAxis* log = Dock->CurveLogErrorAxis();
    ASSERT_TRUE(Dock->TrainingSeries()->attachedAxes().contains(log));
    EXPECT_FALSE(Dock->TrainingSeries()->attachedAxes().contains(Dock->CurveErrorAxis()));
    EXPECT_EQ(log->base(), 10.0);
    // Limits on whole decades have whole logarithms, which is what the next two checks compare.
    const double decadesMin = std::log10(log->min()), decadesMax = std::log10(log->max());
    EXPECT_DOUBLE_EQ(decadesMin, std::round(decadesMin));
    EXPECT_DOUBLE_EQ(decadesMax, std::round(decadesMax));
    for (const QPointF& p : Dock->TestSeries()->points()) {
        EXPECT_GE(p.y(), log->min());
        EXPECT_LE(p.y(), log->max());
    }
    // A recorded error of 0 has no place on the log axis: left out, not moved.
    Workbench& w = Form->Bench();
    // Changes the recorded curve itself; RefreshAll then has to rebuild the series from it. One
    // point is expected to go, so the other recorded training errors must all be above zero.
    w.LastCurve.Points[1].RmseTraining = 0.0f;
    Dock->RefreshAll();
    EXPECT_EQ(Dock->TrainingSeries()->count(), static_cast<int>(w.LastCurve.Points.size()) - 1);
    for (const QPointF& p : Dock->TrainingSeries()->points()) EXPECT_GT(p.y(), 0.0);
    // Back to the linear axis, with every point.
    Dock->LogScaleBox()->click();
    EXPECT_TRUE(Dock->TrainingSeries()->attachedAxes().contains(Dock->CurveErrorAxis()));
    // The full count shows that the zero was skipped in drawing and not removed from the recorded
    // curve.
    EXPECT_EQ(Dock->TrainingSeries()->count(), static_cast<int>(w.LastCurve.Points.size()));
}

// ---- The confusion picture ----

ConfusionMatrix Matrix(int n, int largest) {
    // Rows are the true persons and columns the recognised ones. Only the diagonal is filled, so
    // largest is the top of the grey scale as long as a test adds no higher count.
    ConfusionMatrix m;
    m.ClassCount = n;
    m.Counts.assign(static_cast<std::size_t>(n), std::vector<int>(static_cast<std::size_t>(n), 0));
    m.Rejected.assign(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) m.Counts[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = largest;
    return m;
}

// Names count from 1 and indices from 0: row 3 is "s4".
QStringList Names(int n) {
    QStringList names;
    for (int i = 0; i < n; ++i) names << "s" + QString::number(i + 1);
    return names;
}

TEST(ConfusionLayout, CellsTileTheMatrixAndTheMatrixFillsThePicture) {
    const ConfusionText text{30, 14, 12};
    for (int n : {1, 2, 7, 40, 50})
        for (QSize size : {QSize(300, 240), QSize(441, 377), QSize(800, 600), QSize(1003, 517)}) {
            const ConfusionGeometry g = LayoutConfusion(size, n, text);
            SCOPED_TRACE(std::to_string(n) + " persons in " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            // No band is left empty: fixed margins only, on every side.
            EXPECT_EQ(g.Cells.left(), 4 + 30 + 6);
            // The margin above uses the text width of 30, not the height of 14: column names take
            // up their length vertically. A QRect's right and bottom are its last pixels inside,
            // which explains the ones added and subtracted in these sums.
            EXPECT_EQ(g.Cells.top(), 4 + 30 + 6);
            EXPECT_EQ(g.Cells.bottom(), size.height() - 4 - 1);
            EXPECT_EQ(g.ScaleBar.left(), g.Cells.right() + 1 + 6);
            EXPECT_EQ(g.ScaleBar.right() + 1 + 3 + 12 + 4, size.width());
            // The cells tile the matrix, each as wide as the others give or take a pixel.
            EXPECT_EQ(g.ColumnEdge(0), g.Cells.left());
            // There are n + 1 columns for n rows, the extra last one being for rejected images. An
            // edge with index n + 1 is therefore the right end of the matrix.
            EXPECT_EQ(g.ColumnEdge(n + 1), g.Cells.right() + 1);
            EXPECT_EQ(g.RowEdge(n), g.Cells.bottom() + 1);
            int narrowest = 1 << 30, widest = 0;
            for (int j = 0; j <= n; ++j) {
                narrowest = std::min(narrowest, g.Cell(0, j).width());
                widest = std::max(widest, g.Cell(0, j).width());
            }
            EXPECT_LE(widest - narrowest, 1);
            // Names never overlap.
            EXPECT_GE(static_cast<double>(g.ColumnLabelStep) * g.Cells.width() / (n + 1), 14.0);
            // The distance between two written names must be at least the text height of 14. With
            // 50 rows in a picture 240 high, the matrix has 196 pixels, or 3.92 a row, so at least
            // every fourth row is the closest that fits.
            EXPECT_GE(static_cast<double>(g.RowLabelStep) * g.Cells.height() / n, 14.0);
            // Every cell is found again under its corners.
            for (int i = 0; i < n; i += std::max(1, n / 5))
                for (int j = 0; j <= n; j += std::max(1, n / 5))
                    for (QPoint corner : {g.Cell(i, j).topLeft(), g.Cell(i, j).bottomRight()}) {
                        // Starting at -1 makes a CellAt that reports a hit without setting the
                        // indices fail. Both corners are pixels inside the cell, so a lookup that
                        // is off by one at either edge is noticed.
                        int row = -1, column = -1;
                        ASSERT_TRUE(g.CellAt(corner, row, column));
                        EXPECT_EQ(row, i);
                        EXPECT_EQ(column, j);
                    }
            int row = 0, column = 0;
            EXPECT_FALSE(g.CellAt(g.Cells.topLeft() - QPoint(1, 0), row, column));
            EXPECT_FALSE(g.CellAt(g.ScaleBar.center(), row, column));
        }
}

TEST(ConfusionPicture, ShowsCellsNamesAndTheScale) {
    const QFont font;
    const QFontMetrics fm(font);
    ConfusionMatrix m = Matrix(40, 5);
    // Two counts off the diagonal, both below the largest of 5, give greys between black and
    // white: one in a name column, one in the rejected column.
    m.Counts[3][7] = 1;
    m.Rejected[9] = 2;
    const QSize size(441, 377);
    const QColor background(240, 240, 240);
    const QImage image = DrawConfusion(m, Names(40), size, font, background);
    ASSERT_EQ(image.size(), size);
    // Measures the same texts in the same font as the picture must. With other widths the margins
    // would shift and the samples below would hit the wrong cells.
    const ConfusionGeometry g = LayoutConfusion(
        size, 40, ConfusionText{fm.horizontalAdvance("rejected"), fm.height(), fm.horizontalAdvance("5")});
    // Red stands for the grey level, and the centre keeps clear of anything drawn at a cell's
    // edge. Column 40 is the rejected one.
    auto grey = [&](int row, int column) { return qRed(image.pixel(g.Cell(row, column).center())); };
    EXPECT_EQ(grey(5, 5), 0);
    EXPECT_EQ(grey(3, 7), ConfusionGrey(1, 5));
    EXPECT_EQ(grey(9, 40), ConfusionGrey(2, 5));
    EXPECT_EQ(grey(3, 8), 255);
    // The scale: black for the largest count at its top, white for none at its bottom.
    EXPECT_LE(qRed(image.pixel(g.ScaleBar.center().x(), g.ScaleBar.top() + 1)), 3);
    EXPECT_GE(qRed(image.pixel(g.ScaleBar.center().x(), g.ScaleBar.bottom() - 1)), 252);
    // Half way up, the grey of half the largest count.
    EXPECT_NEAR(qRed(image.pixel(g.ScaleBar.center().x(), g.ScaleBar.center().y())), 128, 4);
    // Names stand at every k-th row and nowhere else: ink left of the matrix only within half
    // a line of a named row's middle, and some at each.
    ASSERT_GT(g.RowLabelStep, 1);
    std::vector<int> named;
    // The middle is taken from the two row edges because rows differ in height by a pixel.
    for (int i = 0; i < 40; i += g.RowLabelStep) named.push_back((g.RowEdge(i) + g.RowEdge(i + 1)) / 2);
    std::vector<int> inkAt(named.size(), 0);
    for (int y = g.Cells.top(); y <= g.Cells.bottom(); ++y)
        for (int x = 0; x < g.Cells.left() - 2; ++x) {
            // Any departure from the background counts as ink, so the soft edges of smoothed
            // letters are included.
            if (image.pixel(x, y) == background.rgb()) continue;
            bool near = false;
            for (std::size_t k = 0; k < named.size(); ++k)
                if (std::abs(y - named[k]) <= fm.height() / 2 + 1) {
                    near = true;
                    ++inkAt[k];
                }
            EXPECT_TRUE(near) << "ink at " << x << "," << y;
        }
    for (std::size_t k = 0; k < named.size(); ++k) EXPECT_GT(inkAt[k], 0) << "row " << k * g.RowLabelStep;
}

struct CellTextCase {
    // With three persons, column 3 means rejected and row 3 is already outside.
    const char* Name;
    int Row, Column;
    const char* Text;
};
void PrintTo(const CellTextCase& c, std::ostream* os) { *os << c.Name; }

const CellTextCase CellTexts[] = {
    {"Correct", 0, 0, "s1 recognised as s1 (correct): 3 of its 5 images"},
    {"Wrong", 0, 2, "s1 recognised as s3: 1 of its 5 images"},
    {"Rejected", 0, 3, "s1 rejected: 1 of its 5 images"},
    {"None", 1, 0, "s2 recognised as s1: 0 of its 1 image"},
    {"OutsideTheMatrix", 3, 0, ""},
};

class ConfusionWords : public ::testing::TestWithParam<CellTextCase> {};

TEST_P(ConfusionWords, TellTheCountOfACell) {
    // Row 0 adds up to 3 + 0 + 1 recognised and 1 rejected, the 5 images in the expected texts.
    // Row 1 has a single image, which calls for the singular "image".
    ConfusionMatrix m = Matrix(3, 0);
    m.Counts[0] = {3, 0, 1};
    m.Rejected = {1, 0, 0};
    m.Counts[1][1] = 1;
    EXPECT_EQ(ConfusionCellText(m, Names(3), GetParam().Row, GetParam().Column), QString(GetParam().Text));
}

INSTANTIATE_TEST_SUITE_P(Cells, ConfusionWords, ::testing::ValuesIn(CellTexts),
                         [](const ::testing::TestParamInfo<CellTextCase>& info) { return std::string(info.param.Name); });

TEST(ConfusionView, PointingAtACellTellsItsCount) {
    TConfusionView view;
    QLabel pointed;
    QObject::connect(&view, &TConfusionView::Hovered, &pointed, &QLabel::setText);
    view.resize(441, 377);
    ConfusionMatrix m = Matrix(4, 2);
    // Joins the 2 on the diagonal of row 2, which makes the 3 images of s3 named in the text.
    m.Counts[2][1] = 1;
    view.SetMatrix(m, Names(4));
    view.show();
    Pump();
    const QPoint centre = view.Geometry().Cell(2, 1).center();
    // No button is held, and Qt passes such moves on only to a widget with mouse tracking, so the
    // view must have it switched on.
    QMouseEvent move(QEvent::MouseMove, QPointF(centre), view.mapToGlobal(QPointF(centre)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_EQ(pointed.text(), "s3 recognised as s2: 1 of its 3 images");
    // The picture on the widget is the drawn one: the cell in its grey.
    EXPECT_EQ(qRed(view.grab().toImage().pixel(centre)), ConfusionGrey(1, 2));
}

}  // namespace
