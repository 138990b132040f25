// Opening a database from the window: the dialog (OK and Cancel), the Ctrl+O shortcut that
// loads "orl_faces" from the current directory, training and recognition through the
// buttons, and what the window looks like with ORL loaded.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <dlfcn.h>

#include <memory>
#include <set>
#include <string>

#include "app/face_db_open.h"
#include "gui_support.h"

using namespace gui_test;

namespace {

// Runs action while the dialog is up (the dialog runs its own event loop).
void WhileDialogShows(TFaceDBOpen* dialog, std::function<void()> action, bool* shown) {
    // A zero timer fires only once an event loop runs, so this must be called before the command
    // that opens the dialog; its own loop then delivers the call. The action has to close the
    // dialog, or the opening command never returns. Whatever the action captures by reference must
    // live until then.
    QTimer::singleShot(0, dialog, [dialog, action, shown] {
        // Read before the action runs, because the action closes the dialog. Callers that don't
        // care pass null.
        if (shown) *shown = dialog->isVisible();
        action();
    });
}

class OpenFaceDBTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFaceDb(Db.Path(), 3, 4);
        Form = ShownWindow();
    }
    // The window goes first, while the database directory it may have opened still exists.
    void TearDown() override { Form.reset(); }
    zarvik_test::TempDir Db{"zarvik-gui-open"};
    std::unique_ptr<TMainForm> Form;
};

TEST_F(OpenFaceDBTest, DialogOpensTheChosenDirectoryAndKeepsItsChoice) {
    TFaceDBOpen* dialog = Form->FaceDBOpen();
    bool shown = false;
    WhileDialogShows(dialog, [&] {
        dialog->SetDirectory(QString::fromStdString(Db.Str()));
        dialog->SetKindIndex(0);
        // Kind 0 reads pictures 92 wide and scale index 2 halves the size twice, hence the width
        // 92 / 4 = 23 checked below.
        dialog->SetScaleIndex(2);
        dialog->OKButton->click();
    }, &shown);
    Form->MenuOpenFaceDBClick();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Form->Bench().FaceDB.ClassCount, 3);
    EXPECT_EQ(Form->Bench().FaceDB.Width, 23);
    EXPECT_EQ(Form->StatusText(), "3 faces");
    EXPECT_EQ(Form->FaceTree->topLevelItemCount(), 4);

    // Opened again, it shows the previous choice.
    QString dir;
    // Neither -1 is an expected index, so an action that never ran fails the checks instead of
    // passing by chance.
    int kind = -1, scale = -1;
    WhileDialogShows(dialog, [&] {
        dir = dialog->Directory();
        kind = dialog->KindIndex();
        scale = dialog->ScaleIndex();
        dialog->CancelButton->click();
    }, nullptr);
    Form->MenuOpenFaceDBClick();
    // Compared as QDir rather than as text, so another spelling of the same directory still counts
    // as equal.
    EXPECT_EQ(QDir(dir), QDir(QString::fromStdString(Db.Str())));
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(scale, 2);
}

TEST_F(OpenFaceDBTest, CancellingChangesNothing) {
    Form->Bench().OpenFaceDatabase(0, 2, Db.Str());
    // Opening through Bench() goes round the window's own command, so the tree is brought up to
    // date before its item count is taken as the baseline.
    Form->RefreshWidgets();
    const int classes = Form->Bench().FaceDB.ClassCount;
    const int items = Form->FaceTree->topLevelItemCount();
    // The address is kept, not the values: input vectors rebuilt at another place would show even
    // if their numbers came out the same.
    const float* input = Form->Bench().RawInput.Vectors[0][0];
    const QString status = Form->StatusText();
    TFaceDBOpen* dialog = Form->FaceDBOpen();
    zarvik_test::TempDir other("zarvik-gui-other");
    // Five classes against the three already open, so a Cancel that loaded anyway would change the
    // class count.
    WriteFaceDb(other.Path(), 5, 2);
    WhileDialogShows(dialog, [&] {
        dialog->SetDirectory(QString::fromStdString(other.Str()));
        dialog->CancelButton->click();
    }, nullptr);
    Form->SBOpenFaceDB->click();
    EXPECT_EQ(Form->Bench().FaceDB.ClassCount, classes);
    EXPECT_EQ(Form->FaceTree->topLevelItemCount(), items);
    EXPECT_EQ(Form->Bench().RawInput.Vectors[0][0], input);
    EXPECT_EQ(Form->StatusText(), status);
}

