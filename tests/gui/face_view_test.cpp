// The face view, the number pages, the inverse cosine inspection, picture export, the noise
// plot and the verdict panel in the window, on a small ORL-style database at 1/4 (23 x 28).
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "facedb/face_tree.h"
#include "features/spectral_transforms.h"
#include "gui_support.h"
#include "screen_pixels.h"
#include "view/face_paint_box.h"
#include "view/face_view_painter.h"
#include "view/number_grid.h"

using namespace gui_test;

namespace {

QString Formatted(const char* format, float value) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    return QString::fromLatin1(text);
}

class FaceViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = ShownWindow();
        Form->SaveDialogSource = [](const QString&) {
            ADD_FAILURE() << "no dialog expected";
            return QString();
        };
        OpenSmallDatabase(*Form, Db, 4, 4, "3");
    }
    void TearDown() override {
        Form.reset();
        if (!OldDir.isEmpty()) QDir::setCurrent(OldDir);
    }

    Workbench& W() { return Form->Bench(); }
    TFaceViewPainter& P() { return Form->Painter(); }
    const QImage& Picture() { return P().Picture.Bitmap; }
    FaceTreeNode* Sample(int c, int s) { return W().Tree.AllNode->Child(c)->Child(s); }
    void Select(int c, int s) { ClickNode(*Form, Sample(c, s)); }
    void Train(const char* loops = "30") {
        Form->InitNN->click();
        Form->LearnLoops->setEditText(loops);
        Form->LearnAll->click();
    }
    // Saving writes beside the current directory: a scratch directory for the test.
    void WorkIn(const zarvik_test::TempDir& dir) {
        OldDir = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir.Str()));
    }

    zarvik_test::TempDir Db{"zarvik-gui-view"};
    std::unique_ptr<TMainForm> Form;
    QString OldDir;
};

TEST_F(FaceViewTest, InputTabDrawsTheSelectedImageInItsGreyLevels) {
    Select(1, 2);
    ASSERT_EQ(W().CurrentClass, 1);
    ASSERT_EQ(Picture().size(), QSize(23, 28));
    // Zoom "2": shown at twice the size.
    EXPECT_EQ(Form->FacePaintBox->DrawSize(), QSize(46, 56));
    const unsigned char* pixels = W().CurrentImage;
    for (int y = 0; y < 28; y += 3)
        for (int x = 0; x < 23; x += 2) {
            // (p - 128) / 1280 * 1280 + 127: p - 1, black limited to 0.
            const int p = pixels[x + 23 * y];
            const int expected = std::clamp(static_cast<int>((static_cast<float>(p) - 128.0f) / 1280.0f * 1280.0f + 127.0f), 0, 255);
            EXPECT_EQ(Picture().pixel(x, y), qRgb(expected, expected, expected)) << x << "," << y;
        }
    // The box shows the picture stretched.
    const QImage shown = Form->FacePaintBox->Rendered();
    EXPECT_EQ(shown.pixel(2 * 5 + 1, 2 * 7 + 1), Picture().pixel(5, 7));
}

TEST_F(FaceViewTest, InputTabDrawsThePixelsWhenNoRawInputExists) {
    // A database opened with a cosine input has no raw input vectors: the view draws what
    // they would show, the pixels' grey levels.
    ChooseItem(Form->InputType, InputCosinePart);
    W().OpenFaceDatabase(0, 2, Db.Str());
    Form->RefreshWidgets();
    ASSERT_TRUE(W().RawInput.Empty);
    Select(3, 1);
    ASSERT_EQ(Picture().size(), QSize(23, 28));
    for (int i : {0, 77, 300, 643}) {
        const int expected = std::clamp(W().CurrentImage[i] - 1, 0, 255);
        EXPECT_EQ(Picture().pixel(i % 23, i / 23), qRgb(expected, expected, expected)) << i;
    }
}

