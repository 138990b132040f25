/*
 * Mirrors a status history in a read-only text widget. A full rebuild and a one-entry update both
 * take their text from StatusHistory::Line, so the two paths format an entry alike. The Following
 * flag ties scrolling to layout: moving the scroll bar sets or clears it, and a change of the
 * bar's range reads it.
 */
#include "view/message_log.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextCursor>

TMessageLog::TMessageLog(QWidget* parent) : QDockWidget("Messages", parent) {
    setObjectName("MessageLog");
    Lines = new QPlainTextEdit(this);
    Lines->setObjectName("MessageText");
    Lines->setReadOnly(true);
    Lines->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    Lines->setUndoRedoEnabled(false);
    setWidget(Lines);
    // A log scrolled to its bottom follows the new lines as they are laid out; one the reader
    // scrolled up stays where it is.
    QScrollBar* bar = Lines->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { Following = value == bar->maximum(); });
    // A growing range leaves the value where it was, so Following still tells whether the reader
    // was at the old bottom.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (Following) bar->setValue(maximum);
    });
}

void TMessageLog::ShowAll(const StatusHistory& history) {
    QStringList lines;
    for (const StatusEntry& entry : history.Entries()) lines << QString::fromStdString(StatusHistory::Line(entry));
    Lines->setMaximumBlockCount(static_cast<int>(history.Capacity()));
    Lines->setPlainText(lines.join('\n'));
    ScrollToNewest();
}

void TMessageLog::ShowAdded(const StatusHistory& history, StatusHistory::Added how) {
    if (history.Entries().empty()) return;
    const QString line = QString::fromStdString(StatusHistory::Line(history.Entries().back()));
    if (how == StatusHistory::Added::ReplacedLast && Lines->document()->blockCount() > 0 && !Lines->document()->isEmpty()) {
        // The cursor starts at the block's beginning and keeps its anchor there, so insertText
        // replaces the whole last line instead of adding one.
        QTextCursor cursor(Lines->document()->lastBlock());
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(line);
    } else {
        // The maximum block count drops the oldest line beyond the capacity.
        Lines->appendPlainText(line);
    }
}

void TMessageLog::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    ScrollToNewest();
}

void TMessageLog::ScrollToNewest() {
    // Set before the move, so that a range change arriving later, once layout has run, also goes
    // to the bottom.
    Following = true;
    QScrollBar* bar = Lines->verticalScrollBar();
    bar->setValue(bar->maximum());
}
