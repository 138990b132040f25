#pragma once
// TDirectoryReader: lists directories for the window's directory tree and file lists on
// threads of their own, so that a directory that does not answer (a stale network mount, a
// hung FUSE file system) never holds the window. Listings come back on the GUI thread as
// signals. A listing that has not come back within Timeout is given up: NotAnswering is
// emitted once and its late answer is dropped; while that thread still hangs, asking for the
// same directory again gives NotAnswering at once instead of another hanging thread.
//
// Requires: a Qt event loop on the thread that owns the reader.
// Ensures: every Request is followed by a Listed of a listing begun after it, or by a
//          NotAnswering for its path (none after the reader is destroyed); nothing is listed
//          on the calling thread; nothing a listing thread does touches the reader after it
//          is gone.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "facedb/directory_listing.h"

class TDirectoryReader : public QObject {
    Q_OBJECT
public:
    explicit TDirectoryReader(QObject* parent = nullptr);
    ~TDirectoryReader() override;

    // Milliseconds a directory has to answer.
    int Timeout = 3000;
    // The listing each thread runs (tests give one that waits); runs off the GUI thread and
    // may outlive the reader, so it must not touch the reader or anything it owns.
    std::function<DirectoryListing(const std::string& path)> List = ListDirectoryNames;

    // Starts listing path. A path already being listed is not listed twice at once: its
    // answer comes, and then that of one more listing started after it, so that what changed
    // since the first began is seen.
    void Request(const QString& path);
    // Whether a listing of path is on its way (asked for, not yet answered or given up).
    bool Pending(const QString& path) const { return Waiting.contains(path); }
    // Whether a thread still lists path (given up on or not): asking again waits for it.
    bool StillListing(const QString& path) const { return Running.contains(path); }

signals:
    void Listed(const QString& path, const DirectoryListing& listing);
    void NotAnswering(const QString& path);

private:
    struct Channel;
    void Answer(const QString& path, const DirectoryListing& listing);
    void GiveUp(const QString& path, unsigned serial);

    std::shared_ptr<Channel> Link;
    QSet<QString> Waiting;    // asked for, neither answered nor given up
    QSet<QString> Running;    // a thread is still listing it (given up or not)
    QSet<QString> Again;      // asked for again while waiting: listed once more after the answer
    QHash<QString, unsigned> Serials;   // the request each waiting path's timer belongs to
    unsigned NextSerial = 0;
};