TEST_F(FaceViewTest, OnlyStaleViewsRedraw) {
    Select(0, 0);
    const int images = P().ImageViewDraws, weights = P().WeightViewDraws;
    EXPECT_GE(images, 1);
    // Exposing the window redraws nothing.
    Form->FacePaintBoxPaint();
    Form->FacePaintBox->repaint();
    EXPECT_EQ(P().ImageViewDraws, images);
    EXPECT_EQ(P().WeightViewDraws, weights);

    Form->ViewTabs->setCurrentIndex(TabInWeights);
    EXPECT_EQ(P().WeightViewDraws, weights + 1);
    Form->WScrollBar->setValue(2);   // another unit: the weight view only
    EXPECT_EQ(P().WeightViewDraws, weights + 2);
    EXPECT_EQ(P().ImageViewDraws, images);
    Select(2, 1);                    // another image: the weight view stays
    EXPECT_EQ(P().WeightViewDraws, weights + 2);

    Form->ViewTabs->setCurrentIndex(TabInput);
    EXPECT_EQ(P().ImageViewDraws, images + 1);
    Form->WScrollBar->setValue(4);   // the image view stays
    EXPECT_EQ(P().ImageViewDraws, images + 1);
    Select(3, 0);
    EXPECT_EQ(P().ImageViewDraws, images + 2);
    // A request for everything (window activation, after learning).
    W().RedrawAll = true;
    Form->FacePaintBoxPaint();
    EXPECT_EQ(P().ImageViewDraws, images + 3);
}

TEST_F(FaceViewTest, InWeightsShowUnitKOfTheClassifierEvenWithoutASelection) {
    Form->InitNN->click();
    Form->WScrollBar->setValue(3);
    Form->ViewTabs->setCurrentIndex(TabInWeights);
    ASSERT_EQ(W().CurrentImage, nullptr);
    const CMLP1& net = W().MLP;
    ASSERT_TRUE(net.Ready);
    // Scale 0.2 s for the method "MLP".
    const float scale = 0.2f * W().Input.ActiveInputScale;
    for (int j : {0, 100, 643}) {
        const int expected = std::clamp(static_cast<int>(net.Weights[1][3][j] * scale + 127.0f), 0, 255);
        EXPECT_EQ(Picture().pixel(j % 23, j / 23), qRgb(expected, expected, expected)) << j;
    }
}

TEST_F(FaceViewTest, FourierTabsDrawNothingBeforeFourierDataExist) {
    Select(0, 1);
    const QImage before = Picture();
    const int draws = P().ImageViewDraws;
    Form->ViewTabs->setCurrentIndex(TabFourierReIm);
    EXPECT_EQ(P().ImageViewDraws, draws);
    EXPECT_EQ(Picture(), before);
    Form->ViewTabs->setCurrentIndex(TabFourierModArg);
    EXPECT_EQ(Picture(), before);

    // With the Fourier spectrum computed, both tabs draw their four quadrants.
    ChooseItem(Form->InputType, InputFourierSpectrum);
    Form->ViewTabs->setCurrentIndex(TabFourierReIm);
    ASSERT_EQ(Picture().size(), QSize(46, 56));
    const int n = 644;
    std::vector<float> fourier(4 * n);
    float* data = fourier.data();
    FourierTransform2D(23, 28, W().RawImages.Vectors[0][1], data, data + n, data + 2 * n, data + 3 * n);
    auto level = [](float v, float scale) { return std::clamp(static_cast<int>(v * scale + 127.0f), 0, 255); };
    EXPECT_EQ(Picture().pixel(23 + 4, 2), qRgb(0, level(data[4 + 23 * 2], 25.0f), 0));          // re
    EXPECT_EQ(Picture().pixel(4, 28 + 2), qRgb(0, 0, level(data[n + 4 + 23 * 2], 25.0f)));      // im
    Form->ViewTabs->setCurrentIndex(TabFourierModArg);
    EXPECT_EQ(Picture().pixel(23 + 4, 2), qRgb(0, level(data[2 * n + 4 + 23 * 2], 25.0f), 0)); // modulus
    EXPECT_EQ(Picture().pixel(23 + 4, 28 + 2),
              qRgb(0, level(data[4 + 23 * 2], 25.0f), level(data[n + 4 + 23 * 2], 25.0f)));
}

