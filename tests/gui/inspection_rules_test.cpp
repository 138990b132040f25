// "ict" and "bict" against their drawing rules, pixel by pixel, under every key combination,
// with and without a raw input, on a tiny database; the number grids beside them; the
// status line; and the picture functions on a workbench without a window.
//
// The cosine transforms themselves (CosineTransform2D, BlockCosineFeatures and their
// inverses) are checked by the transform tests; here they give the coefficients, and the test
// applies the truncation, the scales, the modes and the places itself.
#include <QLineEdit>

#include "case_names.h"
#include "fake_host.h"
#include "features/block_cosine.h"
#include "features/spectral_transforms.h"
#include "picture_rules.h"
#include "view/inverse_views.h"

using namespace picture_rules;

namespace {

constexpr int SelectedClass = 2, SelectedSample = 1;

// Positions (u, v) of a w x h grid with begin <= u + v <= end.
int BandSize(int w, int h, int begin, int end) {
    int count = 0;
    for (int u = 0; u < w; ++u)
        for (int v = 0; v < h; ++v) count += begin <= u + v && u + v <= end;
    return count;
}

class InspectionTest : public TinyPictureTest {
protected:
    // The block size and band, as typed on the parameter sheet and read when it is left.
    void SetBlockFields(const char* block, const char* begin, const char* end) {
        Form->PageControl->setCurrentWidget(Form->NNParamSheet);
        Form->BlockEdit->setText(block);
        Form->BeginEdit->setText(begin);
        Form->EndEdit->setText(end);
        Form->PageControl->setCurrentWidget(Form->FaceSheet);
    }
    // The database opened with the cosine transform as input: no raw input vectors.
    void OpenWithoutRawInput() {
        ChooseInput(InputCosineTransform);
        ASSERT_TRUE(W().OpenFaceDatabase(KindBmp, 0, Db.Str()));
        Form->RefreshWidgets();
        ASSERT_TRUE(W().RawInput.Empty);
    }
    // What (0, 0) shows and the difference is taken against: the raw input vector with the
    // scale it was computed with when the database was opened, or without one the pixels
    // minus 128 with scale 1.
    void RawOfSelection(std::vector<float>& raw, float& scale) {
        const int n = A() * B();
        if (!W().RawInput.Empty) {
            const float* v = W().RawInput.Vectors[SelectedClass][SelectedSample];
            raw.assign(v, v + n);
            scale = OpeningScale;
            return;
        }
        raw.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) raw[static_cast<std::size_t>(i)] = W().CurrentImage[i] - 128.0f;
        scale = 1.0f;
    }
    // d = raw * its scale - f
    static std::vector<float> Difference(const std::vector<float>& raw, float scale, const std::vector<float>& f) {
        std::vector<float> d(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) d[i] = raw[i] * scale - f[i];
        return d;
    }
};

// ---- ict ----

struct IctCase {
    const char* Name;
    Qt::KeyboardModifiers Keys;
    const char* Begin;
    const char* End;
    bool RawInput;
    const char* InputScale = nullptr;   // typed under the cosine input after opening (none: kept)
};
void PrintTo(const IctCase& c, std::ostream* os) { *os << c.Name; }

class IctRuleTest : public InspectionTest, public ::testing::WithParamInterface<IctCase> {};