TEST_F(OpenFaceDBTest, CtrlOpensOrlFacesOfTheCurrentDirectoryWithoutTheDialog) {
    zarvik_test::TempDir cwd("zarvik-gui-cwd");
    // The link gives the fixture's database the name the command looks for, without copying the
    // pictures.
    std::filesystem::create_directory_symlink(Db.Path(), cwd / "orl_faces");
    // The current directory belongs to the whole process, so it is put back right after the
    // command, before any check.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(cwd.Str())));
    bool dialogShown = false;
    TFaceDBOpen* dialog = Form->FaceDBOpen();
    // A guard against hanging: if the dialog does come up, it is rejected from inside its own
    // loop, and the test fails on dialogShown instead of waiting for a user.
    QTimer::singleShot(0, dialog, [&] {
        if (dialog->isVisible()) {
            dialogShown = true;
            dialog->reject();
        }
    });
    // trigger() carries no key state, so the held Ctrl has to be set beforehand.
    Hold(*Form, Qt::ControlModifier);
    Form->MenuOpenFaceDB->trigger();
    QDir::setCurrent(previous);
    Pump();
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(Form->Bench().FaceDB.ClassCount, 3);
    EXPECT_EQ(Form->Bench().FaceDB.ScaleShift, 2);
    EXPECT_EQ(Form->dbDrawScale->currentText(), "8");
}

TEST_F(OpenFaceDBTest, TrainingThroughTheWindowMatchesTheWorkbenchBitForBit) {
    // The progress bar and the repaints between loops must not change any number.
    struct QuietHost : Host {
        void SetStatus(const std::string& text) override { Status = text; }
        void SetTitle(const std::string&) override {}
        std::string Status;
    };
    // The same steps as through the window below, in the same order. The seed is set before
    // InitNN, since a different random start would give different weights. Assigning a Ctl field
    // is followed by its Change call, which the window's widgets otherwise bring about.
    auto train = [&](Workbench& w) {
        w.Ctl.SRand = "9";
        w.SRandChange();
        w.OpenFaceDatabase(0, 2, Db.Str());
        w.Ctl.LearnLoops = "7";
        w.LearnLoopsChange();
        w.InitNNClick();
        w.LearnAllClick();
    };
    std::vector<float> viaWindow;
    Form->SRand->setText("9");
    Form->Bench().OpenFaceDatabase(0, 2, Db.Str());
    Form->LearnLoops->setEditText("7");
    Form->InitNN->click();
    // The bar counts the loops while Learn All runs and goes away afterwards.
    std::vector<int> seen;
    int seenMaximum = 0;
    bool seenVisible = true;
    // valueChanged is emitted only when the value differs from the last one, so a repeated value
    // would not be seen. For 7 loops the bar runs from 0 to 6 and is hidden without reaching its
    // maximum of 7.
    QObject::connect(Form->ProgressBar, &QProgressBar::valueChanged, Form.get(), [&](int value) {
        seen.push_back(value);
        seenMaximum = Form->ProgressBar->maximum();
        seenVisible = seenVisible && Form->ProgressBar->isVisible();
    });
    Form->LearnAll->click();
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(seenMaximum, 7);
    EXPECT_TRUE(seenVisible);
    EXPECT_FALSE(Form->ProgressBar->isVisible());
    EXPECT_TRUE(Form->StatusText().startsWith("Done in ")) << Form->StatusText().toStdString();
    const CMLP& net = Form->Bench().MLP;
    // Starts at 1 because weights belong to the layer they lead into: Weights[l][j][k] joins unit
    // k of layer l - 1 to unit j of layer l.
    for (int l = 1; l < net.LayerCount; ++l)
        for (int j = 0; j < net.Sizes[l]; ++j)
            for (int k = 0; k < net.Sizes[l - 1]; ++k) viaWindow.push_back(net.Weights[l][j][k]);
    // net refers into the window and must not be used from here on; the weights were copied out
    // above.
    Form.reset();

    QuietHost host;
    std::vector<float> direct;
    {
        Workbench w(host);
        w.FormCreate();
        train(w);
        for (int l = 1; l < w.MLP.LayerCount; ++l)
            for (int j = 0; j < w.MLP.Sizes[l]; ++j)
                for (int k = 0; k < w.MLP.Sizes[l - 1]; ++k) direct.push_back(w.MLP.Weights[l][j][k]);
    }
    // Two empty lists would compare equal and prove nothing. The comparison after it has no
    // tolerance, so one differing weight fails the test.
    ASSERT_FALSE(direct.empty());
    EXPECT_EQ(viaWindow, direct);
}

