#include "core/photo/PreviewMaker.h"

#include "core/photo/PhotoPreview.h"
#include "core/photo/PhotoReader.h"
#include "core/storage/BlobDevice.h"
#include "core/storage/Database.h"
#include "core/storage/PreviewStore.h"
#include "core/storage/Schema.h"

#include <optional>

namespace mb {

namespace {

// Photos up to this long are copied out of the book and decoded after the read; longer ones as they are read.
constexpr qint64 kCopiedPhotoBytes = 16 * 1024 * 1024;

// Lives on the worker thread.
class PreviewWorker : public QObject {
    Q_OBJECT
public:
    PreviewWorker(ConnectionOpener openBook, std::shared_ptr<std::atomic<quint64>> latest)
        : m_openBook(std::move(openBook)), m_latest(std::move(latest))
    {
    }

    void make(const QString& table, qint64 rowId, QSize bound, quint64 ticket, bool answer)
    {
        if (ticket < m_latest->load())
            return;
        const QImage picture = pictureOf(table, rowId, bound, answer);
        if (answer)
            emit made(ticket, table, rowId, picture);
    }

signals:
    void made(quint64 ticket, const QString& table, qint64 rowId, const QImage& picture);

private:
    bool stale(quint64 ticket) const { return ticket < m_latest->load(); }

    Database* db()
    {
        if (!m_db) {
            Result<Database> opened = m_openBook();
            if (opened)
                m_db.emplace(std::move(opened.value()));
        }
        return m_db ? &*m_db : nullptr;
    }

    // What reading a photo inside the read transaction gave.
    struct Read {
        std::optional<QImage> shown; // the picture, when no preview was to be made (or none could be)
        std::optional<MadePreview> made; // a preview made of a photo too long to copy out first
        QByteArray bytes; // else the photo, to make the preview of after the transaction
        qint64 version = 0; // the book's data_version where the photo was read
    };

    // Reads what is needed of the photo inside one read transaction and, for most photos, decodes outside it: a
    // writer on another connection then waits for the reading only. A photo over kCopiedPhotoBytes is decoded as
    // it is read instead, so that memory does not grow by a copy of it.
    QImage pictureOf(const QString& table, qint64 rowId, QSize bound, bool answer)
    {
        Database* book = db();
        if (!schema::find(table) || !book || !book->exec(QStringLiteral("BEGIN")))
            return {};
        Read read = readPhoto(*book, table, rowId, bound, answer);
        (void)book->exec(QStringLiteral("COMMIT"));
        if (read.shown)
            return *read.shown;
        if (!read.made) {
            PhotoReader reader(read.bytes);
            read.made = makePreview(reader, read.bytes.size());
        }
        if (!read.made)
            return {};
        // A preview that cannot be stored now (the book is busy or read-only) is simply made again next time.
        (void)previews::storeMadeLater(*book, table, rowId, read.made->stored, read.version, read.bytes);
        read.bytes = QByteArray();
        if (!answer)
            return {};
        const QImage& picture = read.made->picture;
        if (picture.width() > bound.width() || picture.height() > bound.height())
            return picture.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return picture;
    }

    Read readPhoto(Database& book, const QString& table, qint64 rowId, QSize bound, bool answer)
    {
        const Read nothing{QImage(), std::nullopt, {}, 0};
        Result<qint64> at = book.scalar(QStringLiteral("PRAGMA data_version"));
        Result<Statement> size = book.prepare(QStringLiteral("SELECT length(%1) FROM %2 WHERE rowid = ?")
                                                  .arg(quoteIdentifier(schema::kPhotoColumn), quoteIdentifier(table)));
        if (!at || !size || !size->bind(1, rowId))
            return nothing;
        Result<bool> row = size->step();
        if (!row || !row.value() || size->columnIsNull(0))
            return nothing;
        const qint64 photoSize = size->columnInt64(0);
        size = Statement();
        if (photoSize <= 0)
            return nothing;

        Result<std::optional<StoredPreview>> stored = previews::read(book, table, rowId, photoSize);
        if (stored && stored.value())
            return {answer ? readPreview(*stored.value(), bound) : QImage(), std::nullopt, {}, 0};

        Result<BlobHandle> blob = BlobHandle::open(book, table, schema::kPhotoColumn, rowId, false);
        if (!blob)
            return nothing;
        BlobDevice device(std::move(blob.value()));
        {
            PhotoReader header(&device);
            if (!header.canShow())
                return nothing;
            if (!needsPreview(header.naturalSize(), photoSize))
                return {answer ? header.read(bound) : QImage(), std::nullopt, {}, 0};
        }
        Read read;
        read.version = at.value();
        if (!device.seek(0))
            return nothing;
        if (photoSize > kCopiedPhotoBytes) {
            PhotoReader reader(&device);
            read.made = makePreview(reader, photoSize);
            if (!read.made)
                return nothing;
            return read;
        }
        read.bytes = device.readAll();
        if (read.bytes.size() != photoSize)
            return nothing;
        return read;
    }

    ConnectionOpener m_openBook;
    std::shared_ptr<std::atomic<quint64>> m_latest;
    std::optional<Database> m_db;
};

} // namespace

PreviewMaker::PreviewMaker(ConnectionOpener openBook, QObject* parent)
    : QObject(parent), m_latest(std::make_shared<std::atomic<quint64>>(0))
{
    auto* worker = new PreviewWorker(std::move(openBook), m_latest);
    worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(this, &PreviewMaker::requested, worker, &PreviewWorker::make);
    connect(worker, &PreviewWorker::made, this, [this](quint64 ticket, const QString& table, qint64 rowId,
                                                       const QImage& picture) {
        // A later request may have come while this one was on its way.
        if (ticket >= m_latest->load())
            emit pictureReady(ticket, table, rowId, picture);
    });
    m_thread.start();
}

PreviewMaker::~PreviewMaker()
{
    // Whatever is queued is of no use any more.
    m_latest->store(std::numeric_limits<quint64>::max());
    m_thread.quit();
    m_thread.wait();
}

void PreviewMaker::request(const QString& table, qint64 rowId, QSize bound, quint64 ticket)
{
    if (ticket > m_latest->load())
        m_latest->store(ticket);
    emit requested(table, rowId, bound, ticket, true);
}

void PreviewMaker::prepare(const QString& table, const QList<qint64>& rowIds, quint64 ticket)
{
    if (ticket > m_latest->load())
        m_latest->store(ticket);
    for (qint64 rowId : rowIds)
        emit requested(table, rowId, QSize(), ticket, false);
}

} // namespace mb

#include "PreviewMaker.moc"