TEST_F(FaceViewTest, OutputBarsColourTheOwnClassAndTheWinner) {
    Train();
    Select(2, 0);
    Form->ViewTabs->setCurrentIndex(TabNNOutput);
    ASSERT_EQ(Picture().size(), QSize(4 * 10 + 50, 360));
    const CMLP1& net = W().MLP;
    const float own = net.Outputs[net.LastLayer][2];
    ASSERT_GT(own, 0.1f) << "trained: the own class answers";
    EXPECT_EQ(W().OutputWinner, 2);
    const QRgb ownColour = net.Rejected ? qRgb(255, 255, 0) : qRgb(0, 128, 0);
    EXPECT_EQ(Picture().pixel(35, 149), ownColour);
    // A class below the own output: a black bar.
    EXPECT_EQ(Picture().pixel(15, 151), qRgb(0, 0, 0));

    // The report-style view: white background, the own class solid black when accepted.
    Form->UseFill->setChecked(true);
    EXPECT_EQ(Picture().pixel(2, 2), qRgb(255, 255, 255));
    EXPECT_EQ(Picture().pixel(35, 148), qRgb(0, 0, 0));
}

TEST_F(FaceViewTest, WeightsGridListsTheLayerAndHidesBeyondTheLastOne) {
    // A classifier of 2 layers: inputs straight to the outputs.
    Form->PageControl->setCurrentWidget(Form->NNParamSheet);
    Form->LayersCount->setText("1");
    Form->PageControl->setCurrentWidget(Form->FaceSheet);
    Form->InitNN->click();
    const CMLP1& net = W().MLP;
    ASSERT_EQ(net.LayerCount, 2);
    Form->PageControl->setCurrentWidget(Form->NNWeightsSheet);
    const TNumberGridModel& grid = Form->WeightsGrid->Model();
    EXPECT_FALSE(Form->WeightsGrid->isHidden());
    EXPECT_EQ(grid.RowCount(), 4 + 1);
    EXPECT_EQ(grid.ColumnCount(), 644 + 1);
    EXPECT_EQ(grid.CellText(1, 0), "    1");
    EXPECT_EQ(grid.CellText(644, 0), "  644");
    EXPECT_EQ(grid.CellText(0, 4), "    4");
    EXPECT_EQ(grid.CellText(0, 0), "");
    EXPECT_EQ(grid.CellText(1, 1), Formatted("% 7.3f", net.Weights[1][0][0]));
    EXPECT_EQ(grid.CellText(644, 4), Formatted("% 7.3f", net.Weights[1][3][643]));
    Form->LayerTabs->setCurrentIndex(1);
    EXPECT_TRUE(Form->WeightsGrid->isHidden());
    EXPECT_EQ(Form->PreviousPageShown(), Form->NNWeightsSheet);

    // Hiding the grid is an early stop: coming from NN Params, that page stays the one before.
    Form->PageControl->setCurrentWidget(Form->NNParamSheet);
    Form->PageControl->setCurrentWidget(Form->NNWeightsSheet);
    EXPECT_TRUE(Form->WeightsGrid->isHidden());
    EXPECT_EQ(Form->PreviousPageShown(), Form->NNParamSheet);
    Form->LayerTabs->setCurrentIndex(0);
    EXPECT_FALSE(Form->WeightsGrid->isHidden());
    EXPECT_EQ(Form->PreviousPageShown(), Form->NNWeightsSheet);
}