TEST_F(OpenFaceDBTest, InputComputationMovesTheProgressBarOncePerImage) {
    Form->Bench().OpenFaceDatabase(0, 2, Db.Str());
    Form->RefreshWidgets();
    std::vector<int> seen;
    QObject::connect(Form->ProgressBar, &QProgressBar::valueChanged, Form.get(), [&](int value) {
        // 3 classes of 4 pictures make 12 images. The filter drops values set while the bar has
        // another range.
        if (Form->ProgressBar->maximum() == 12) seen.push_back(value);
    });
    ChooseItem(Form->InputType, 2);   // "fourier spectrum": one transform per image
    EXPECT_EQ(Form->Bench().Input.InputTypeIndex, 2);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 12);
    // Twelve changes ending at 12 for twelve images: a skipped image or an extra step would alter
    // the count.
    EXPECT_EQ(seen.size(), 12u);
    EXPECT_FALSE(Form->ProgressBar->isVisible());
}

TEST_F(OpenFaceDBTest, NormalizeFaceDBSendsEveryBitmapNotYetDone) {
    ASSERT_TRUE(Form->NormLib.Load(FAKE_TRELVANE_PATH)) << Form->NormLib.LastError();
    // RTLD_NOLOAD only returns a handle to a library already in the process, so this must follow
    // Load. The counters read through it are then the ones the window's calls change.
    void* probe = dlopen(FAKE_TRELVANE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(probe, nullptr);
    auto normCalls = reinterpret_cast<int (*)()>(dlsym(probe, "FakeNormCalls"));
    auto lastPath = reinterpret_cast<const char* (*)()>(dlsym(probe, "FakeLastPath"));
    ASSERT_TRUE(normCalls && lastPath);
    zarvik_test::TempDir tree("zarvik-gui-normdb");
    tree.MakeDir("a");
    tree.MakeDir("b");
    // The long name beside b/1.bmp is a finished output: it marks that picture as done and is not
    // counted as a picture itself, so the status says 3 and not 4.
    for (const char* name : {"a/1.bmp", "a/2.bmp", "b/1.bmp", "b/1HB0_00S0ed40sz_100le30_30.bmp"})
        zarvik_test::WriteText(tree / name, "x");
    TFaceDBOpen* dialog = Form->FaceDBOpen();
    WhileDialogShows(dialog, [&] {
        dialog->SetDirectory(QString::fromStdString(tree.Str()));
        dialog->OKButton->click();
    }, nullptr);
    // The counter lives in the library and may hold calls from earlier tests, so only the
    // difference is checked.
    const int before = normCalls();
    Form->MenuNormalizeFaceDBClick();
    EXPECT_EQ(normCalls() - before, 2);   // b/1.bmp is done already
    EXPECT_EQ(std::string(lastPath()), (tree / "a" / "2.bmp").string());
    EXPECT_EQ(Form->StatusText(), "Done: 2 of 3 pictures normalized (2 by the eyes, 0 by the face box only, 0 on a "
                                  "centred crop without a face); 0 refused, 0 could not be written, 1 normalized already");
    EXPECT_EQ(Form->Bench().FaceDB.ClassCount, 0);   // the dialog only chose the directory
    // Gives back the reference taken by dlopen above; the window holds its own.
    dlclose(probe);
}

TEST(OrlWindow, RenderedWindowWithOrlIsNotBlank) {
    ZARVIK_REQUIRE_ORL();
    TMainForm form;
    Hold(form, Qt::NoModifier);
    form.show();
    Pump();
    form.Bench().OpenFaceDatabase(0, 2, zarvik_test::OrlDir());
    form.RefreshWidgets();
    EXPECT_EQ(form.StatusText(), "40 faces");
    form.FaceTree->topLevelItem(0)->setExpanded(true);
    Pump();
    // A fixed 32-bit format, so that pixel() yields plain colours whatever format the grab had.
    const QImage shot = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    zarvik_test::TempDir out("zarvik-gui-shot");
    shot.save(QString::fromStdString((out / "main_window.png").string()));
    // The tree area holds text: many dark pixels and more than two colours.
    const QRect tree(form.FaceTree->mapTo(&form, QPoint(0, 0)), form.FaceTree->size());
    int dark = 0;
    std::set<QRgb> colours;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = tree.top(); y <= tree.bottom(); ++y)
        for (int x = tree.left(); x <= tree.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            colours.insert(p);
            if (qGray(p) < 100) ++dark;
        }
    EXPECT_GT(dark, 300);
    // An area of one flat colour gives a set of size 1, so a blank tree fails here even if that
    // colour is dark enough to pass the count above.
    EXPECT_GT(colours.size(), 8u);
}

}  // namespace
