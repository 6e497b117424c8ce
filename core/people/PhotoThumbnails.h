#pragma once

#include "core/people/PersonKeyStore.h"
#include "core/storage/BookSession.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QThread>

namespace mb {

// Small pictures of people's photos for a list, made off the window's thread: a list asks for the rows it draws,
// gets nothing at first, and hears thumbnailReady when the picture is there. Photos are read from the book through
// a connection of the worker's own, so a large photo never holds up typing or scrolling.
class PhotoThumbnails : public QObject {
    Q_OBJECT
public:
    // `openBook` is called on the worker's thread.
    PhotoThumbnails(ConnectionOpener openBook, QSize size, QObject* parent = nullptr);
    ~PhotoThumbnails() override;

    // The picture when it is made, else a null image (and it is asked for once). A person without a photo, or
    // whose photo cannot be shown, keeps a null image.
    QImage thumbnail(PersonKind kind, qint64 rowId);
    // Forgets what was made: the photos may have changed.
    void clear();

signals:
    void thumbnailReady(mb::PersonKind kind, qint64 rowId);
    // To the worker.
    void requested(int kind, qint64 rowId);

private:
    static qint64 key(PersonKind kind, qint64 rowId) { return rowId * 2 + (kind == PersonKind::Teacher ? 0 : 1); }

    QThread m_thread;
    QCache<qint64, QImage> m_done;
    QSet<qint64> m_pending; // asked for, not made yet
};

} // namespace mb
