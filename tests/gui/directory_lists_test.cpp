// The window's directory and file lists never wait on a file: they list names only, off the
// GUI thread; a FIFO is never listed as a picture file; a directory that does not answer
// leaves the window working and is skipped with a status text.
#include <QComboBox>
#include <QFocusEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <sys/stat.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "app/directory_browser.h"
#include "app/directory_reader.h"
#include "app/directory_tree_model.h"
#include "app/file_dialogs.h"
#include "app/file_list_model.h"
#include "gui_support.h"

using namespace gui_test;

namespace {

class DirectoryListsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = ShownWindow();
        Form->PageControl->setCurrentWidget(Form->DemoSheet);
    }
    void TearDown() override { Form.reset(); }

    QStringList Files() const {
        QStringList names;
        QAbstractItemModel* model = Form->DemoFile->model();
        for (int row = 0; row < model->rowCount(); ++row) names << model->index(row, 0).data().toString();
        return names;
    }
    // The subdirectories the tree shows under path (none while path is not in the tree).
    QStringList TreeChildren(const QString& path) const {
        TDirectoryTreeModel& model = Form->DemoBrowser->Model();
        const QModelIndex parent = model.IndexOf(path);
        QStringList names;
        if (!parent.isValid()) return names;
        for (int row = 0; row < model.rowCount(parent); ++row) names << model.index(row, 0, parent).data().toString();
        return names;
    }
    QString Chosen(const zarvik_test::TempDir& dir) const { return QString::fromStdString(dir.Str()); }

    std::unique_ptr<TMainForm> Form;
};

TEST_F(DirectoryListsTest, AFifoInAListedDirectoryIsNeitherListedNorWaitedOn) {
    zarvik_test::TempDir dir("zarvik-gui-fifo");
    zarvik_test::WriteText(dir / "a_HB0_0.bmp", "BM");
    ASSERT_EQ(::mkfifo((dir / "b_HB0_0.bmp").c_str(), 0600), 0);   // nobody ever writes to it
    dir.MakeDir("c_HB0_0.bmp");
    dir.MakeDir("d");
    // Every listing is recorded with the thread it ran on.
    Form->DemoBrowser->Reader().Timeout = 60000;   // however loaded the machine, nothing is given up
    auto threads = std::make_shared<std::vector<std::thread::id>>();
    auto lock = std::make_shared<std::mutex>();
    Form->DemoBrowser->Reader().List = [threads, lock](const std::string& path) {
        {
            const std::lock_guard<std::mutex> hold(*lock);
            threads->push_back(std::this_thread::get_id());
        }
        return ListDirectoryNames(path);
    };
    const QString path = Chosen(dir);
    Form->DemoBrowser->SetDirectory(path);
    ASSERT_TRUE(WaitUntil([&] { return !Files().isEmpty() && !TreeChildren(path).isEmpty(); }));
    EXPECT_EQ(Files(), QStringList{"a_HB0_0.bmp"});
    EXPECT_EQ(TreeChildren(path), (QStringList{"c_HB0_0.bmp", "d"}));
    ChooseItem(Form->DemoFilter, 1);   // "*.bmp": still only the plain file
    EXPECT_EQ(Files(), QStringList{"a_HB0_0.bmp"});
    const std::lock_guard<std::mutex> hold(*lock);
    ASSERT_FALSE(threads->empty());
    for (const std::thread::id& id : *threads) EXPECT_NE(id, std::this_thread::get_id());
}

// A stand-in for a stale network mount: its listing hangs until the test lets it go.
struct Hang {
    std::mutex Lock;
    std::condition_variable Released;
    bool Free = false;
    bool Returned = false;
    std::thread::id Thread;
};

