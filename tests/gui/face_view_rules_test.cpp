// Every tab of the face view against its drawing rule, pixel by pixel, on a tiny database:
// the image views ("input", "reconstruction", the two Fourier tabs), the weight views ("in
// weights", "out weights"), the bar charts ("components", "nn output") and the Fourier page's
// grids. The expected pictures are built here from the data the rule names (the selected
// image's vectors, the networks' layers and weights) and the rule's scales, modes and places.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>

#include "case_names.h"
#include "features/block_cosine.h"
#include "features/spectral_transforms.h"
#include "picture_rules.h"

using namespace picture_rules;

namespace {

// 127 / (pi/2) and 255 / (pi/2): the argument on a colour channel; 25: every other Fourier array.
constexpr float ArgumentMid = 80.85071f;
constexpr float ArgumentFull = 162.33804f;
constexpr float FourierScale = 25.0f;

constexpr int SelectedClass = 1, SelectedSample = 2;

// What the rule of a tab draws from the workbench, k being the weights scroll bar's unit.
using ExpectedFn = QImage (*)(const Workbench& w, QColor face, int k);

// The raw input vector with the scale it was computed with, when the database was opened.
QImage ExpectInput(const Workbench& w, QColor face, int) {
    const int a = w.FaceDB.Width, b = w.FaceDB.Height;
    QImage e = Blank(a, b, face);
    PaintGrey(e, a, b, 0, 0, Of(w.RawInput.Vectors[SelectedClass][SelectedSample], OpeningScale));
    return e;
}

// Without a raw input the view draws what it would show: the pixels minus 128, scale 1.
QImage ExpectInputFromPixels(const Workbench& w, QColor face, int) {
    const int a = w.FaceDB.Width, b = w.FaceDB.Height;
    std::vector<float> centred(static_cast<std::size_t>(a * b));
    for (int i = 0; i < a * b; ++i) centred[static_cast<std::size_t>(i)] = w.RawImages.Vectors[SelectedClass][SelectedSample][i] - 128.0f;
    QImage e = Blank(a, b, face);
    PaintGrey(e, a, b, 0, 0, Of(centred.data(), 1.0f));
    return e;
}

// (0, 0) the recirculation network's reconstruction (layer 2), (a, 0) its input (layer 0);
// with spectrum & phase the second halves below them.
QImage ExpectReconstruction(const Workbench& w, QColor face, int) {
    const int a = w.FaceDB.Width, b = w.FaceDB.Height, n = a * b;
    const bool phase = w.Input.InputTypeIndex == InputFourierSpectrumPhase;
    const float s = w.Input.ActiveInputScale;
    const CNPCA& net = w.NPCA;
    QImage e = Blank(2 * a, phase ? 2 * b : b, face);
    PaintGrey(e, a, b, 0, 0, Of(net.Outputs[2], s));
    PaintGrey(e, a, b, a, 0, Of(net.Outputs[0], s));
    if (phase) {
        PaintGrey(e, a, b, 0, b, Of(net.Outputs[2] + n, s));
        PaintGrey(e, a, b, a, b, Of(net.Outputs[0] + n, s));
    }
    return e;
}

QImage ExpectClassifierInWeights(const Workbench& w, QColor face, int k) {
    const int a = w.FaceDB.Width, b = w.FaceDB.Height;
    QImage e = Blank(a, b, face);
    PaintGrey(e, a, b, 0, 0, Of(w.MLP.Weights[1][k], 0.2f * w.Input.ActiveInputScale));
    return e;
}

QImage ExpectRecirculationInWeights(const Workbench& w, QColor face, int k) {
    const int a = w.FaceDB.Width, b = w.FaceDB.Height;
    QImage e = Blank(a, b, face);
    PaintGrey(e, a, b, 0, 0, Of(w.NPCA.Weights[1][k], w.Input.ActiveInputScale));
    return e;
}

// Pixel j: the weight from hidden unit k to output unit j.
QImage ExpectOutWeights(const Workbench& w, QColor face, int k) {
    const int a = w.FaceDB.Width, b = w.FaceDB.Height;
    std::vector<float> fromUnitK(static_cast<std::size_t>(a * b));
    for (int j = 0; j < a * b; ++j) fromUnitK[static_cast<std::size_t>(j)] = w.NPCA.Weights[2][j][k];
    QImage e = Blank(a, b, face);
    PaintGrey(e, a, b, 0, 0, Of(fromUnitK.data(), 0.5f * w.Input.ActiveInputScale));
    return e;
}

// The Fourier transform of the selected image's pixels.
struct FourierArrays {
    std::vector<float> Data;
    const float *Re, *Im, *Modulus, *Argument;
};
FourierArrays FourierOf(const Workbench& w) {
    const int a = w.FaceDB.Width, b = w.FaceDB.Height, n = a * b;
    FourierArrays f;
    f.Data.resize(4 * static_cast<std::size_t>(n));
    float* v = f.Data.data();
    FourierTransform2D(a, b, w.RawImages.Vectors[SelectedClass][SelectedSample], v, v + n, v + 2 * n, v + 3 * n);
    f.Re = v;
    f.Im = v + n;
    f.Modulus = v + 2 * n;
    f.Argument = v + 3 * n;
    return f;
}

QImage ExpectFourierReIm(const Workbench& w, QColor face, int) {
    const int a = w.FaceDB.Width, b = w.FaceDB.Height;
    const FourierArrays f = FourierOf(w);
    const Rule zero = Constant(0.0f), re = Of(f.Re, FourierScale), im = Of(f.Im, FourierScale),
               modulus = Of(f.Modulus, FourierScale);
    QImage e = Blank(2 * a, 2 * b, face);
    Paint(e, a, b, 0, 0, zero, re, im);
    Paint(e, a, b, a, 0, zero, re, zero);
    Paint(e, a, b, 0, b, zero, zero, im);
    Paint(e, a, b, a, b, modulus, modulus, Of(f.Argument, ArgumentMid));
    return e;
}

QImage ExpectFourierModArg(const Workbench& w, QColor face, int) {
    const int a = w.FaceDB.Width, b = w.FaceDB.Height;
    const FourierArrays f = FourierOf(w);
    const Rule zero = Constant(0.0f), modulus = Of(f.Modulus, FourierScale);
    const Rule positive = Of(f.Argument, ArgumentFull, 1), negative = Of(f.Argument, ArgumentFull, -1);
    QImage e = Blank(2 * a, 2 * b, face);
    Paint(e, a, b, 0, 0, positive, modulus, negative);
    Paint(e, a, b, a, 0, zero, modulus, zero);
    Paint(e, a, b, 0, b, positive, zero, negative);
    Paint(e, a, b, a, b, zero, Of(f.Re, FourierScale), Of(f.Im, FourierScale));
    return e;
}

struct ImageTabCase {
    const char* Name;
    int Tab;
    int InputType;
    bool OpenedWithInput;   // the database is opened again with this input (no raw input)
    const char* InputScale; // typed into "Input Scale" after the input type is chosen (none: kept)
    int Method;             // "NPCA + Metric", "NPCA + MLP", "MLP"
    int Network;            // NNList item initialised: 0 "NPCA", 1 "MLP"
    int WeightIndex;
    ExpectedFn Expected;
};
void PrintTo(const ImageTabCase& c, std::ostream* os) { *os << c.Name; }

class ImageTabRuleTest : public TinyPictureTest, public ::testing::WithParamInterface<ImageTabCase> {};

TEST_P(ImageTabRuleTest, EveryPixelFollowsTheTabsRule) {
    const ImageTabCase& tc = GetParam();
    if (tc.InputType != InputRawImage) {
        ChooseInput(tc.InputType);
        if (tc.OpenedWithInput) {
            ASSERT_TRUE(W().OpenFaceDatabase(KindBmp, 0, Db.Str()));
            Form->RefreshWidgets();
            ASSERT_TRUE(W().RawInput.Empty);
        }
    }
    if (tc.InputScale != nullptr) SetInputScale(tc.InputScale);
    if (W().MethodIndex != tc.Method) ChooseMethod(tc.Method);
    ChooseNetwork(tc.Network);
    Train("5");
    Form->WScrollBar->setValue(tc.WeightIndex);
    ASSERT_EQ(Form->WScrollBar->value(), tc.WeightIndex);
    Select(SelectedClass, SelectedSample);
    ASSERT_EQ(W().CurrentClass, SelectedClass);
    ASSERT_EQ(W().CurrentSample, SelectedSample);
    Form->ViewTabs->setCurrentIndex(tc.Tab);
    if (tc.Tab == TabReconstruction) {
        // The network's layers are those of the selected image.
        const CClassSet<float>& input = *W().ChosenInput();
        ASSERT_EQ(W().NPCA.Sizes[0], input.VectorLength);
        for (int i = 0; i < input.VectorLength; ++i)
            ASSERT_EQ(W().NPCA.Outputs[0][i], input.Vectors[SelectedClass][SelectedSample][i]) << i;
    }

    const QImage expected = tc.Expected(W(), Face(), tc.WeightIndex);
    EXPECT_TRUE(SamePicture(Shown(), expected));
    // Zoom "2": the picture is shown at twice its size.
    EXPECT_EQ(ShownSize(), expected.size() * 2);
}

INSTANTIATE_TEST_SUITE_P(
    Tabs, ImageTabRuleTest,
    ::testing::Values(
        ImageTabCase{"input raw vector", TabInput, InputRawImage, false, nullptr, MethodMlp, 1, 0, ExpectInput},
        // The raw input keeps the scale it was computed with when the scale changes under
        // another input type.
        ImageTabCase{"input after the scale changed", TabInput, InputCosineTransform, false, "128", MethodMlp, 1, 0,
                     ExpectInput},
        ImageTabCase{"input without raw vector", TabInput, InputCosineTransform, true, nullptr, MethodMlp, 1, 0,
                     ExpectInputFromPixels},
        ImageTabCase{"reconstruction", TabReconstruction, InputRawImage, false, nullptr, MethodNpcaMetric, 0, 0,
                     ExpectReconstruction},
        ImageTabCase{"reconstruction of spectrum and phase", TabReconstruction, InputFourierSpectrumPhase, false,
                     nullptr, MethodNpcaMetric, 0, 0, ExpectReconstruction},
        ImageTabCase{"in weights of the classifier", TabInWeights, InputRawImage, false, nullptr, MethodMlp, 1, 4,
                     ExpectClassifierInWeights},
        ImageTabCase{"in weights of the recirculation network", TabInWeights, InputRawImage, false,
                     nullptr, MethodNpcaMetric, 0, 3, ExpectRecirculationInWeights},
        ImageTabCase{"out weights", TabOutWeights, InputRawImage, false, nullptr, MethodNpcaMetric, 0, 6, ExpectOutWeights},
        ImageTabCase{"fourier re im", TabFourierReIm, InputFourierSpectrum, false, nullptr, MethodMlp, 1, 0,
                     ExpectFourierReIm},
        ImageTabCase{"fourier mod arg", TabFourierModArg, InputFourierPhase, false, nullptr, MethodMlp, 1, 0,
                     ExpectFourierModArg}),
    zarvik_test::ByName{});

// ---- Bar charts ----

namespace colours {
const QColor Aqua{0, 255, 255}, Purple{128, 0, 128}, Green{0, 128, 0}, Yellow{255, 255, 0}, Red{255, 0, 0},
    Black{0, 0, 0}, White{255, 255, 255};
}

// Bar i: x from 10 i + 10 to 10 i + 20, y from 150 to the truncation of 150 - 150 o (the far
// ends excluded).
void PaintBar(QImage& e, int i, float o, QColor colour) {
    const int end = static_cast<int>(150.0f - 150.0f * o);
    const int top = std::min(end, 150), bottom = std::max(end, 150);
    for (int y = top; y < bottom; ++y)
        for (int x = 10 * i + 10; x < 10 * i + 20; ++x)
            if (x < e.width() && y >= 0 && y < e.height()) e.setPixel(x, y, colour.rgb());
}

class ChartRuleTest : public TinyPictureTest {
protected:
    // Inputs within -1..1, so that the networks' answers are far from 0 and the bars long.
    void UseInputScale128() {
        Form->PageControl->setCurrentWidget(Form->NNParamSheet);
        Form->InputScale->setText("128");
        Form->PageControl->setCurrentWidget(Form->FaceSheet);
        ASSERT_EQ(S(), 128.0f);
    }
    // The recirculation network, run on the selected image.
    void SelectWithRecirculation() {
        UseInputScale128();
        ChooseMethod(MethodNpcaMetric);
        ChooseNetwork(0);
        Train("20");
        Select(SelectedClass, SelectedSample);
        ASSERT_EQ(W().NPCA.CurClass, SelectedClass);
    }
    // The classifier, trained, with the rejection threshold given.
    void TrainClassifier(const char* threshold) {
        Form->NNRejectRateEdit->setText(threshold);
        emit Form->NNRejectRateEdit->editingFinished();
        Train("40");
    }
    // The label's box at (10 c + 10, 300 + 12 (c mod 4)): its first pixel shows the
    // background, and the text is written in white on black and in black otherwise.
    void ExpectLabel(int c, QColor background) {
        const QImage& shown = Shown();
        const QPoint corner(10 * c + 10, 300 + 12 * (c % 4));
        EXPECT_EQ(Rgb(shown.pixel(corner)), Rgb(background.rgb())) << "label of class " << c;
        // Text is smoothed: a pixel is ink when its grey is nearer the ink's than the background's.
        const int ink = background == colours::Black ? 255 : 0, paper = qGray(background.rgb());
        int inked = 0;
        for (int y = corner.y(); y < corner.y() + 12; ++y)
            for (int x = corner.x(); x < std::min(corner.x() + 14, shown.width()); ++x) {
                const int grey = qGray(shown.pixel(x, y));
                inked += std::abs(grey - ink) < std::abs(grey - paper);
            }
        EXPECT_GT(inked, 0) << "label of class " << c;
    }
};

struct ComponentsCase {
    const char* Name;
    bool ReportStyle;
};
void PrintTo(const ComponentsCase& c, std::ostream* os) { *os << c.Name; }
class ComponentsChartTest : public ChartRuleTest, public ::testing::WithParamInterface<ComponentsCase> {};

TEST_P(ComponentsChartTest, OneBlackBarPerHiddenOutput) {
    SelectWithRecirculation();
    Form->UseFill->setChecked(GetParam().ReportStyle);
    Form->ViewTabs->setCurrentIndex(TabComponents);
    const int h = W().NPCA.HiddenCount;
    ASSERT_GT(h, 0);
    QImage expected = Blank(h * 10 + 20, 300, GetParam().ReportStyle ? colours::White : Face());
    int longest = 0;
    for (int i = 0; i < h; ++i) {
        PaintBar(expected, i, W().NPCA.Outputs[1][i], colours::Black);
        longest = std::max(longest, std::abs(static_cast<int>(150.0f - 150.0f * W().NPCA.Outputs[1][i]) - 150));
    }
    ASSERT_GE(longest, 20) << "bars too short to tell their length";
    EXPECT_TRUE(SamePicture(Shown(), expected));
    EXPECT_EQ(ShownSize(), expected.size());   // the charts ignore the zoom
}

INSTANTIATE_TEST_SUITE_P(Views, ComponentsChartTest,
                         ::testing::Values(ComponentsCase{"normal", false}, ComponentsCase{"report style", true}),
                         zarvik_test::ByName{});

struct OutputCase {
    const char* Name;
    const char* Threshold;    // "1" accepts every answer, "0" rejects every uncertain one
    bool Unauthorized;        // the selected person counts as one the classifier was not taught
    bool Negative;            // the selected person is taught as a negative example (every output -1)
    QColor Shows;             // the look this case is about: some bar has it
};
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.Name; }
class OutputChartTest : public ChartRuleTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(OutputChartTest, BarsAndLabelsTakeTheColourOfTheFirstMatchingRule) {
    const OutputCase& tc = GetParam();
    if (tc.Negative) {
        W().FaceDB.Classes[SelectedClass].Negative = 1;
        Form->UseNegative->click();
        ASSERT_EQ(W().MLP.UseNegativeClasses, 1);
    }
    TrainClassifier(tc.Threshold);
    if (tc.Unauthorized) W().FaceDB.Classes[SelectedClass].Authorized = 0;
    Select(SelectedClass, SelectedSample);
    Form->ViewTabs->setCurrentIndex(TabNNOutput);

