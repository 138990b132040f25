#pragma once
// The user guide in a window of the program's own: Help > Description shows it here when no
// browser of the system can open the page.
//
// Requires: a QApplication; path names an HTML file (its links and pictures are found
// relative to it).
// Ensures: the window is a top-level, non-modal window titled "Description"; showing another
// page replaces the one shown.

#include <QDialog>
#include <QString>

class QTextBrowser;

class TGuideWindow : public QDialog {
    Q_OBJECT
public:
    explicit TGuideWindow(QWidget* parent = nullptr);
    void ShowPage(const QString& path);
    QTextBrowser* Browser = nullptr;
};

// Opens path with the system's default browser; false when none is registered for HTML
// pages or it cannot be started.
bool OpenInSystemBrowser(const QString& path);