TEST_F(FaceViewTest, InputAndDeltaGridsListEveryLayer) {
    Form->InitNN->click();
    Select(1, 1);
    const CMLP1& net = W().MLP;
    Form->PageControl->setCurrentWidget(Form->NNInputSheet);
    const TNumberGridModel& input = Form->NNInputGrid->Model();
    EXPECT_EQ(input.RowCount(), 3 + 1);
    EXPECT_EQ(input.ColumnCount(), 644 + 1);
    EXPECT_EQ(input.CellText(1, 1), Formatted("% 5.3f", net.Outputs[0][0]));
    EXPECT_EQ(input.CellText(644, 1), Formatted("% 5.3f", net.Outputs[0][643]));
    EXPECT_EQ(input.CellText(30, 2), Formatted("% 5.3f", net.Outputs[1][29]));
    EXPECT_EQ(input.CellText(31, 2), "");   // beyond the hidden layer
    EXPECT_EQ(input.CellText(4, 3), Formatted("% 5.3f", net.Outputs[2][3]));
    EXPECT_EQ(input.CellText(0, 3), "    3");
    Form->PageControl->setCurrentWidget(Form->NNDeltaSheet);
    const TNumberGridModel& delta = Form->DeltaGrid->Model();
    EXPECT_EQ(delta.CellText(2, 3), Formatted("% 5.3f", net.Delta[2][1]));
    // The grids keep what they show until their page is filled again.
    const QString shown = delta.CellText(2, 3);
    Select(3, 2);
    EXPECT_EQ(delta.CellText(2, 3), shown);
}

TEST_F(FaceViewTest, FourierGridShowsWhatExistsOfTheSelectedImage) {
    Form->PageControl->setCurrentWidget(Form->FourierSheet);
    EXPECT_EQ(Form->FourierGrid->Model().ColumnCount(), 1);   // no image: unchanged
    Select(0, 0);
    Form->FourierTabs->setCurrentIndex(4);                     // no cosine data yet
    Form->PageControl->setCurrentWidget(Form->FourierSheet);
    EXPECT_EQ(Form->FourierGrid->Model().ColumnCount(), 1);

    // "cosine part": 45 values of a 23 x 28 image, listed without reading past them.
    ChooseItem(Form->InputType, InputCosinePart);
    ASSERT_EQ(W().TransformInput.VectorLength, 45);
    Form->PageControl->setCurrentWidget(Form->FaceSheet);
    Form->PageControl->setCurrentWidget(Form->FourierSheet);
    Form->FourierTabs->setCurrentIndex(5);
    const TNumberGridModel& grid = Form->FourierGrid->Model();
    EXPECT_EQ(grid.ColumnCount(), 24);
    EXPECT_EQ(grid.RowCount(), 29);
    const float* v = W().TransformInput.Vectors[0][0];
    EXPECT_EQ(grid.CellText(1, 1), Formatted("% 7.3f", v[0]));
    EXPECT_EQ(grid.CellText(22, 2), Formatted("% 7.3f", v[44]));   // element 23 + 21
    EXPECT_EQ(grid.CellText(23, 2), "");
    EXPECT_EQ(grid.CellText(1, 28), "");
    // The cosine coefficients themselves cover the whole image.
    Form->FourierTabs->setCurrentIndex(4);
    std::vector<float> cosine(644);
    CosineTransform2D(23, 28, W().RawImages.Vectors[0][0], cosine.data(), false);   // "Scale" clear
    EXPECT_EQ(grid.CellText(23, 28), Formatted("% 7.3f", cosine[643]));
}

TEST_F(FaceViewTest, IctWithTheWholeBandLeavesAFlatMidGreyDifference) {
    Form->ictSB->click();   // nothing selected: nothing happens
    EXPECT_TRUE(W().MLP.Ready);
    Select(2, 3);
    W().BandEnd = 23 + 28 - 2;
    Form->ictSB->click();
    EXPECT_EQ(Form->StatusText(), "Sample size = 644; the network was released: press Init NN");
    ASSERT_EQ(Picture().size(), QSize(46, 56));
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 23; ++x) {
            const QRgb d = Picture().pixel(23 + x, 28 + y);
            EXPECT_NEAR(qRed(d), 128, 1) << x << "," << y;
            // The reconstruction in its own grey levels: the image's pixels.
            EXPECT_NEAR(qRed(Picture().pixel(23 + x, y)), W().CurrentImage[x + 23 * y], 1);
        }
    // The grids show the raw input, the coefficients and the reconstruction; the network in
    // use gave up its weights.
    EXPECT_EQ(Form->NNInputGrid->Model().RowCount(), 29);
    EXPECT_EQ(Form->DeltaGrid->Model().ColumnCount(), 24);
    EXPECT_FALSE(W().MLP.Ready);
}

