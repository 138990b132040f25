#pragma once
// TMessageLog: the dock "Messages", every text the status line showed with the time it was
// shown, oldest at the top and the newest at the bottom. It opens scrolled to the newest and
// follows new texts while it is scrolled to the bottom.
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

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ScrollToNewest();
    QPlainTextEdit* Lines;
    bool Following = true;   // scrolled to the bottom: new lines scroll into view
};
