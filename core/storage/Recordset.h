#pragma once

#include "core/storage/Query.h"
#include "core/storage/Schema.h"
#include "core/storage/Status.h"

#include <QByteArrayView>
#include <QDate>
#include <QHash>
#include <QIODevice>
#include <QObject>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

namespace mb {

class Database;
class Recordset;
class Statement;

// Takes one piece of a long-binary value.
using ChunkSink = std::function<Status(QByteArrayView)>;
// Hands every piece of a value to the sink, in order; a failure stops it.
using ChunkSource = std::function<Status(const ChunkSink&)>;

// A column of the current row, named once and used for reading and writing.
class Field {
public:
    Field(Recordset* rs, int column) : m_rs(rs), m_column(column) {}
    bool isValid() const { return m_rs && m_column >= 0; }
    Result<QVariant> value() const;
    Status setValue(const QVariant& value);
    Status setNull();
    // Appends bytes to a long-binary column; the bytes wait inside the encrypted file until update().
    Status appendChunk(QByteArrayView bytes);
    // Appends every piece the source hands on: all of them, or none when the source or a write fails.
    Status appendChunks(const ChunkSource& source);
    // Forgets chunks appended since the last update and a pending null.
    void discardChunks();

private:
    Recordset* m_rs;
    int m_column;
};

// A lazy, scrollable set of rows of one table: the row ids are read on open, a row's values when it becomes
// current, a photo only when asked for. Positions: before the first row (bof), a row, after the last (eof).
class Recordset : public QObject {
    Q_OBJECT
public:
    enum class EditMode { None, Editing, Adding };

    explicit Recordset(QObject* parent = nullptr);
    ~Recordset() override;

    // Opens on the rows the query selects; the first row becomes current. Drops any pending edit.
    Status open(Database* db, const Query& query);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    const TableDef* table() const { return m_table; }
    const Query& source() const { return m_query; }

    int recordCount() const { return int(m_ids.size()); }
    // 0-based index of the current row, or -1 at either end or on a new row.
    int position() const;
    bool bof() const;
    bool eof() const;
    bool hasCurrentRow() const;
    EditMode editMode() const { return m_mode; }

    // A pending edit is saved before the move; when the save is refused, the move does not happen.
    Status moveFirst();
    Status moveLast();
    Status moveNext();
    Status movePrevious();

    Status addNew();
    // Stores the pending row. A refused row stays pending and the message names the column and the rule; either
    // way the book is left unlocked for the other views.
    Status update();
    // Drops the pending edit and shows the stored row again.
    void cancelUpdate();
    // Removes the current row from its table at once.
    Status deleteCurrent();

    Field field(const QString& column);
    int columnIndex(const QString& column) const;

    Result<QVariant> value(int column) const;
    Status setValue(int column, const QVariant& value);
    Status setNull(int column);
    Status appendChunk(int column, QByteArrayView bytes);
    Status appendChunks(int column, const ChunkSource& source);
    // Forgets appended chunks and a pending null of a long-binary column (a failed photo transfer).
    void discardChunks(int column);
    // Length of a long-binary column of the current row without reading it; 0 when null.
    qint64 blobSize(int column) const;
    // A long-binary column of the current row as a device to read from, without loading it: the stored value read
    // piece by piece, or the pending chunks. Null when the column is null. Use it before the next move or write.
    Result<std::unique_ptr<QIODevice>> openBlob(int column) const;

    // Checks the pending row against the column sizes and dates without storing anything.
    Status validate() const;

    static bool parseDate(const QString& text, QDate* date);

signals:
    // The current row or its values changed: bound controls show it again.
    void currentChanged();

private:
    enum class BlobState { Unchanged, Null, Staged };
    struct PendingBlob {
        BlobState state = BlobState::Unchanged;
        qint64 size = 0;
    };

    Status checkOpen() const;
    Status checkColumn(int column) const;
    Status saveIfPending();
    Status loadCurrent() const;
    qint64 currentId() const;
    Status inWriteTransaction(const std::function<Status()>& work);
    Status writeStagedBlob(int column, qint64 rowId, qint64 size);
    Status removeStagedChunks();
    void discardStaged();
    void resetPending();
    Result<QByteArray> readStoredBlob(int column) const;
    Result<QByteArray> readStagedBlob() const;

    Database* m_db = nullptr;
    const TableDef* m_table = nullptr;
    Query m_query;
    QVector<qint64> m_ids;
    int m_pos = -1;
    bool m_onDeletedRow = false;

    // Current row cache; blob columns hold their length only.
    mutable bool m_loaded = false;
    mutable QVector<QVariant> m_row;
    // Rows read ahead in the direction of travel, by row id: every read opens a read transaction of its own, which
    // costs far more than reading a few more rows in it. Dropped whenever this record set writes or reopens.
    mutable QHash<qint64, QVector<QVariant>> m_window;
    mutable int m_lastLoadedPos = -1;
    void dropWindow() const;
    Status readWindow() const;
    // Reading rows and staging chunks happen thousands of times, and a search reopens the record set each time:
    // statements are prepared once and kept while the record set reopens on the same connection.
    mutable std::unique_ptr<Statement> m_rowStatement;   // one row
    mutable std::unique_ptr<Statement> m_batchStatement; // a batch read ahead
    mutable const TableDef* m_rowStatementTable = nullptr;
    std::unique_ptr<Statement> m_idsStatement;
    QString m_idsSql;
    const Database* m_statementsDb = nullptr;

    EditMode m_mode = EditMode::None;
    QHash<int, QVariant> m_pending;
    QHash<int, PendingBlob> m_pendingBlobs;
    // This edit's rows in the staging table (0: none yet) and the number of chunks staged so far. The table is
    // shared by every connection to the book, so each edit marks its rows with a key of its own.
    qint64 m_stageOwner = 0;
    qint64 m_stagedChunks = 0;
};

} // namespace mb
