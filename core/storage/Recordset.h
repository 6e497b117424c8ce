#pragma once

#include "core/storage/PreviewStore.h"
#include "core/storage/Query.h"
#include "core/storage/RecordCursor.h"
#include "core/storage/RowReader.h"
#include "core/storage/RowWriter.h"
#include "core/storage/Schema.h"
#include "core/storage/Status.h"

#include <QByteArrayView>
#include <QDate>
#include <QIODevice>
#include <QObject>
#include <QVariant>

#include <memory>

namespace mb {

class Database;
class Recordset;

// A column of the current row, named once and used for reading and writing.
class Field {
public:
    Field(Recordset* rs, int column) : m_rs(rs), m_column(column) {}
    bool isValid() const { return m_rs && m_column >= 0; }
    Result<QVariant> value() const;
    Status setValue(const QVariant& value);
    Status setNull();
    // Appends bytes to a long-binary column; they wait in memory until update() writes them into the row.
    Status appendChunk(QByteArrayView bytes);
    // Appends the `size` bytes the source hands on. The source runs when the row is stored, inside the save's
    // transaction, and its pieces go straight into the row: a photo file is read once and written once, and a
    // failure in the middle stores nothing. Handing on other than `size` bytes fails the save.
    Status appendChunks(qint64 size, ChunkSource source);
    // Forgets chunks appended since the last update and a pending null.
    void discardChunks();

private:
    Recordset* m_rs;
    int m_column;
};

// A lazy, scrollable set of rows of one table: the row ids are read on open, a row's values when it becomes
// current, a photo only when asked for. Positions: before the first row (bof), a row, after the last (eof).
// It puts together a cursor over the row ids, a reader of the current row and a writer of the pending row; the
// column rules (sizes, dates) are in ColumnRules.h.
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

    int recordCount() const { return m_cursor.count(); }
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
    // To the row with this id (a person chosen in the directory). The set must hold it: see contains().
    Status moveToId(qint64 id);
    bool contains(qint64 id) const { return m_cursor.ids().contains(id); }
    // The row id of the current row, or -1 when there is none (at either end, or on a new row not yet stored).
    qint64 currentRowId() const { return m_cursor.currentId(); }
    // The id of the row `offset` places from the current one in the set, or -1 when there is none there.
    qint64 neighbourId(int offset) const;
    // The connection the set reads and writes through, or null when closed.
    Database* database() const { return m_db; }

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
    Status appendChunks(int column, qint64 size, ChunkSource source);
    // Forgets appended chunks and a pending null of a long-binary column (a failed photo transfer).
    void discardChunks(int column);
    // The preview of the photo just appended, stored with it by the next update; dropped when the photo changes
    // again first. Without one, the update removes the stored preview of a changed photo.
    void setPhotoPreview(PendingPreview preview);
    // Length of a long-binary column of the current row (or of its pending value) without reading it; 0 when null.
    qint64 blobSize(int column) const;
    // A long-binary column of the current row as a device to read from, without loading it: the stored value read
    // piece by piece, or the pending value. Null when the column is null. Use it before the next move or write.
    Result<std::unique_ptr<QIODevice>> openBlob(int column) const;

    // Checks the pending row against the column sizes and dates without storing anything.
    Status validate() const;

    // The date rule of the columns (ColumnRules.h), kept here for the record set's callers.
    static bool parseDate(const QString& text, QDate* date);

signals:
    // The current row or its values changed: bound controls show it again.
    void currentChanged();

private:
    Status checkOpen() const;
    Status checkColumn(int column) const;
    // checkColumn, and a current row to read or write.
    Status checkCurrent(int column) const;
    Status move(Status (RecordCursor::*step)());
    Status saveIfPending();
    Status loadCurrent() const;
    bool isBlob(int column) const { return m_table->columns[column].type == ColumnType::LongBinary; }
    void beginEdit();
    // A long-binary column may take appended bytes: a new row, or a column nulled or appended to in this edit.
    Status checkAppend(int column);
    void resetPending();

    Database* m_db = nullptr;
    const TableDef* m_table = nullptr;
    Query m_query;
    EditMode m_mode = EditMode::None;

    RecordCursor m_cursor;
    // Reading is lazy, so the const readers of values fill it.
    mutable RowReader m_reader;
    RowWriter m_writer;
};

} // namespace mb
