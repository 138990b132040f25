#pragma once
// TMessageLog: the dock "Messages", every text the status line showed with the time it was
// shown, oldest at the top and the newest at the bottom, scrolled to the newest as texts come.
// The text can be selected and copied (Ctrl+C, or the context menu's Copy and Select All).
//
// Requires: a QApplication.
// Ensures: shows exactly the lines of the history it is given (StatusHistory::Line).

#include <QDockWidget>

#include "workbench/status_history.h"

class QPlainTextEdit;

class TMessageLog : public QDockWidget {
    Q_OBJECT
public:
    explicit TMessageLog(QWidget* parent);

    // Shows every entry of history again.
    void ShowAll(const StatusHistory& history);
    // Shows the change Add made: the last entry of history appended or in place of the last
    // line. Trims the top beyond history's capacity.
    void ShowAdded(const StatusHistory& history, StatusHistory::Added how);

    QPlainTextEdit* Text() const { return Lines; }

private:
    void ScrollToNewest();
    QPlainTextEdit* Lines;
};