    const CMLP1& net = W().MLP;
    const int classes = W().FaceDB.ClassCount, own = net.CurClass, winner = W().OutputWinner;
    ASSERT_EQ(own, SelectedClass);
    const bool rejected = net.Rejected != 0;
    EXPECT_EQ(rejected, std::string(tc.Threshold) == "0");
    const float* o = net.Outputs[net.LastLayer];
    QImage expected = Blank(classes * 10 + 50, 360, Face());
    std::vector<QColor> looks;
    for (int c = 0; c < classes; ++c) {
        QColor colour = colours::Black;
        if (c == winner && W().FaceDB.Classes[own].Authorized == 0)
            colour = rejected ? colours::Purple : colours::Aqua;
        else if (c == own)
            colour = rejected ? colours::Yellow : colours::Green;
        else if (o[c] >= o[own])
            colour = colours::Red;
        looks.push_back(colour);
        PaintBar(expected, c, o[c], colour);
    }
    // The bars above the labels, pixel by pixel; then each label on its bar's colour.
    ASSERT_NE(std::find(looks.begin(), looks.end(), tc.Shows), looks.end()) << "the case does not show its look";
    EXPECT_TRUE(SamePicture(Shown(), expected, QRect(0, 0, expected.width(), 300)));
    for (int c = 0; c < classes; ++c) ExpectLabel(c, looks[static_cast<std::size_t>(c)]);
    EXPECT_EQ(ShownSize(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(Verdicts, OutputChartTest,
                         ::testing::Values(OutputCase{"own class accepted", "1", false, false, colours::Green},
                                           OutputCase{"own class rejected", "0", false, false, colours::Yellow},
                                           OutputCase{"unauthorized winner accepted", "1", true, false, colours::Aqua},
                                           OutputCase{"unauthorized winner rejected", "0", true, false, colours::Purple},
                                           OutputCase{"another class above the own", "1", false, true, colours::Red}),
                         zarvik_test::ByName{});

TEST_F(ChartRuleTest, ReportStyleOutputsOnWhiteWithTheOwnBarSolidAndLowerBarsOutlined) {
    TrainClassifier("1");
    Select(SelectedClass, SelectedSample);
    Form->UseFill->setChecked(true);
    Form->ViewTabs->setCurrentIndex(TabNNOutput);
    const CMLP1& net = W().MLP;
    const float* o = net.Outputs[net.LastLayer];
    ASSERT_FALSE(net.Rejected);
    const QImage& shown = Shown();
    EXPECT_EQ(Rgb(shown.pixel(2, 2)), Rgb(colours::White.rgb()));
    for (int c = 0; c < W().FaceDB.ClassCount; ++c) {
        const int end = static_cast<int>(150.0f - 150.0f * o[c]);
        if (std::abs(end - 150) < 4) continue;   // too short to have an inside
        const int inside = (end + 150) / 2, left = 10 * c + 10;
        // The outline on the bar's own left and right columns.
        EXPECT_EQ(Rgb(shown.pixel(left, inside)), Rgb(colours::Black.rgb())) << c;
        EXPECT_EQ(Rgb(shown.pixel(left + 9, inside)), Rgb(colours::Black.rgb())) << c;
        EXPECT_EQ(Rgb(shown.pixel(left + 10, inside)), Rgb(colours::White.rgb())) << c;
        if (c == net.CurClass) {
            EXPECT_EQ(Rgb(shown.pixel(left + 5, inside)), Rgb(colours::Black.rgb())) << "own class: solid";
        } else if (o[c] < o[net.CurClass]) {
            EXPECT_EQ(Rgb(shown.pixel(left + 5, inside)), Rgb(colours::White.rgb())) << "lower output: no fill";
        }
    }
}

struct MetricCase {
    const char* Name;
    int SecondClass;   // the "metric face2" image's person
};
void PrintTo(const MetricCase& c, std::ostream* os) { *os << c.Name; }
class MetricChartTest : public ChartRuleTest, public ::testing::WithParamInterface<MetricCase> {};

TEST_P(MetricChartTest, OneBarGreenWhenItsSignTellsTheTwoPersonsRight) {
    // "NPCA + Metric" with the metric network's first item, "NN only".
    UseInputScale128();
    Form->PageControl->setCurrentWidget(Form->NNParamSheet);
    Form->NNMethod->button(MethodNpcaMetric)->click();
    gui_test::ChooseItem(Form->Metric, MetricNNOnly);
    Form->PageControl->setCurrentWidget(Form->FaceSheet);
    // The components first, then the metric network on them.
    ChooseNetwork(0);
    Train("30");
    ChooseNetwork(2);   // "NN Metric"
    Train("100");
    Select(GetParam().SecondClass, 0);
    Form->MetricF2->click();
    Select(SelectedClass, SelectedSample);
    Form->ViewTabs->setCurrentIndex(TabNNOutput);
    const CNNMetric& net = W().NNMetric;
    ASSERT_EQ(net.CurClass, SelectedClass) << Form->StatusText().toStdString();
    ASSERT_EQ(net.SecondClass, GetParam().SecondClass);
    const float o = net.Outputs[net.LastLayer][0];
    const bool same = net.CurClass == net.SecondClass;
    // A bar of some height, so that its colour shows.
    ASSERT_GE(std::abs(static_cast<int>(150.0f - 150.0f * o) - 150), 3) << "output " << o;
    QImage expected = Blank(W().FaceDB.ClassCount * 10 + 50, 360, Face());
    for (int x = 0; x < 30; ++x) expected.setPixel(x, 150, colours::Black.rgb());
    PaintBar(expected, 0, o, (o > 0.0f) == same ? colours::Green : colours::Red);
    EXPECT_TRUE(SamePicture(Shown(), expected));
}

INSTANTIATE_TEST_SUITE_P(Pairs, MetricChartTest,
                         ::testing::Values(MetricCase{"same person", SelectedClass}, MetricCase{"another person", 0}),
                         zarvik_test::ByName{});

// ---- The Fourier page's grids ----

struct FourierGridCase {
    const char* Name;
    int Tab;         // "re", "im", "mod", "arg", "cosine", "current"
    int InputType;
};
void PrintTo(const FourierGridCase& c, std::ostream* os) { *os << c.Name; }
class FourierGridTest : public TinyPictureTest, public ::testing::WithParamInterface<FourierGridCase> {};

TEST_P(FourierGridTest, TabListsItsArrayOfTheSelectedImage) {
    const FourierGridCase& tc = GetParam();
    ChooseInput(tc.InputType);
    Select(SelectedClass, SelectedSample);
    Form->PageControl->setCurrentWidget(Form->FourierSheet);
    Form->FourierTabs->setCurrentIndex(tc.Tab);
    const int a = A(), b = B(), n = a * b;
    const float* v = nullptr;
    int length = n;
    const FourierArrays fourier = FourierOf(W());
    std::vector<float> cosine(static_cast<std::size_t>(n));
    CosineTransform2D(a, b, W().RawImages.Vectors[SelectedClass][SelectedSample], cosine.data(), false);
    if (tc.Tab < 4) {
        v = fourier.Data.data() + tc.Tab * n;
    } else if (tc.Tab == 4) {
        v = cosine.data();
    } else {
        v = W().TransformInput.Vectors[SelectedClass][SelectedSample];
        length = W().TransformInput.VectorLength;
    }
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(ListsImage(Form->FourierGrid->Model(), a, b, v, length));
}

INSTANTIATE_TEST_SUITE_P(Tabs, FourierGridTest,
                         ::testing::Values(FourierGridCase{"re", 0, InputFourierSpectrum},
                                           FourierGridCase{"im", 1, InputFourierSpectrum},
                                           FourierGridCase{"mod", 2, InputFourierPhase},
                                           FourierGridCase{"arg", 3, InputFourierPhase},
                                           FourierGridCase{"cosine", 4, InputCosineTransform},
                                           FourierGridCase{"current cosine part", 5, InputCosinePart}),
                         zarvik_test::ByName{});

// Leaving the parameter sheet reads the block fields before it applies the panel, so the
// block input the panel computes uses the new block size.
TEST_F(TinyPictureTest, LeavingTheParameterSheetComputesTheBlockInputWithTheNewBlockSize) {
    ChooseInput(InputCosineBlockPart);
    Form->PageControl->setCurrentWidget(Form->NNParamSheet);
    Form->BlockEdit->setText("4");
    Form->SpeedFrom->setText("0.5");
    Form->PageControl->setCurrentWidget(Form->FaceSheet);
    ASSERT_EQ(W().BlockSize, 4);
    Select(SelectedClass, SelectedSample);
    Form->PageControl->setCurrentWidget(Form->FourierSheet);
    Form->FourierTabs->setCurrentIndex(5);

    // Blocks of 4 with the band 0..8: 3 x 2 blocks of 16 values, each divided by 4000.
    const int a = A(), b = B(), count = BlockSampleSize(a, b, 4, 0, 8);
    ASSERT_EQ(count, 96);
    std::vector<float> features(static_cast<std::size_t>(count));
    BlockCosineFeatures(a, b, W().RawImages.Vectors[SelectedClass][SelectedSample], features.data(), 4, 0, 8, false);
    for (float& v : features) v = static_cast<float>(v / 4000.0);
    EXPECT_EQ(W().TransformInput.VectorLength, count);
    EXPECT_TRUE(ListsImage(Form->FourierGrid->Model(), a, b, features.data(), count));
}

}  // namespace
