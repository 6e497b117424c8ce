#pragma once

#include "core/storage/Status.h"

#include <QVector>

namespace mb {

// Where a record set stands among its rows: the row ids it was opened on, in rowid order, and the place of the
// current one. The place runs from before the first row (bof) to after the last (eof). After a delete the cursor
// stays on the deleted row's place, which the next row has slid into, until it moves.
class RecordCursor {
public:
    // Shared by the record set's parts: any use of a row when there is none, and a row another view removed.

    // The first row becomes current.
    void reset(QVector<qint64> ids);
    void clear();

    const QVector<qint64>& ids() const { return m_ids; }
    int count() const { return int(m_ids.size()); }
    // Index of the current place; meaningful as a row only when hasRow().
    int index() const { return m_pos; }
    bool bof() const { return m_ids.isEmpty() || m_pos < 0; }
    bool eof() const { return m_ids.isEmpty() || m_pos >= m_ids.size(); }
    bool onDeletedRow() const { return m_onDeletedRow; }
    bool hasRow() const { return !m_onDeletedRow && m_pos >= 0 && m_pos < m_ids.size(); }
    // The current row's id, or -1 when there is no current row.
    qint64 currentId() const { return hasRow() ? m_ids[m_pos] : -1; }

    Status moveFirst();
    Status moveLast();
    Status moveNext();
    Status movePrevious();
    // To the row with this id; an id outside the set leaves the place as it was.
    Status moveTo(qint64 id);

    // The current row was deleted from its table.
    void removeCurrent();
    // A row was added to the table: it joins the set at its end and becomes current.
    void appendAndGo(qint64 id);

private:
    QVector<qint64> m_ids;
    int m_pos = -1;
    bool m_onDeletedRow = false;
};

} // namespace mb