TEST_F(DirectoryListsTest, ADirectoryThatDoesNotAnswerIsSkippedAndTheWindowWorksOn) {
    zarvik_test::TempDir dir("zarvik-gui-stale");
    zarvik_test::WriteText(dir / "a_HB0_0.bmp", "BM");
    const std::string stale = dir.Str();
    auto hang = std::make_shared<Hang>();
    TDirectoryReader& reader = Form->DemoBrowser->Reader();
    reader.Timeout = 100;
    reader.List = [hang, stale](const std::string& path) {
        if (path == stale) {
            std::unique_lock<std::mutex> lock(hang->Lock);
            hang->Thread = std::this_thread::get_id();
            // Bounded, so that a listing on the GUI thread fails the test instead of hanging it.
            hang->Released.wait_for(lock, std::chrono::seconds(10), [&] { return hang->Free; });
            hang->Returned = true;
        }
        return ListDirectoryNames(path);
    };
    const QString path = Chosen(dir);
    Form->DemoBrowser->SetDirectory(path);
    // Said in the status line (on a busy machine another slow directory may speak after it).
    const QString skipped = "\"" + path + "\" did not answer within 0.1 s: its entries are not listed";
    ASSERT_TRUE(WaitUntil([&] { return Form->StatusHistory().contains(skipped); })) << Form->StatusText().toStdString();
    // Directories that answer have all the time they need from here on.
    reader.Timeout = 60000;
    {
        const std::lock_guard<std::mutex> lock(hang->Lock);
        EXPECT_FALSE(hang->Returned);
        EXPECT_NE(hang->Thread, std::this_thread::get_id());
    }
    EXPECT_TRUE(Files().isEmpty());
    // The window goes on: a click on another tab shows that page.
    QTabBar* tabs = Form->PageControl->tabBar();
    ClickAt(tabs, tabs->tabRect(Form->PageControl->indexOf(Form->FaceSheet)).center());
    EXPECT_EQ(Form->PageControl->currentWidget(), Form->FaceSheet);

    // Its late answer is dropped; asked again once it answers, it is listed.
    {
        const std::lock_guard<std::mutex> lock(hang->Lock);
        hang->Free = true;
    }
    hang->Released.notify_all();
    ASSERT_TRUE(WaitUntil([&] {
        const std::lock_guard<std::mutex> lock(hang->Lock);
        return hang->Returned && !reader.StillListing(path);
    }));
    Pump();
    EXPECT_TRUE(Files().isEmpty());
    Form->PageControl->setCurrentWidget(Form->DemoSheet);   // showing the page lists it again
    ASSERT_TRUE(WaitUntil([&] { return !Files().isEmpty(); }));
    EXPECT_EQ(Files(), QStringList{"a_HB0_0.bmp"});
}

TEST_F(DirectoryListsTest, AFileChosenAsADirectoryIsSaidToBeNoDirectory) {
    zarvik_test::TempDir dir("zarvik-gui-notdir");
    zarvik_test::WriteText(dir / "plain", "x");
    const QString path = QString::fromStdString((dir / "plain").string());
    Form->DemoBrowser->SetDirectory(path);
    const QString said = "Cannot list \"" + path + "\": Not a directory";
    ASSERT_TRUE(WaitUntil([&] { return Form->StatusHistory().contains(said); })) << Form->StatusText().toStdString();
    EXPECT_TRUE(Files().isEmpty());
}

