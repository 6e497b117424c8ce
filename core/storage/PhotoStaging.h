#pragma once

#include "core/storage/Status.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace mb {

class Database;
class Statement;

// Takes one piece of a long-binary value.
using ChunkSink = std::function<Status(QByteArrayView)>;
// Hands every piece of a value to the sink, in order; a failure stops it.
using ChunkSource = std::function<Status(const ChunkSink&)>;

// A photo chosen during an edit waits here, chunk by chunk, inside the encrypted file until the edit is stored or
// dropped: memory does not grow with the photo, and nothing of it reaches the disk unencrypted. The staging table is
// shared by every connection to the book, so each edit marks its chunks with a key of its own; chunks a program
// left when it ended in the middle of an edit are swept away by a later one.
class PhotoStaging {
public:
    // Stages every piece the source hands on in one short write transaction: all of them, or none when the source
    // or a write fails. Returns the number of bytes staged.
    Result<qint64> stage(Database& db, const ChunkSource& source);
    // This edit's staged bytes, in order.
    Result<QByteArray> read(Database& db) const;
    // Copies this edit's chunks into a stored blob cell that already holds `size` zero bytes. Runs inside the
    // caller's write transaction; refuses rather than store a photo with a hole.
    Status copyInto(Database& db, const QString& table, const QString& column, qint64 rowId, qint64 size) const;
    // Removes this edit's chunks, and the staging table once nobody uses it. Runs inside the caller's write
    // transaction.
    Status remove(Database& db) const;
    // The transaction that ran remove() was committed: the next edit stages under a key of its own.
    void removed();
    // Removes this edit's chunks at once (the photo is chosen again); the edit keeps its key.
    Status clear(Database& db);
    // Drops this edit's chunks in a transaction of its own. When that fails they stay under this edit's key until
    // its next stage or store, or the sweep at the next start.
    void discard(Database* db);
    // Drops every staged chunk and the staging table: at start, when no edit of this program can be waiting.
    static void sweepAll(Database& db);

private:
    Result<Statement> selectChunks(Database& db) const;

    // This edit's key in the staging table (0: nothing staged yet) and the number of chunks it has staged.
    qint64 m_owner = 0;
    qint64 m_chunks = 0;
};

} // namespace mb
