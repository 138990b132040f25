#pragma once
// Pictures checked against their drawing rules. The rules are written out here again, apart
// from the code that draws, so that a test computes what each pixel must show and compares the
// whole picture:
//   a channel of element v with a scale and a mode shows
//     mode 0: v * scale + 127;  mode +1: v * scale when v > 0, else 0;
//     mode -1: -v * scale when v < 0, else 0;  or a constant level without a vector;
//   truncated toward zero, shown within 0..255; a grey picture has the same channel on red,
//   green and blue; element x + a*y is pixel (x0 + x, y0 + y).
//
// ListsImage: a number grid lists a vector as an a x b table, as ShowImageGrid's rule says.
//
// TinyPictureTest: the main window over a tiny bitmap database ("BMP" at scale "1": 3 persons
// x 4 images of 10 x 8 pixels), small enough that every pixel of a picture is compared.

#include <QImage>
#include <cstdio>
#include <QPushButton>
#include <QRadioButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "facedb/face_tree.h"
#include "gui_support.h"
#include "view/face_paint_box.h"
#include "view/face_view_painter.h"
#include "view/number_grid.h"

namespace picture_rules {

// One channel as the rule reads it: a vector with a scale and a mode, or a constant level.
struct Rule {
    const float* Vector = nullptr;
    float Scale = 0.0f;
    int Mode = 0;
};
inline Rule Of(const float* vector, float scale, int mode = 0) { return Rule{vector, scale, mode}; }
inline Rule Constant(float level) { return Rule{nullptr, level, 0}; }

// Truncated toward zero and shown within 0..255.
inline int Limited(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<int>(value);
}
inline int Level(float v, float scale, int mode) {
    if (mode == 0) return Limited(v * scale + 127.0f);
    if (mode > 0) return Limited(v > 0.0f ? v * scale : 0.0f);
    return Limited(v < 0.0f ? -v * scale : 0.0f);
}
inline int Level(const Rule& rule, int index) {
    return rule.Vector == nullptr ? Limited(rule.Scale) : Level(rule.Vector[index], rule.Scale, rule.Mode);
}

// The expected a x b panel at (x0, y0) of an expected picture.
inline void Paint(QImage& expected, int a, int b, int x0, int y0, const Rule& red, const Rule& green, const Rule& blue) {
    for (int y = 0; y < b; ++y)
        for (int x = 0; x < a; ++x) {
            const int i = x + a * y;
            expected.setPixel(x0 + x, y0 + y, qRgb(Level(red, i), Level(green, i), Level(blue, i)));
        }
}
inline void PaintGrey(QImage& expected, int a, int b, int x0, int y0, const Rule& grey) {
    Paint(expected, a, b, x0, y0, grey, grey, grey);
}

inline QImage Blank(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

inline std::string Rgb(QRgb p) {
    return "rgb(" + std::to_string(qRed(p)) + ", " + std::to_string(qGreen(p)) + ", " + std::to_string(qBlue(p)) + ")";
}

// Every pixel of `area` (the whole picture when empty) agrees; the first few disagreements
// are named with both colours.
inline ::testing::AssertionResult SamePicture(const QImage& shown, const QImage& expected, QRect area = QRect()) {
    if (shown.size() != expected.size())
        return ::testing::AssertionFailure() << "picture is " << shown.width() << " x " << shown.height()
                                             << ", the rule gives " << expected.width() << " x " << expected.height();
    if (area.isNull()) area = expected.rect();
    int wrong = 0;
    std::string first;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb s = shown.pixel(x, y) | 0xff000000u, e = expected.pixel(x, y) | 0xff000000u;
            if (s == e) continue;
            if (++wrong <= 4)
                first += " (" + std::to_string(x) + ", " + std::to_string(y) + ") shows " + Rgb(s) + ", the rule gives " +
                         Rgb(e) + ";";
        }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ:" << first;
}

// "% 7.3f", as the number grids show images' values.
inline QString Formatted(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "% 7.3f", static_cast<double>(value));
    return QString::fromLatin1(text);
}

// The vector as an a x b table: cell (x + 1, y + 1) holds element x + a y (empty past the
// vector's length), the headers count from 1.
inline ::testing::AssertionResult ListsImage(const TNumberGridModel& grid, int a, int b, const float* v, int length) {
    if (grid.ColumnCount() != a + 1 || grid.RowCount() != b + 1)
        return ::testing::AssertionFailure() << "grid of " << grid.ColumnCount() << " x " << grid.RowCount();
    for (int x = 0; x < a; ++x)
        if (grid.CellText(x + 1, 0).trimmed() != QString::number(x + 1))
            return ::testing::AssertionFailure() << "column header " << x + 1;
    for (int y = 0; y < b; ++y) {
        if (grid.CellText(0, y + 1).trimmed() != QString::number(y + 1))
            return ::testing::AssertionFailure() << "row header " << y + 1;
        for (int x = 0; x < a; ++x) {
            const int i = x + a * y;
            const QString want = i < length ? Formatted(v[i]) : QString();
            if (grid.CellText(x + 1, y + 1) != want)
                return ::testing::AssertionFailure() << "cell (" << x + 1 << ", " << y + 1 << ") shows \""
                                                     << grid.CellText(x + 1, y + 1).toStdString() << "\", element "
                                                     << i << " is \"" << want.toStdString() << "\"";
        }
    }
    return ::testing::AssertionSuccess();
}