// The file dialogs tell a file by its name, never by its first bytes (which the platform's
// provider reads on the GUI thread, and /proc/kmsg never answers): a file without a suffix
// holding a PNG picture is a plain "File", not a "PNG image".
TEST_F(DirectoryListsTest, FileDialogsTellFilesByNameNotByContent) {
    zarvik_test::TempDir dir("zarvik-gui-sniff");
    zarvik_test::WriteText(dir / "kmsg", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'));
    const QFileInfo file(QString::fromStdString((dir / "kmsg").string()));
    std::unique_ptr<QFileDialog> unknown(Form->MakeUnknownImageDialog());
    FileDialogRequest request;
    request.Title = "Save Network";
    request.Filters = {"Zarvik networks (*.zvn)"};
    request.Save = true;
    std::unique_ptr<QFileDialog> save(MakeFileDialog(Form.get(), request));
    FileDialogRequest folder;
    folder.Title = "Folder of the pictures";
    folder.Folder = true;
    std::unique_ptr<QFileDialog> folders(MakeFileDialog(Form.get(), folder));
    EXPECT_EQ(folders->fileMode(), QFileDialog::Directory);
    for (QFileDialog* dialog : {unknown.get(), save.get(), folders.get()}) {
        ASSERT_NE(dialog->iconProvider(), nullptr);
        EXPECT_EQ(dialog->iconProvider()->type(file), "File") << dialog->windowTitle().toStdString();
        EXPECT_EQ(dialog->iconProvider()->type(QFileInfo(QString::fromStdString(dir.Str()))), "Folder");
    }
}

// The chosen directory is only ever what the user (or the program) chose: when it goes away and
// its parent is listed again, the tree's current row goes with it, and the directory beside it
// is not taken for the choice. (The tree was still listing the parent when it went: a listing
// asked for meanwhile is made after that one, and sees it gone.)
TEST_F(DirectoryListsTest, ADirectoryThatGoesAwayDoesNotHandItsChoiceToANeighbour) {
    Form->DemoBrowser->Reader().Timeout = 60000;
    zarvik_test::TempDir dir("zarvik-gui-gone");
    dir.MakeDir("a");
    dir.MakeDir("b");
    const QString parent = Chosen(dir), gone = parent + "/a";
    Form->DemoBrowser->SetDirectory(gone);
    TDirectoryTreeModel& model = Form->DemoBrowser->Model();
    ASSERT_TRUE(WaitUntil([&] { return model.PathOf(Form->DemoDirectory->currentIndex()) == gone; }));
    ASSERT_TRUE(std::filesystem::remove(dir / "a"));
    model.Refresh(model.IndexOf(parent));
    ASSERT_TRUE(WaitUntil([&] { return TreeChildren(parent) == QStringList{"b"}; }));
    EXPECT_EQ(Form->DemoBrowser->Directory(), gone);
    EXPECT_EQ(Form->DemoFileModel->Directory(), gone);
}

// The view moves its current row on its own, too: to its first row when it gets the focus with
// no row current (here: "/" listed, the way below it not yet). That is nobody's choice; a click
// is.
TEST(DirectoryBrowser, TheViewsOwnMovesOfTheCurrentRowChooseNothing) {
    QWidget window;
    auto* drives = new QComboBox(&window);
    auto* tree = new QTreeView(&window);
    tree->setGeometry(0, 30, 200, 300);
    TDirectoryBrowser browser(drives, tree);
    auto hang = std::make_shared<Hang>();
    browser.Reader().Timeout = 60000;
    browser.Reader().List = [hang](const std::string& path) {
        if (path != "/") {
            std::unique_lock<std::mutex> lock(hang->Lock);
            hang->Released.wait_for(lock, std::chrono::seconds(10), [&] { return hang->Free; });
        }
        return ListDirectoryNames(path);
    };
    window.show();
    const QString chosen = "/tmp/zarvik-chosen";
    browser.SetDirectory(chosen);
    ASSERT_TRUE(WaitUntil([&] { return browser.Model().rowCount() > 1; }));
    ASSERT_FALSE(tree->currentIndex().isValid());
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(tree, &focus);
    EXPECT_TRUE(tree->currentIndex().isValid());
    EXPECT_EQ(browser.Directory(), chosen);
    const QModelIndex second = browser.Model().index(1, 0);
    ClickAt(tree->viewport(), tree->visualRect(second).center());
    EXPECT_EQ(browser.Directory(), "/" + second.data().toString());
    {
        const std::lock_guard<std::mutex> lock(hang->Lock);
        hang->Free = true;
    }
    hang->Released.notify_all();
}

}  // namespace
