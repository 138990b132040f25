#include "app/directory_reader.h"

#include <QFile>
#include <QMetaObject>
#include <QTimer>
#include <mutex>
#include <thread>

// What a listing thread shares with the reader: the reader while it lives, null after. A
// thread posts its answer holding the lock, and the reader clears the pointer holding it, so
// no answer is posted to a reader that is gone (answers already posted die with it).
struct TDirectoryReader::Channel {
    std::mutex Lock;
    TDirectoryReader* Reader = nullptr;
};

TDirectoryReader::TDirectoryReader(QObject* parent) : QObject(parent), Link(std::make_shared<Channel>()) {
    Link->Reader = this;
}

TDirectoryReader::~TDirectoryReader() {
    const std::lock_guard<std::mutex> lock(Link->Lock);
    Link->Reader = nullptr;
}

void TDirectoryReader::Request(const QString& path) {
    if (Waiting.contains(path)) {
        // The listing under way may have read the directory before what made this request.
        Again.insert(path);
        return;
    }
    if (Running.contains(path)) {
        // Given up on, and its thread still hangs: one hanging thread per directory is enough.
        emit NotAnswering(path);
        return;
    }
    Waiting.insert(path);
    Running.insert(path);
    const unsigned serial = ++NextSerial;
    Serials.insert(path, serial);
    std::thread([link = Link, list = List, path] {
        DirectoryListing listing = list(QFile::encodeName(path).toStdString());
        const std::lock_guard<std::mutex> lock(link->Lock);
        if (link->Reader == nullptr) return;
        TDirectoryReader* reader = link->Reader;
        QMetaObject::invokeMethod(
            reader, [reader, path, listing = std::move(listing)] { reader->Answer(path, listing); },
            Qt::QueuedConnection);
    }).detach();
    QTimer::singleShot(Timeout, this, [this, path, serial] { GiveUp(path, serial); });
}

void TDirectoryReader::Answer(const QString& path, const DirectoryListing& listing) {
    Running.remove(path);
    if (!Waiting.remove(path)) return;   // given up on: too late
    Serials.remove(path);
    emit Listed(path, listing);
    if (Again.remove(path)) Request(path);
}

void TDirectoryReader::GiveUp(const QString& path, unsigned serial) {
    // Only the timer of the request still waiting counts (an answered path may be asked for
    // again before an earlier timer fires).
    if (!Waiting.contains(path) || Serials.value(path) != serial) return;
    Waiting.remove(path);
    Serials.remove(path);
    Again.remove(path);
    emit NotAnswering(path);
}