TEST_P(IctRuleTest, FourQuartersFollowTheKeysTheScalesAndTheModes) {
    const IctCase& tc = GetParam();
    if (!tc.RawInput) OpenWithoutRawInput();
    if (tc.InputScale != nullptr) {
        ChooseInput(InputCosineTransform);
        SetInputScale(tc.InputScale);
        ASSERT_EQ(S(), 128.0f);
    }
    SetBlockFields("8", tc.Begin, tc.End);
    Form->InitNN->click();
    Select(SelectedClass, SelectedSample);
    gui_test::Hold(*Form, tc.Keys);
    Form->ictSB->click();

    const int a = A(), b = B(), n = a * b, begin = W().BandBegin, end = W().BandEnd;
    const bool shift = tc.Keys.testFlag(Qt::ShiftModifier), ctrl = tc.Keys.testFlag(Qt::ControlModifier);
    // C of the pixels, uncompressed; then zeroed by the keys (u horizontal, v vertical).
    std::vector<float> c(static_cast<std::size_t>(n)), truncated(static_cast<std::size_t>(n)),
        f(static_cast<std::size_t>(n));
    CosineTransform2D(a, b, W().CurrentImage, c.data(), false);
    for (int v = 0; v < b; ++v)
        for (int u = 0; u < a; ++u) {
            bool zero;
            if (shift && ctrl)
                zero = u <= v;
            else if (shift)
                zero = u >= v;
            else if (ctrl)
                zero = u + v <= b;
            else
                zero = u + v < begin || u + v > end;
            truncated[static_cast<std::size_t>(u + a * v)] = zero ? 0.0f : c[static_cast<std::size_t>(u + a * v)];
        }
    InverseCosineTransform2D(a, b, truncated.data(), f.data());
    std::vector<float> raw;
    float rawScale = 0.0f;
    RawOfSelection(raw, rawScale);
    const std::vector<float> d = Difference(raw, rawScale, f);
    // f in its own grey levels and d around mid-grey for the band from 0 with no key.
    const int mode = !shift && !ctrl && begin == 0 ? 1 : 0;

    QImage expected = Blank(2 * a, 2 * b, Face());
    PaintGrey(expected, a, b, 0, 0, Of(raw.data(), rawScale));
    PaintGrey(expected, a, b, 0, b, Of(truncated.data(), S()));
    PaintGrey(expected, a, b, a, 0, Of(f.data(), 1.0f, mode));
    PaintGrey(expected, a, b, a, b, Of(d.data(), 1.0f, -mode));
    EXPECT_TRUE(SamePicture(Shown(), expected));
    EXPECT_EQ(ShownSize(), QSize(4 * a, 4 * b));   // zoom "2"

    // The grids: the raw input, C before truncation, f.
    EXPECT_TRUE(ListsImage(Form->WeightsGrid->Model(), a, b, raw.data(), n));
    EXPECT_TRUE(ListsImage(Form->NNInputGrid->Model(), a, b, c.data(), n));
    EXPECT_TRUE(ListsImage(Form->DeltaGrid->Model(), a, b, f.data(), n));
    // The band's size whatever the keys, and the network given up.
    EXPECT_EQ(Form->StatusText().toStdString(), "Sample size = " + std::to_string(BandSize(a, b, begin, end)) +
                                                    "; the network was released: press Init NN");
    EXPECT_FALSE(W().CurrentNet->Ready);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, IctRuleTest,
    ::testing::Values(IctCase{"no key band from 0", Qt::NoModifier, "0", "8", true},
                      IctCase{"no key band from 3", Qt::NoModifier, "3", "9", true},
                      IctCase{"shift and ctrl", Qt::ShiftModifier | Qt::ControlModifier, "0", "8", true},
                      IctCase{"shift", Qt::ShiftModifier, "0", "8", true},
                      IctCase{"ctrl", Qt::ControlModifier, "0", "8", true},
                      IctCase{"no key without raw input", Qt::NoModifier, "0", "5", false},
                      IctCase{"shift without raw input", Qt::ShiftModifier, "0", "8", false},
                      IctCase{"no key after the scale changed", Qt::NoModifier, "0", "8", true, "128"}),
    zarvik_test::ByName{});

// ---- bict ----

struct BictCase {
    const char* Name;
    const char* Block;
    const char* Begin;
    const char* End;
    bool RawInput;
};
void PrintTo(const BictCase& c, std::ostream* os) { *os << c.Name; }

class BictRuleTest : public InspectionTest, public ::testing::WithParamInterface<BictCase> {};