TEST_F(FaceViewTest, IctKeysChooseTheTruncationButTheStatusKeepsTheBand) {
    Select(0, 0);
    Hold(*Form, Qt::ShiftModifier | Qt::ControlModifier);
    Form->ictSB->click();
    EXPECT_EQ(Form->StatusText(), "Sample size = 45; the network was released: press Init NN");   // band 0..8 of 23 x 28
}

TEST_F(FaceViewTest, BictDrawsThreePicturesAndReportsTheBlockSizes) {
    Select(1, 0);
    Form->bictSB->click();
    EXPECT_EQ(Form->StatusText(), "Block size = 43  Sample size = 516  Image size = 644");
    EXPECT_EQ(Picture().size(), QSize(69, 28));
    EXPECT_TRUE(W().MLP.Ready);   // the network is left alone
}

TEST_F(FaceViewTest, SaveWritesTheDefaultNameAtScreenOrImageSize) {
    zarvik_test::TempDir out{"zarvik-gui-save"};
    WorkIn(out);
    Form->SaveImageSB->click();   // nothing selected: nothing written
    EXPECT_TRUE(QDir(QString::fromStdString(out.Str())).entryList(QDir::Files).isEmpty());

    ChooseItem(Form->dbDrawScale, 3);   // "8"
    Select(0, 0);
    ASSERT_EQ(QString(W().FaceDB.Classes[0].Name), "s1");
    Hold(*Form, Qt::ShiftModifier);
    Form->SaveImageSB->click();
    const QString name = "input - s1-1.pgmX8x2.bmp";
    EXPECT_EQ(Form->StatusText(), "Saved to \"" + name + "\"");
    QImage saved(QString::fromStdString((out / name.toStdString()).string()));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(184, 224));
    EXPECT_EQ(saved.pixel(8 * 5 + 3, 8 * 9 + 3), Picture().pixel(5, 9));

    Hold(*Form, Qt::ShiftModifier | Qt::ControlModifier);
    QFile::remove(QString::fromStdString((out / name.toStdString()).string()));
    Form->SaveImageSB->click();
    saved = QImage(QString::fromStdString((out / name.toStdString()).string()));
    EXPECT_EQ(saved.size(), QSize(23, 28));
    EXPECT_EQ(saved.pixel(5, 9), Picture().pixel(5, 9));

    // The weight tabs name the unit; the "Save Image" item needs no Shift.
    Hold(*Form, Qt::NoModifier);
    Form->WScrollBar->setValue(2);
    Form->ViewTabs->setCurrentIndex(TabInWeights);
    Form->MenuShiftSaveImage->trigger();
    EXPECT_EQ(Form->StatusText(), "Saved to \"in weights - 3X8x2.bmp\"");
    EXPECT_TRUE(QFile::exists(QString::fromStdString((out / "in weights - 3X8x2.bmp").string())));
}

TEST_F(FaceViewTest, SaveThroughTheDialogReportsAPictureThatCannotBeWritten) {
    zarvik_test::TempDir out{"zarvik-gui-save"};
    Select(0, 1);
    QString offered;
    const QString missing = QString::fromStdString((out / "no such dir" / "face.bmp").string());
    Form->SaveDialogSource = [&](const QString& name) {
        offered = name;
        return missing;
    };
    Form->MenuSaveImage->trigger();
    EXPECT_EQ(offered, "input - s1-2.pgmX2x2.bmp");
    EXPECT_TRUE(Form->StatusText().startsWith("Cannot save the picture to \"" + missing + "\"")) << Form->StatusText().toStdString();
    EXPECT_FALSE(QFile::exists(missing));

    // Cancelled: nothing written, the status line unchanged.
    Form->SaveDialogSource = [](const QString&) { return QString(); };
    const QString status = Form->StatusText();
    Form->SaveImageSB->click();
    EXPECT_EQ(Form->StatusText(), status);
}

