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

// Lives on the worker thread.
class PreviewWorker : public QObject {
    Q_OBJECT
public:
    PreviewWorker(QString path, QString password, std::shared_ptr<std::atomic<quint64>> latest)
        : m_path(std::move(path)), m_password(std::move(password)), m_latest(std::move(latest))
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
            Result<Database> opened = Database::open(m_path, m_password);
            if (opened)
                m_db.emplace(std::move(opened.value()));
        }
        return m_db ? &*m_db : nullptr;
    }

    // Reads what is needed of the photo inside one read transaction, decodes outside it: a writer on another
    // connection waits for the reading only, never for the decoding.
    QImage pictureOf(const QString& table, qint64 rowId, QSize bound, bool answer)
    {
        Database* book = db();
        if (!schema::find(table) || !book || !book->exec(QStringLiteral("BEGIN")))
            return {};
        QByteArray bytes;
        qint64 version = 0;
        std::optional<QImage> shown = readPhoto(*book, table, rowId, bound, answer, &bytes, &version);
        (void)book->exec(QStringLiteral("COMMIT"));
        if (shown)
            return *shown;

        std::optional<MadePreview> made;
        {
            PhotoReader reader(bytes);
            made = makePreview(reader, bytes.size());
        }
        if (!made)
            return {};
        // A preview that cannot be stored now (the book is busy or read-only) is simply made again next time.
        (void)previews::storeMadeLater(*book, table, rowId, made->stored, version, bytes);
        bytes = QByteArray();
        if (!answer)
            return {};
        const QSize size = made->picture.size();
        if (size.width() > bound.width() || size.height() > bound.height())
            return made->picture.scaled(bound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return made->picture;
    }

    // The picture when it can be had without making a preview (there is one, or the photo needs none, or there is
    // nothing to show); otherwise the photo's bytes to make one from, and the book's version they were read at.
    std::optional<QImage> readPhoto(Database& book, const QString& table, qint64 rowId, QSize bound, bool answer,
                                    QByteArray* bytes, qint64* version)
    {
        Result<qint64> at = book.scalar(QStringLiteral("PRAGMA data_version"));
        Result<Statement> size = book.prepare(QStringLiteral("SELECT length(%1) FROM %2 WHERE rowid = ?")
                                                  .arg(quoteIdentifier(schema::kPhotoColumn), quoteIdentifier(table)));
        if (!at || !size || !size->bind(1, rowId))
            return QImage();
        Result<bool> row = size->step();
        if (!row || !row.value() || size->columnIsNull(0))
            return QImage();
        const qint64 photoSize = size->columnInt64(0);
        size = Statement();
        if (photoSize <= 0)
            return QImage();
        *version = at.value();

        Result<std::optional<StoredPreview>> stored = previews::read(book, table, rowId, photoSize);
        if (stored && stored.value())
            return answer ? readPreview(*stored.value(), bound) : QImage();

        Result<BlobHandle> blob = BlobHandle::open(book, table, schema::kPhotoColumn, rowId, false);
        if (!blob)
            return QImage();
        BlobDevice device(std::move(blob.value()));
        {
            PhotoReader header(&device);
            if (!header.canShow())
                return QImage();
            if (!needsPreview(header.naturalSize(), photoSize))
                return answer ? header.read(bound) : QImage();
        }
        if (photoSize > PhotoReader::kMaxBytes || !device.seek(0))
            return QImage();
        *bytes = device.readAll();
        if (bytes->size() != photoSize)
            return QImage();
        return std::nullopt;
    }

    QString m_path;
    QString m_password;
    std::shared_ptr<std::atomic<quint64>> m_latest;
    std::optional<Database> m_db;
};

} // namespace

PreviewMaker::PreviewMaker(QString databasePath, QString password, QObject* parent)
    : QObject(parent), m_latest(std::make_shared<std::atomic<quint64>>(0))
{
    auto* worker = new PreviewWorker(std::move(databasePath), std::move(password), m_latest);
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
