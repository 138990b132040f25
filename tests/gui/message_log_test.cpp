// The dock "Messages": every status text with its time, newest at the bottom, scrolled to the
// newest, copyable, opened from View and by a click on the status line; the status line's
// tooltip stays one text long.
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>
#include <memory>

#include "gui_support.h"
#include "view/message_log.h"

using namespace gui_test;

namespace {

class MessageLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = ShownWindow();
        Log = Form->findChild<TMessageLog*>("MessageLog");
        ASSERT_NE(Log, nullptr);
    }
    void TearDown() override { Form.reset(); }

    QStringList Lines() const { return Log->Text()->toPlainText().split('\n'); }

    zarvik_test::TempDir Db{"zarvik-gui-messages"};
    std::unique_ptr<TMainForm> Form;
    TMessageLog* Log = nullptr;
};

struct OpenCase {
    const char* Name;
    void (*Open)(TMainForm&);
};
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.Name; }

const OpenCase OpenCases[] = {
    {"ViewMenu", [](TMainForm& f) { f.MenuMessages->trigger(); }},
    {"StatusLineClick", [](TMainForm& f) { ClickAt(f.StatusLine, QPoint(5, f.StatusLine->height() / 2)); }},
};

class MessageLogOpens : public MessageLogTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(MessageLogOpens, ShowsTheDock) {
    EXPECT_FALSE(Log->isVisible());
    EXPECT_EQ(Log->windowTitle(), "Messages");
    GetParam().Open(*Form);
    Pump();
    EXPECT_TRUE(Log->isVisible());
    EXPECT_TRUE(Form->MenuMessages->isChecked());
    Form->MenuMessages->trigger();   // the same item hides it again
    Pump();
    EXPECT_FALSE(Log->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Ways, MessageLogOpens, ::testing::ValuesIn(OpenCases),
                         [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.Name); });

TEST_F(MessageLogTest, ListsEveryTextWithItsTimeNewestAtTheBottom) {
    Form->MenuMessages->trigger();
    OpenSmallDatabase(*Form, Db, 3, 4);
    Form->InitNN->click();
    Form->LearnLoops->setEditText("4");
    Form->LearnAll->click();
    Form->rmseSB->click();
    const QStringList lines = Lines();
    // One line per remembered text, in order, each led by its time.
    const QStringList texts = Form->StatusHistory();
    ASSERT_EQ(lines.size(), texts.size());
    const QRegularExpression timed("^\\d\\d:\\d\\d:\\d\\d  (.*)$");
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = timed.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(m.captured(1), texts[i]);
    }
    EXPECT_TRUE(lines.front().contains("Experimental-research complex 'Zarvik'"));
    EXPECT_TRUE(lines.back().contains("  rmse(training) = ")) << lines.back().toStdString();
    EXPECT_TRUE(lines[lines.size() - 2].contains("  Done in ")) << lines[lines.size() - 2].toStdString();
    EXPECT_EQ(lines.filter("Learning all loop").size(), 1);
    EXPECT_TRUE(lines.filter("Learning all loop").front().endsWith("Learning all loop 4 ..."));
}

TEST_F(MessageLogTest, OpensAtTheNewestAndFollowsItWhileAtTheBottom) {
    for (int n = 0; n < 300; ++n) Form->SetStatus("text " + std::to_string(n));
    Form->MenuMessages->trigger();
    Pump();
    QScrollBar* bar = Log->Text()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(Lines().back().mid(10), "text 299");
    Form->SetStatus("newest");
    Pump();
    EXPECT_EQ(bar->value(), bar->maximum());
    // Scrolled up to read: a new text does not pull the reader away.
    bar->setValue(3);
    Form->SetStatus("newer still");
    Pump();
    EXPECT_EQ(bar->value(), 3);
    // The status line's tooltip is the line itself, not the history.
    EXPECT_LE(Form->StatusLine->toolTip().count('\n'), 1);
    EXPECT_TRUE(Form->StatusLine->toolTip().startsWith("newer still"));
}

TEST_F(MessageLogTest, TextCanBeCopied) {
    Form->SetStatus("a text to copy");
    Log->Text()->selectAll();
    Log->Text()->copy();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains("a text to copy")) << copied.toStdString();
    EXPECT_TRUE(copied.contains("Experimental-research complex 'Zarvik'"));
    EXPECT_TRUE(Log->Text()->isReadOnly());
}

}  // namespace

namespace {

// A picture the load left out is named in the log, never on the status line, which ends with
// the count.
TEST_F(MessageLogTest, NamesThePicturesALoadLeftOut) {
    Form->MenuMessages->trigger();
    WriteFaceDb(Db.Path(), 2, 2);
    zarvik_test::WriteFlatPgm(Db.Path() / "s2" / "yale.pgm", 168, 192, 9);
    Form->Bench().OpenFaceDatabase(0, 2, Db.Str());
    Form->RefreshWidgets();
    Pump();
    const QString named = "s2/yale.pgm is 168 x 192; kind \"orl_faces\" reads 92 x 112 (zarvik-cli import resizes pictures)";
    EXPECT_TRUE(Form->StatusHistory().contains(named));
    EXPECT_TRUE(Log->Text()->toPlainText().contains(named));
    EXPECT_EQ(Form->StatusText(), "2 faces; 1 picture of another size not loaded");
}

}  // namespace