constexpr int TinyWidth = 10, TinyHeight = 8, TinyPersons = 3, TinyImages = 4;
// "Input Scale" after a database of scale "1" is opened: the raw input is (p - 128) / 6400.
constexpr float OpeningScale = 6400.0f;

// persons x images 24-bit bitmaps of a x b pixels, s1..sN / 1.bmp.., every image its own
// pattern over the whole grey range (the loader reads the red component).
inline void WriteTinyBmpDb(const std::filesystem::path& dir, int persons, int images, int a, int b) {
    for (int p = 0; p < persons; ++p) {
        const auto classDir = dir / ("s" + std::to_string(p + 1));
        std::filesystem::create_directories(classDir);
        for (int i = 0; i < images; ++i) {
            std::vector<unsigned char> grey(static_cast<std::size_t>(a * b));
            for (int y = 0; y < b; ++y)
                for (int x = 0; x < a; ++x)
                    grey[static_cast<std::size_t>(x + a * y)] =
                        static_cast<unsigned char>((x * (23 + 9 * p) + y * (31 + 5 * i) + (x * y) % 7 * 17 + 40 * p) & 255);
            zarvik_test::WriteBmp(classDir / (std::to_string(i + 1) + ".bmp"), a, b, zarvik_test::GrayToRgb(grey));
        }
    }
}

class TinyPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTinyBmpDb(Db.Path(), TinyPersons, TinyImages, TinyWidth, TinyHeight);
        Form = std::make_unique<TMainForm>();
        gui_test::Hold(*Form, Qt::NoModifier);
        Form->ButtonSource = [] { return Qt::MouseButtons(Qt::NoButton); };
        Form->show();
        gui_test::Pump();
        Form->SRand->setText("3");
        ASSERT_TRUE(W().OpenFaceDatabase(KindBmp, 0, Db.Str())) << Form->StatusText().toStdString();
        Form->RefreshWidgets();
        gui_test::Pump();
        ASSERT_EQ(W().FaceDB.Width, TinyWidth);
        ASSERT_EQ(W().FaceDB.Height, TinyHeight);
        ASSERT_EQ(W().FaceDB.ClassCount, TinyPersons);
    }
    void TearDown() override { Form.reset(); }

    Workbench& W() { return Form->Bench(); }
    int A() { return W().FaceDB.Width; }
    int B() { return W().FaceDB.Height; }
    float S() { return W().Input.ActiveInputScale; }
    QColor Face() { return Form->palette().color(QPalette::Button); }
    // What the face view shows: its picture and the size it is stretched to.
    const QImage& Shown() { return Form->FacePaintBox->Picture(); }
    QSize ShownSize() { return Form->FacePaintBox->DrawSize(); }

    void Select(int c, int s) { gui_test::ClickNode(*Form, W().Tree.AllNode->Child(c)->Child(s)); }
    void ChooseInput(int type) { gui_test::ChooseItem(Form->InputType, type); }
    // NNList: 0 "NPCA", 1 "MLP", 2 "NN Metric".
    void ChooseNetwork(int item) { gui_test::ChooseItem(Form->NNList, item); }
    // "NPCA + Metric", "NPCA + MLP" or "MLP", applied as the user leaves the parameter sheet.
    void ChooseMethod(int method) {
        Form->PageControl->setCurrentWidget(Form->NNParamSheet);
        Form->NNMethod->button(method)->click();
        Form->PageControl->setCurrentWidget(Form->FaceSheet);
        ASSERT_EQ(W().MethodIndex, method);
    }
    // "Input Scale", applied as the user leaves the parameter sheet (the input is computed again).
    void SetInputScale(const char* text) {
        Form->PageControl->setCurrentWidget(Form->NNParamSheet);
        Form->InputScale->setText(text);
        Form->PageControl->setCurrentWidget(Form->FaceSheet);
    }
    void Train(const char* loops) {
        Form->InitNN->click();
        Form->LearnLoops->setEditText(loops);
        Form->LearnAll->click();
    }

    zarvik_test::TempDir Db{"zarvik-gui-pictures"};
    std::unique_ptr<TMainForm> Form;
};

}  // namespace picture_rules