TEST_P(BictRuleTest, ThreePicturesFollowTheBandTheScalesAndTheModes) {
    const BictCase& tc = GetParam();
    if (!tc.RawInput) OpenWithoutRawInput();
    SetBlockFields(tc.Block, tc.Begin, tc.End);
    Form->InitNN->click();
    Select(SelectedClass, SelectedSample);
    Form->bictSB->click();

    const int a = A(), b = B(), n = a * b, block = W().BlockSize, begin = W().BandBegin, end = W().BandEnd;
    const int count = BlockSampleSize(a, b, block, begin, end);
    std::vector<float> features(static_cast<std::size_t>(count)), f(static_cast<std::size_t>(n));
    BlockCosineFeatures(a, b, W().CurrentImage, features.data(), block, begin, end, false);
    InverseBlockCosine(a, b, features.data(), f.data(), block, begin, end);
    std::vector<float> raw;
    float rawScale = 0.0f;
    RawOfSelection(raw, rawScale);
    const std::vector<float> d = Difference(raw, rawScale, f);
    const int mode = begin == 0 ? 1 : 0;

    QImage expected = Blank(3 * a, b, Face());
    PaintGrey(expected, a, b, 0, 0, Of(raw.data(), rawScale));
    PaintGrey(expected, a, b, a, 0, Of(f.data(), 1.0f, mode));
    PaintGrey(expected, a, b, 2 * a, 0, Of(d.data(), 1.0f, -mode));
    EXPECT_TRUE(SamePicture(Shown(), expected));
    EXPECT_EQ(ShownSize(), QSize(6 * a, 2 * b));

    const int perBlock = BandSize(block, block, begin, end);
    const int blocks = ((a + block - 1) / block) * ((b + block - 1) / block);
    EXPECT_EQ(Form->StatusText().toStdString(), "Block size = " + std::to_string(perBlock) + "  Sample size = " +
                                                    std::to_string(blocks * perBlock) +
                                                    "  Image size = " + std::to_string(n));
    EXPECT_TRUE(W().CurrentNet->Ready);   // the network is left alone
    // The grids: the raw input, every block feature a per row, f.
    EXPECT_TRUE(ListsImage(Form->WeightsGrid->Model(), a, b, raw.data(), n));
    EXPECT_TRUE(ListsImage(Form->NNInputGrid->Model(), a, (count + a - 1) / a, features.data(), count));
    EXPECT_TRUE(ListsImage(Form->DeltaGrid->Model(), a, b, f.data(), n));
}

// After ict the grids hold its numbers; bict replaces them by its own, so that no grid shows
// the coefficients of an inspection no longer drawn.
TEST_F(InspectionTest, BictAfterIctListsItsOwnNumbers) {
    SetBlockFields("4", "0", "2");
    Select(SelectedClass, SelectedSample);
    Form->ictSB->click();
    Form->bictSB->click();
    const int a = A(), b = B(), n = a * b;
    const int count = BlockSampleSize(a, b, 4, 0, 2);
    std::vector<float> features(static_cast<std::size_t>(count)), f(static_cast<std::size_t>(n));
    BlockCosineFeatures(a, b, W().CurrentImage, features.data(), 4, 0, 2, false);
    InverseBlockCosine(a, b, features.data(), f.data(), 4, 0, 2);
    EXPECT_TRUE(ListsImage(Form->NNInputGrid->Model(), a, (count + a - 1) / a, features.data(), count));
    EXPECT_TRUE(ListsImage(Form->DeltaGrid->Model(), a, b, f.data(), n));
    // The page shows them too: the network ict released has nothing to list instead.
    Form->PageControl->setCurrentWidget(Form->NNInputSheet);
    EXPECT_TRUE(ListsImage(Form->NNInputGrid->Model(), a, (count + a - 1) / a, features.data(), count));
}

INSTANTIATE_TEST_SUITE_P(Bands, BictRuleTest,
                         ::testing::Values(BictCase{"blocks of 4 band from 0", "4", "0", "2", true},
                                           BictCase{"blocks of 4 band from 1", "4", "1", "3", true},
                                           // 10 x 8 in blocks of 3: the last blocks overlap.
                                           BictCase{"overlapping blocks of 3", "3", "0", "1", true},
                                           BictCase{"without raw input", "4", "0", "2", false}),
                         zarvik_test::ByName{});

// ---- The status line and the grids after ict ----