TEST_F(FaceViewTest, NoiseDotsShowTheInitialWeightDistribution) {
    W().CurrentNet->InitRange = 0.01f;
    W().CurrentNet->InitWidth = 0.01f;
    for (bool gauss : {false, true}) {
        W().CurrentNet->GaussInit = gauss;
        Form->GenNoiseSB->click();
        const std::vector<QPoint>& dots = Form->FacePaintBox->Dots();
        ASSERT_EQ(dots.size(), 200u);
        int below = 0;
        for (int i = 0; i < 200; ++i) {
            EXPECT_EQ(dots[static_cast<std::size_t>(i)].x(), i);
            const int row = dots[static_cast<std::size_t>(i)].y();
            EXPECT_TRUE(row == 149 || row == 150) << row;
            below += row == 149;
        }
        EXPECT_GT(below, 50) << "both signs are drawn";
        EXPECT_LT(below, 150);
    }
    W().CurrentNet->GaussInit = 0;
    W().CurrentNet->InitRange = 10.0f;
    Form->GenNoiseSB->click();
    int low = 1000, high = -1000;
    for (const QPoint& dot : Form->FacePaintBox->Dots()) {
        low = std::min(low, dot.y());
        high = std::max(high, dot.y());
    }
    EXPECT_GE(low, 50);
    EXPECT_LE(high, 250);
    EXPECT_LT(low, 70);
    EXPECT_GT(high, 230);
    // The dots are on the screen now and go with the next paint of the box, whatever asks for
    // it: the window system as well as a new picture.
    const QPoint first = Form->FacePaintBox->Dots().front();
    const QRgb under = Form->FacePaintBox->Rendered().pixel(first);
    ASSERT_NE(under, qRgb(255, 255, 255));
    EXPECT_EQ(OnScreen(Form->FacePaintBox).pixel(first), qRgb(255, 255, 255));
    // Uncovering or resizing the window: the box is painted again.
    Form->resize(Form->width() + 10, Form->height());
    Pump();
    EXPECT_EQ(OnScreen(Form->FacePaintBox).pixel(first), under);
    Form->GenNoiseSB->click();
    EXPECT_EQ(OnScreen(Form->FacePaintBox).pixel(Form->FacePaintBox->Dots().front()), qRgb(255, 255, 255));
    W().RedrawAll = true;
    Form->FacePaintBoxPaint();
    Pump();
    EXPECT_EQ(OnScreen(Form->FacePaintBox).pixel(Form->FacePaintBox->Dots().front()),
              Form->FacePaintBox->Rendered().pixel(Form->FacePaintBox->Dots().front()));
}

TEST_F(FaceViewTest, DemoVerdictPanelShowsTheImageTheWinnerAndTheBars) {
    Train();
    const std::string path = (Db.Path() / "s3" / "2.pgm").string();
    Form->DemoFileClick(QString::fromStdString(path));
    const int winner = W().OutputWinner;
    ASSERT_EQ(winner, 2);
    const bool rejected = W().MLP.Rejected != 0;
    EXPECT_TRUE(Form->InfoLabel->text().startsWith(rejected ? "REJECTED, confidence = " : "ACCEPTED, confidence = "));
    const QImage panel = Form->DemoPaintBox->Picture();
    ASSERT_FALSE(panel.isNull());
    // The outside image at (0, 0) at zoom 2 in its grey levels.
    const int p = W().RawImages.Vectors[4][0][3 + 23 * 4];
    const int grey = std::clamp(p - 1, 0, 255);
    EXPECT_EQ(panel.pixel(2 * 3, 2 * 4), qRgb(grey, grey, grey));
    // The winner's bar, coloured by the verdict, from y = 350 upwards.
    EXPECT_EQ(panel.pixel(10 * winner + 15, 349), rejected ? qRgb(128, 0, 128) : qRgb(0, 255, 255));
    EXPECT_EQ(panel.pixel(10 * winner + 15, 351), Form->palette().color(QPalette::Button).rgb());
}

}  // namespace
