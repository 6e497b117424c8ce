/*
 * Makes photo thumbnails off the owning thread. PhotoThumbnails moves a ThumbnailWorker onto its
 * own thread and sends it each request through the requested signal. The worker opens its own book
 * connection, reads the stored preview or else the photo, and emits made. Back on the owning
 * thread the picture is cached only while its request is still pending, and then thumbnailReady is
 * emitted.
 */
#include "core/people/PhotoThumbnails.h"

#include "core/photo/PhotoPreview.h"
#include "core/photo/PhotoReader.h"
#include "core/storage/Database.h"
#include "core/storage/PreviewStore.h"
#include "core/storage/Schema.h"

#include <optional>

namespace mb {

namespace {

// Lives on the worker thread: opens the book on first use and keeps the connection.
class ThumbnailWorker : public QObject {
    Q_OBJECT
public:
    ThumbnailWorker(ConnectionOpener openBook, QSize size) : m_openBook(std::move(openBook)), m_size(size)
    {
    }

    void make(int kind, qint64 rowId)
    {
        QImage picture;
        // A failed open leaves m_db empty, so each later request tries to open again; meanwhile a
        // null picture is emitted.
        if (!m_db) {
            Result<Database> db = m_openBook();
            if (db)
                m_db.emplace(std::move(db.value()));
        }
        if (m_db) {
            const QString table = tableOf(PersonKind(kind)).name;
            const QString photo = quoteIdentifier(schema::kPhotoColumn);
            Result<Statement> size = m_db->prepare(
                QStringLiteral("SELECT length(%1) FROM %2 WHERE rowid = ?").arg(photo, quoteIdentifier(table)));
            // Stays 0 when there is no row, the photo is NULL, or the query fails; then nothing is
            // read and the picture stays null.
            qint64 length = 0;
            if (size && size->bind(1, rowId)) {
                if (Result<bool> row = size->step(); row && row.value() && !size->columnIsNull(0))
                    length = size->columnInt64(0);
            }
            // Drops the length statement before the preview and photo reads run on the same
            // connection.
            size = Statement();
            // A large photo's stored preview is far quicker to read and decode than the photo, and as sharp here.
            std::optional<StoredPreview> preview;
            if (length > 0) {
                if (Result<std::optional<StoredPreview>> stored = previews::read(*m_db, table, rowId, length); stored)
                    preview = std::move(stored.value());
            }
            // Without a stored preview, or when reading it fails, the whole photo is read and
            // decoded instead.
            if (preview) {
                picture = readPreview(*preview, m_size);
            } else if (length > 0) {
                Result<Statement> q = m_db->prepare(
                    QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(photo, quoteIdentifier(table)));
                if (q && q->bind(1, rowId)) {
                    if (Result<bool> row = q->step(); row && row.value()) {
                        const QByteArray bytes = q->column(0).toByteArray();
                        if (!bytes.isEmpty())
                            picture = PhotoReader(bytes).read(m_size);
                    }
                }
            }
        }
        // Emitted even for a null picture, which the owner caches, so a person without a photo is
        // not asked for again.
        emit made(kind, rowId, picture);
    }

signals:
    void made(int kind, qint64 rowId, const QImage& picture);

private:
    ConnectionOpener m_openBook;
    QSize m_size;
    std::optional<Database> m_db;
};

} // namespace

PhotoThumbnails::PhotoThumbnails(ConnectionOpener openBook, QSize size, QObject* parent)
    : QObject(parent), m_done(2000)
{
    auto* worker = new ThumbnailWorker(std::move(openBook), size);
    worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(this, &PhotoThumbnails::requested, worker, &ThumbnailWorker::make);
    // The worker lives on another thread, so this runs queued on the owner's thread, where
    // m_pending and m_done are used.
    connect(worker, &ThumbnailWorker::made, this, [this](int kind, qint64 rowId, const QImage& picture) {
        const qint64 k = key(PersonKind(kind), rowId);
        if (!m_pending.remove(k))
            return; // cleared since it was asked for
        m_done.insert(k, new QImage(picture));
        emit thumbnailReady(PersonKind(kind), rowId);
    });
    m_thread.start(QThread::LowPriority);
}

PhotoThumbnails::~PhotoThumbnails()
{
    // Blocks until the worker finishes the request it is on; the finished signal then deletes the
    // worker.
    m_thread.quit();
    m_thread.wait();
}

QImage PhotoThumbnails::thumbnail(PersonKind kind, qint64 rowId)
{
    // Classmate row 5 gives key 11, teacher row 5 gives 10, so the two kinds never share a key.
    const qint64 k = key(kind, rowId);
    if (const QImage* done = m_done.object(k))
        return *done;
    // Not made, or made and dropped from the cache since: ask (once) for it.
    if (!m_pending.contains(k)) {
        m_pending.insert(k);
        emit requested(int(kind), rowId);
    }
    return {};
}

void PhotoThumbnails::clear()
{
    m_done.clear();
    // Replies already on their way for cleared requests are dropped, and the next thumbnail call
    // asks again.
    m_pending.clear();
}

} // namespace mb

#include "PhotoThumbnails.moc"
