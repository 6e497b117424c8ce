#include "core/storage/PhotoStaging.h"

#include "core/storage/Database.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace mb {

namespace {

const QString kStagingTable = QStringLiteral("mb_staged_chunk");
// Staged chunks older than this were left by a program that ended in the middle of an edit.
constexpr qint64 kAbandonedAfterSeconds = 24 * 60 * 60;

} // namespace

Result<qint64> PhotoStaging::stage(Database& db, const ChunkSource& source)
{
    if (m_owner == 0)
        m_owner = qint64(QRandomGenerator::system()->generate64() >> 1) | 1;

    qint64 added = 0;
    qint64 chunks = m_chunks;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const Status staged = db.inWriteTransaction([&]() -> Status {
        if (Status s = db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (owner INTEGER NOT NULL, seq INTEGER "
                                              "NOT NULL, staged INTEGER NOT NULL, data BLOB NOT NULL, "
                                              "PRIMARY KEY (owner, seq))")
                                   .arg(kStagingTable));
            !s)
            return s;
        Result<Statement> sweep =
            db.prepare(QStringLiteral("DELETE FROM %1 WHERE owner <> ? AND staged < ?").arg(kStagingTable));
        if (!sweep)
            return sweep.status();
        if (Status s = sweep->bindAll({m_owner, now - kAbandonedAfterSeconds}); !s)
            return s;
        if (Status s = sweep->run(); !s)
            return s;
        if (chunks == 0) {
            // A photo staged before under this key and not removed then (see discard) goes now.
            Result<Statement> stale = db.prepare(QStringLiteral("DELETE FROM %1 WHERE owner = ?").arg(kStagingTable));
            if (!stale)
                return stale.status();
            if (Status s = stale->bind(1, m_owner); !s)
                return s;
            if (Status s = stale->run(); !s)
                return s;
        }
        Result<Statement> insert = db.prepare(
            QStringLiteral("INSERT INTO %1 (owner, seq, staged, data) VALUES (?, ?, ?, ?)").arg(kStagingTable));
        if (!insert)
            return insert.status();
        return source([&](QByteArrayView bytes) -> Status {
            (void)insert->reset();
            if (Status s = insert->bindAll({m_owner, chunks, now,
                                            QByteArray::fromRawData(bytes.data(), bytes.size())});
                !s)
                return s;
            if (Status s = insert->run(); !s)
                return s;
            ++chunks;
            added += bytes.size();
            return Status::ok();
        });
    });
    if (!staged)
        return staged;
    m_chunks = chunks;
    return added;
}

Result<Statement> PhotoStaging::selectChunks(Database& db) const
{
    Result<Statement> chunks =
        db.prepare(QStringLiteral("SELECT data FROM %1 WHERE owner = ? ORDER BY seq").arg(kStagingTable));
    if (!chunks)
        return chunks;
    if (Status s = chunks->bind(1, m_owner); !s)
        return s;
    return chunks;
}

Result<QByteArray> PhotoStaging::read(Database& db) const
{
    Result<Statement> chunks = selectChunks(db);
    if (!chunks)
        return chunks.status();
    QByteArray bytes;
    for (;;) {
        Result<bool> row = chunks->step();
        if (!row)
            return row.status();
        if (!row.value())
            break;
        bytes += chunks->column(0).toByteArray();
    }
    return bytes;
}

Status PhotoStaging::copyInto(Database& db, const QString& table, const QString& column, qint64 rowId,
                              qint64 size) const
{
    Result<BlobHandle> blob = BlobHandle::open(db, table, column, rowId, true);
    if (!blob)
        return blob.status();
    Result<Statement> chunks = selectChunks(db);
    if (!chunks)
        return chunks.status();
    qint64 offset = 0;
    for (;;) {
        Result<bool> row = chunks->step();
        if (!row)
            return row.status();
        if (!row.value())
            break;
        const QByteArray chunk = chunks->column(0).toByteArray();
        if (offset + chunk.size() > size)
            break;
        if (Status s = blob->write(chunk.constData(), int(chunk.size()), offset); !s)
            return s;
        offset += chunk.size();
    }
    // Staged rows can go missing (cleared as abandoned by another program): never store a photo with a hole.
    if (offset != size)
        return Status::error(QStringLiteral("选择的照片已不在暂存区中，请重新选择照片"));
    return Status::ok();
}

Status PhotoStaging::remove(Database& db) const
{
    if (m_owner == 0)
        return Status::ok();
    Result<Statement> remove = db.prepare(QStringLiteral("DELETE FROM %1 WHERE owner = ?").arg(kStagingTable));
    if (!remove) // no staging table: nothing was staged
        return Status::ok();
    if (Status s = remove->bind(1, m_owner); !s)
        return s;
    if (Status s = remove->run(); !s)
        return s;
    { // finalized before the drop, which a statement still open on the table would block
        Result<Statement> left = db.prepare(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(kStagingTable));
        if (!left)
            return left.status();
        Result<bool> any = left->step();
        if (!any)
            return any.status();
        if (any.value())
            return Status::ok(); // another edit still waits to be stored
    }
    // Emptied before it is dropped: dropping a full table with secure delete on holds every freed page in memory.
    return db.exec(QStringLiteral("DROP TABLE %1").arg(kStagingTable));
}

void PhotoStaging::removed()
{
    m_owner = 0;
    m_chunks = 0;
}

Status PhotoStaging::clear(Database& db)
{
    if (Status s = db.inWriteTransaction([&] { return remove(db); }); !s)
        return s;
    m_chunks = 0;
    return Status::ok();
}

void PhotoStaging::sweepAll(Database& db)
{
    { // finalized before the drop
        Result<Statement> exists = db.prepare(
            QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '%1'").arg(kStagingTable));
        if (!exists)
            return;
        Result<bool> found = exists->step();
        if (!found || !found.value())
            return;
    }
    // Emptied before the drop, as in remove().
    (void)db.inWriteTransaction([&]() -> Status {
        if (Status s = db.exec(QStringLiteral("DELETE FROM %1").arg(kStagingTable)); !s)
            return s;
        return db.exec(QStringLiteral("DROP TABLE %1").arg(kStagingTable));
    });
}

void PhotoStaging::discard(Database* db)
{
    if (m_owner != 0 && db && !db->inWriteTransaction([&] { return remove(*db); })) {
        // Still there (a full disk cannot even take the delete): the edit keeps its key, so that its next stage
        // or store removes them instead of leaving them to the sweep.
        m_chunks = 0;
        return;
    }
    removed();
}

} // namespace mb
