#pragma once

#include "core/storage/BookSession.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

namespace mb {

// Makes the pictures of photos that have no stored preview yet (a book from before previews, a photo put in by
// another path) off the window's thread, stores each preview it makes, and hands the picture back. It reads the
// book through a connection of its own, opened on first use.
//
// Every request carries a ticket, the asker's count of its own moves: work for an older ticket than the latest
// one is dropped unseen, so a person holding the next-record key never waits for photos already passed.
class PreviewMaker : public QObject {
    Q_OBJECT
public:
    // `openBook` is called on the worker's thread.
    PreviewMaker(ConnectionOpener openBook, QObject* parent = nullptr);
    // Waits for the photo being decoded, if any, and closes the connection.
    ~PreviewMaker() override;

    // The picture of a row's photo, no larger than bound; answered with pictureReady (a null picture when the
    // photo cannot be shown) unless a later ticket came first.
    void request(const QString& table, qint64 rowId, QSize bound, quint64 ticket);
    // Makes and stores the previews these rows' photos lack; answers nothing.
    void prepare(const QString& table, const QList<qint64>& rowIds, quint64 ticket);

signals:
    void pictureReady(quint64 ticket, const QString& table, qint64 rowId, const QImage& picture);
    // To the worker.
    void requested(const QString& table, qint64 rowId, QSize bound, quint64 ticket, bool answer);

private:
    QThread m_thread;
    std::shared_ptr<std::atomic<quint64>> m_latest;
};

} // namespace mb
