// The window's normalization commands: Esc between images, the progress bar, and what a
// user sees when the library is missing or present.
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <dlfcn.h>

#include <memory>
#include <string>

#include "app/face_db_open.h"
#include "gui_support.h"

using namespace gui_test;

namespace {

TMainForm* EscTarget = nullptr;
void PressEscape() {
    QCoreApplication::postEvent(EscTarget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
}

class NormalizeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TMainForm>();
        Hold(*Form, Qt::NoModifier);
        Form->show();
        Pump();
        for (const char* dir : {"a", "b"}) Tree.MakeDir(dir);
        for (const char* name : {"a/1.bmp", "a/2.bmp", "b/1.bmp"}) zarvik_test::WriteText(Tree / name, "x");
    }
    void TearDown() override { Form.reset(); }
    // Runs Normalize Face DB on Tree, choosing it in the dialog as a user would.
    void NormalizeTree() {
        TFaceDBOpen* dialog = Form->FaceDBOpen();
        QTimer::singleShot(0, dialog, [this, dialog] {
            dialog->SetDirectory(QString::fromStdString(Tree.Str()));
            dialog->OKButton->click();
        });
        Form->MenuNormalizeFaceDBClick();
    }
    zarvik_test::TempDir Tree{"zarvik-gui-norm-esc"};
    std::unique_ptr<TMainForm> Form;
};

TEST_F(NormalizeWindowTest, EscapeStopsBetweenImagesAndTheNextRunGoesOn) {
    ASSERT_TRUE(Form->NormLib.Load(FAKE_TRELVANE_PATH)) << Form->NormLib.LastError();
    void* probe = dlopen(FAKE_TRELVANE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(probe, nullptr);
    auto normCalls = reinterpret_cast<int (*)()>(dlsym(probe, "FakeNormCalls"));
    auto lastPath = reinterpret_cast<const char* (*)()>(dlsym(probe, "FakeLastPath"));
    auto setAfterCall = reinterpret_cast<void (*)(void (*)())>(dlsym(probe, "FakeSetAfterCall"));
    ASSERT_TRUE(normCalls && lastPath && setAfterCall);

    // Esc pressed while the library works on the first image.
    EscTarget = Form.get();
    setAfterCall(PressEscape);
    const int before = normCalls();
    NormalizeTree();
    setAfterCall(nullptr);
    EXPECT_EQ(normCalls() - before, 1);
    EXPECT_EQ(std::string(lastPath()), (Tree / "a" / "1.bmp").string());
    EXPECT_EQ(Form->StatusText(), "Stopped by Esc: 1 of 3 images looked at, 1 sent to the library");
    EXPECT_FALSE(Form->ProgressBar->isVisible());

    // The stand-in writes no output, so the next run sends all three; it answers "aligned on
    // the eyes" for each, and the status line counts them.
    NormalizeTree();
    EXPECT_EQ(normCalls() - before, 4);
    EXPECT_EQ(std::string(lastPath()), (Tree / "b" / "1.bmp").string());
    EXPECT_EQ(Form->StatusText(), "Done: 3 of 3 pictures normalized (3 by the eyes, 0 by the face box only, 0 on a "
                                  "centred crop without a face); 0 refused, 0 could not be written, 0 normalized already");
    dlclose(probe);
}

// A tree without a bitmap in a class directory: nothing is sent, and the status line says
// there was nothing to normalize instead of "Done".
TEST_F(NormalizeWindowTest, ATreeWithoutBitmapsIsNotDone) {
    ASSERT_TRUE(Form->NormLib.Load(FAKE_TRELVANE_PATH)) << Form->NormLib.LastError();
    for (const char* name : {"a/1.bmp", "a/2.bmp", "b/1.bmp"}) std::filesystem::remove(Tree / name);
    zarvik_test::WriteText(Tree / "a" / "1.pgm", "x");
    zarvik_test::WriteText(Tree / "top.bmp", "x");
    void* probe = dlopen(FAKE_TRELVANE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(probe, nullptr);
    auto normCalls = reinterpret_cast<int (*)()>(dlsym(probe, "FakeNormCalls"));
    ASSERT_NE(normCalls, nullptr);
    const int before = normCalls();
    NormalizeTree();
    EXPECT_EQ(normCalls(), before);
    EXPECT_EQ(Form->StatusText(), "Nothing to normalize: no bitmap (\"*.bmp\") in a class directory");
    dlclose(probe);
}

TEST_F(NormalizeWindowTest, MissingLibraryDisablesBothCommandsAndSaysWhy) {
    if (Form->NormLib.Loaded()) GTEST_SKIP() << "libtrelvane.so was found by the test program";
    EXPECT_FALSE(Form->nfSB->isEnabled());
    EXPECT_FALSE(Form->MenuNormalizeFaceDB->isEnabled());
    EXPECT_TRUE(Form->nfSB->toolTip().startsWith("Normalize Faces: libtrelvane.so not found")) << Form->nfSB->toolTip().toStdString();
    EXPECT_TRUE(Form->MenuNormalizeFaceDB->toolTip().startsWith("Normalize Face DB: libtrelvane.so not found"));
    // Ctrl+N does nothing while the command is disabled.
    EXPECT_EQ(Form->MenuNormalizeFaceDB->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
}

#ifdef ZARVIK_EXE_DIR
TEST(NormLibraryBuild, TheRealLibraryLiesBesideTheWindowAndAnswers) {
    TNormLibrary lib;
    ASSERT_TRUE(lib.Load(ZARVIK_EXE_DIR "/libtrelvane.so")) << lib.LastError();
    zarvik_test::TempDir dir("zarvik-gui-real-lib");
    zarvik_test::WriteText(dir / "junk.bmp", "not a picture");
    EXPECT_EQ(lib.GetNormFace((dir / "junk.bmp").c_str(), 1), NormUnreadable);
}
#endif

}  // namespace