TEST_F(InspectionTest, IctSaysSoOnlyWhenItReleasesANetworkAndTheGridsKeepItsNumbers) {
    Select(SelectedClass, SelectedSample);
    ASSERT_TRUE(W().CurrentNet->Ready);
    Form->ictSB->click();
    const int band = BandSize(A(), B(), 0, 8);
    EXPECT_EQ(Form->StatusText().toStdString(),
              "Sample size = " + std::to_string(band) + "; the network was released: press Init NN");
    // Nothing left to release: the band size alone.
    Form->ictSB->click();
    EXPECT_EQ(Form->StatusText().toStdString(), "Sample size = " + std::to_string(band));

    // The network pages keep C while the network has no weights.
    const QString first = Form->NNInputGrid->Model().CellText(1, 1);
    Form->PageControl->setCurrentWidget(Form->NNInputSheet);
    EXPECT_EQ(Form->NNInputGrid->Model().CellText(1, 1), first);
    EXPECT_EQ(Form->NNInputGrid->Model().RowCount(), B() + 1);
    // Until Init NN the network is not used.
    Form->PageControl->setCurrentWidget(Form->FaceSheet);
    Select(0, 0);
    EXPECT_TRUE(Form->StatusText().endsWith("press Init NN")) << Form->StatusText().toStdString();
    Form->InitNN->click();
    Select(1, 1);
    EXPECT_TRUE(Form->StatusText().startsWith("Sample s2/")) << Form->StatusText().toStdString();
}

TEST_F(InspectionTest, NeitherButtonDoesAnythingWithoutASelection) {
    const QString status = Form->StatusText();
    const QImage before = Shown();
    Form->ictSB->click();
    Form->bictSB->click();
    EXPECT_EQ(Form->StatusText(), status);
    EXPECT_EQ(Shown(), before);
    EXPECT_TRUE(W().CurrentNet->Ready);
}

// ---- Without a window ----

class InspectionWithoutWindowTest : public ::testing::Test {
protected:
    void Open(int a, int b) {
        WriteTinyBmpDb(Db.Path(), 2, 2, a, b);
        ASSERT_TRUE(Work.OpenFaceDatabase(KindBmp, 0, Db.Str())) << Host.LastStatus();
        Work.FaceTreeChange(Work.Tree.AllNode->Child(1)->Child(0));
        ASSERT_NE(Work.CurrentImage, nullptr);
    }
    zarvik_test::TempDir Db{"zarvik-inspection"};
    FakeHost Host;
    Workbench Work{Host};
    PictureBitmap Picture;
    const QColor Face{212, 208, 200};
};

TEST_F(InspectionWithoutWindowTest, DrawsTheSelectionIntoThePicture) {
    Open(6, 5);
    Work.FaceDB.DrawScale = 2;
    Work.BlockSize = 2;
    const InspectionPicture shown = DrawBlockCosinePicture(Picture, Work, Face);
    ASSERT_TRUE(shown.Result.Done) << shown.Result.Status;
    ASSERT_EQ(Picture.Bitmap.size(), QSize(18, 5));
    EXPECT_EQ(Picture.PictureWidth, 72);   // zoom 4
    // (0, 0): the raw input vector with its scale.
    const float* raw = Work.RawInput.Vectors[1][0];
    QImage expected = Blank(6, 5, Face);
    PaintGrey(expected, 6, 5, 0, 0, Of(raw, Work.Input.ActiveInputScale));
    EXPECT_TRUE(SamePicture(Picture.Bitmap.copy(0, 0, 6, 5), expected));
    EXPECT_EQ(shown.RawInput, std::vector<float>(raw, raw + 30));
}

TEST_F(InspectionWithoutWindowTest, LeavesThePictureAloneWhenNothingIsSelectedOrTheImageIsTooLarge) {
    Picture.Bitmap = Blank(4, 4, Qt::red);
    InspectionPicture shown = DrawInverseCosinePicture(Picture, Work, CosineTruncation::OutsideBand, Face);
    EXPECT_FALSE(shown.Result.Done);
    EXPECT_EQ(shown.Result.Status, "");
    // 130 pixels wide: beyond the transforms' 128.
    Open(130, 3);
    shown = DrawInverseCosinePicture(Picture, Work, CosineTruncation::OutsideBand, Face);
    EXPECT_FALSE(shown.Result.Done);
    EXPECT_NE(shown.Result.Status.find("found 130 x 3"), std::string::npos) << shown.Result.Status;
    EXPECT_EQ(Picture.Bitmap, Blank(4, 4, Qt::red));
}

}  // namespace
