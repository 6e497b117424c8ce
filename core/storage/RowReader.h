#pragma once

#include "core/storage/Database.h"
#include "core/storage/Query.h"
#include "core/storage/Schema.h"
#include "core/storage/Status.h"

#include <QHash>
#include <QIODevice>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

namespace mb {

// Reads for a record set: the row ids a query selects, and the current row. Every read is one statement, so one read
// transaction: a search reads the row it lands on together with the ids; a jump (first, last, a chosen row) reads
// the row it lands on; a step reads the row together with the next rows in the direction of travel. A long-binary
// column is read as its length; its bytes only when asked for.
class RowReader {
public:
    // The statements belong to one connection: kept while the record set reopens on it, dropped when it changes.
    void useConnection(Database* db);
    // Drops the statements and every row read (the record set closes).
    void release();

    // The ids of the rows the query selects, in rowid order. For a search (a query with conditions) the first of
    // them, which becomes current, is read in the same statement.
    Result<QVector<qint64>> selectIds(const TableDef& table, const Query& query);

    bool isLoaded() const { return m_loaded; }
    // Reads the row at `pos` of `ids` unless the rows read before hold it.
    Status load(const TableDef& table, const QVector<qint64>& ids, int pos);
    // A row being added: no stored values.
    void loadBlank(int columns);
    // A column of the loaded row; a long-binary column holds its length, or null.
    const QVariant& value(int column) const { return m_row[column]; }
    // The next value asked for reads the current row again (after a move or an edit that ends).
    void forgetCurrent() { m_loaded = false; }
    // Forgets the rows read ahead as well: this record set wrote, or opens again.
    void forgetRows();

    // A long-binary column of the loaded stored row: its bytes (null when the value is null), or a device that reads
    // them piece by piece (none when the value is null).
    Result<QByteArray> readBlob(const TableDef& table, int column) const;
    Result<std::unique_ptr<QIODevice>> openBlob(const TableDef& table, int column) const;

private:
    // Drops the kept statements when they were made for another table.
    void useTable(const TableDef& table);
    // Reads the rows at places first..last of `ids` in one statement: one row by its id, consecutive ids by their
    // range (in the direction of travel, until enough bytes are read), others by a list of ids.
    Status readRows(const TableDef& table, const QVector<qint64>& ids, int first, int last, bool backwards);
    // The row's values from a statement whose columns are the rowid and then the table's columns.
    static QVector<QVariant> rowValues(const TableDef& table, const Statement& stmt);

    Database* m_db = nullptr;

    // The loaded row; -1 for a row being added.
    bool m_loaded = false;
    QVector<QVariant> m_row;
    qint64 m_rowId = -1;
    // Rows read ahead in the direction of travel, in the order read: every read opens a read transaction of its
    // own, which costs far more than reading a few more rows in it. A jump keeps only the row it read.
    struct WindowRow {
        qint64 id;
        QVector<QVariant> values;
    };
    std::vector<WindowRow> m_window;
    // Where the last row was found in the window: a step finds the next one beside it.
    qsizetype m_windowAt = -1;
    const WindowRow* findInWindow(qint64 id);
    int m_lastLoadedPos = -1;
    // How many rows the next read ahead of a walk takes, and the walk's direction.
    int m_walkRows = 0;
    bool m_walkBackwards = false;

    // Reading rows happens thousands of times, and a search reopens the record set each time: statements are
    // prepared once and kept.
    Statement m_rowStatement;   // one row
    Statement m_rangeStatement; // rows read ahead whose ids are consecutive, forwards
    Statement m_rangeBackStatement; // and backwards
    Statement m_batchStatement; // rows read ahead by a list of ids
    const TableDef* m_rowStatementTable = nullptr;
    Statement m_idsStatement;
    const TableDef* m_idsTable = nullptr;
    QStringList m_idsColumns;
};

} // namespace mb
