// File > Import Pictures...: the import runs beside the window's own thread, which keeps
// handling events; Esc stops it before the next picture; its counts end on the status line.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QSpinBox>
#include <QTimer>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/import_dialog.h"
#include "gui_support.h"

using namespace gui_test;

namespace {

namespace fs = std::filesystem;

// The hook the stand-in library calls from the import's thread, and what it sees.
TMainForm* Window = nullptr;
std::atomic<bool> TimerRan{false};
std::atomic<bool> TimerRanBeforeAFace{false};

// Waits (at most 10 s) until the condition holds; whether it did.
template <class Condition>
bool WaitFor(Condition condition) {
    for (int i = 0; i < 10000 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

void WaitForTheWindowsTimer(int call) {
    if (call == 1) TimerRanBeforeAFace = WaitFor([] { return TimerRan.load(); });
}

void PressEscapeOnce(int call) {
    if (call != 1) return;
    QCoreApplication::postEvent(Window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    WaitFor([] { return Window->ImportStopRequested(); });
}

class ImportWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<TMainForm>();
        Window = Form.get();
        Hold(*Form, Qt::NoModifier);
        Form->show();
        Pump();
        Library = dlopen(FAKE_ALIGNER_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(Library, nullptr);
        SetHook = reinterpret_cast<void (*)(void (*)(int))>(dlsym(Library, "FakeAlignerSetHook"));
        Calls = reinterpret_cast<int (*)()>(dlsym(Library, "FakeAlignerCalls"));
        ASSERT_TRUE(SetHook && Calls);
        Form->ImportLibrary = FAKE_ALIGNER_PATH;
        for (const char* person : {"ann", "bob"}) Pictures.MakeDir(person);
        for (int i = 0; i < 6; ++i)
            zarvik_test::WriteFlatPgm(Pictures / (i < 3 ? "ann" : "bob") / (std::to_string(i) + ".pgm"), 40, 30,
                                      static_cast<unsigned char>(10 * i));
    }
    void TearDown() override {
        if (SetHook) SetHook(nullptr);
        Form.reset();
        if (Library != nullptr) dlclose(Library);
    }
    // File > Import Pictures... with the dialog filled in as a user would.
    void Import(const std::string& size = "92x112", const char* align = "box") {
        Form->ImportDialogSource = [&](TImportDialog& dialog) {
            dialog.SourceEdit->setText(QString::fromStdString(Pictures.Str()));
            dialog.DestinationEdit->setText(QString::fromStdString((Out / "db").string()));
            dialog.AlignBox->setCurrentIndex(dialog.AlignBox->findData(align));
            dialog.SizeEdit->setText(QString::fromStdString(size));
            dialog.JobsBox->setValue(1);
            return true;
        };
        Form->MenuImportPictures->trigger();
    }
    std::string Status() const { return Form->StatusText().toStdString(); }

    std::unique_ptr<TMainForm> Form;
    zarvik_test::TempDir Pictures{"zarvik-gui-import-src"};
    zarvik_test::TempDir Out{"zarvik-gui-import-out"};
    void* Library = nullptr;
    void (*SetHook)(void (*)(int)) = nullptr;
    int (*Calls)() = nullptr;
};

TEST_F(ImportWindowTest, ImportRunsWhileTheWindowHandlesEvents) {
    zarvik_test::WriteBytes(Pictures / "ann" / "bad.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16});
    TimerRan = false;
    TimerRanBeforeAFace = false;
    QTimer::singleShot(0, Form.get(), [] { TimerRan = true; });
    SetHook(WaitForTheWindowsTimer);
    Import();
    EXPECT_TRUE(TimerRanBeforeAFace) << "the window's thread handled no event while the import worked";
    EXPECT_EQ(Calls(), 6);
    EXPECT_EQ(Status(), "Imported 7 pictures of 2 persons into " + (Out / "db").string() +
                            ": 6 by the eyes, 0 by the face box only, 0 cropped and 0 skipped without a face, 0 kept, "
                            "1 refused (open it as \"orl_faces\")");
    const QStringList history = Form->StatusHistory();
    EXPECT_TRUE(history.contains(
        "Import refused ann/bad.jpg: truncated: the file ends before the end of its picture"))
        << history.join("\n").toStdString();
    EXPECT_TRUE(fs::exists(Out / "db" / "bob" / "5.pgm"));
    EXPECT_FALSE(Form->IsBusy());
    EXPECT_FALSE(Form->ProgressBar->isVisible());
    EXPECT_TRUE(Form->menuBar()->isEnabled());
}

TEST_F(ImportWindowTest, EscapeStopsBeforeTheNextPictureAndTheNextImportGoesOn) {
    SetHook(PressEscapeOnce);
    Import();
    EXPECT_EQ(Calls(), 1);
    EXPECT_EQ(Status().rfind("Import stopped by Esc: 1 of 6 looked at (1 by the eyes,", 0), 0u) << Status();
    EXPECT_TRUE(fs::exists(Out / "db" / "ann" / "0.pgm"));
    EXPECT_FALSE(fs::exists(Out / "db" / "ann" / "1.pgm"));
    EXPECT_FALSE(Form->IsBusy());

    SetHook(nullptr);
    Import();
    EXPECT_EQ(Calls(), 5);
    EXPECT_NE(Status().find(": 5 by the eyes, 0 by the face box only, 0 cropped and 0 skipped without a face, 1 kept"),
              std::string::npos)
        << Status();
}

// Options are read as the command line reads them: a bad one is refused on the status line
// and nothing is written.
TEST_F(ImportWindowTest, ABadOptionIsRefusedAndNothingIsWritten) {
    Import("7x7");
    EXPECT_EQ(Status(), "Import refused: option --size: \"7\" is out of range 8..1024") << Status();
    EXPECT_FALSE(fs::exists(Out / "db"));
    EXPECT_EQ(Calls(), 0);
    // Without alignment the library is not needed, and the size is the database's.
    Form->ImportLibrary = "/nonexistent/libtrelvane.so";
    Import("46x56", "none");
    EXPECT_EQ(Status().rfind("Imported 6 pictures of 2 persons into", 0), 0u) << Status();
    EXPECT_NE(Status().find("(open it as \"PGM\")"), std::string::npos) << Status();
}

}  // namespace
