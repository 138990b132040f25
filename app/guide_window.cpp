/*
 * Offers two ways to show a local HTML page: the system's browser, or a window with a text browser
 * that is reused from page to page. OpenInSystemBrowser() returns false so that its caller can
 * turn to the window.
 */
#include "app/guide_window.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

TGuideWindow::TGuideWindow(QWidget* parent) : QDialog(parent) {
    setObjectName("GuideWindow");
    setWindowTitle("Description");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Browser = new QTextBrowser(this);
    Browser->setObjectName("GuideBrowser");
    Browser->setOpenExternalLinks(true);
    layout->addWidget(Browser);
    resize(640, 560);
}

void TGuideWindow::ShowPage(const QString& path) {
    Browser->setSource(QUrl::fromLocalFile(path));
    // A guide already open behind other windows is brought to the front as well.
    show();
    raise();
    activateWindow();
}

bool OpenInSystemBrowser(const QString& path) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // xdg-open starts even when no application handles HTML pages, and then fails quietly:
    // ask the desktop database first.
    const QString xdgMime = QStandardPaths::findExecutable("xdg-mime");
    if (xdgMime.isEmpty()) return false;
    QProcess query;
    query.start(xdgMime, {"query", "default", "text/html"});
    // No answer within three seconds, or a failing exit code, counts as no browser.
    if (!query.waitForFinished(3000) || query.exitCode() != 0) {
        query.kill();
        return false;
    }
    if (query.readAllStandardOutput().trimmed().isEmpty()) return false;
#endif
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
