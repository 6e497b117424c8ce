/*
 * Holds row ids and a place among them; moves outside the range return an error and leave the
 * place unchanged. After removeCurrent the place holds the following row, so moveNext stays there
 * while movePrevious still steps back.
 */
#include "core/storage/RecordCursor.h"

namespace mb {

void RecordCursor::reset(QVector<qint64> ids)
{
    m_ids = std::move(ids);
    // An empty set gives -1, where bof and eof both hold.
    m_pos = m_ids.isEmpty() ? -1 : 0;
    m_onDeletedRow = false;
}

void RecordCursor::clear()
{
    reset({});
}

Status RecordCursor::moveFirst()
{
    if (m_ids.isEmpty())
        return Status::error(Status::Code::NoRecords);
    m_pos = 0;
    m_onDeletedRow = false;
    return Status::ok();
}

Status RecordCursor::moveTo(qint64 id)
{
    const qsizetype index = m_ids.indexOf(id);
    if (index < 0)
        return Status::error(Status::Code::RowGone);
    m_pos = int(index);
    m_onDeletedRow = false;
    return Status::ok();
}

Status RecordCursor::moveLast()
{
    if (m_ids.isEmpty())
        return Status::error(Status::Code::NoRecords);
    m_pos = count() - 1;
    m_onDeletedRow = false;
    return Status::ok();
}

Status RecordCursor::moveNext()
{
    // Ids [5, 7, 9] at place 1, deleting 7, give [5, 9]; moveNext stays at place 1, now row 9.
    if (eof())
        return Status::error(Status::Code::PastLast);
    // After a delete the next row has slid into the deleted row's place.
    if (!m_onDeletedRow)
        ++m_pos;
    m_onDeletedRow = false;
    return Status::ok();
}

Status RecordCursor::movePrevious()
{
    if (bof())
        return Status::error(Status::Code::BeforeFirst);
    --m_pos;
    m_onDeletedRow = false;
    return Status::ok();
}

void RecordCursor::removeCurrent()
{
    // Needs a current row; deleting the last leaves the place past the end, so eof holds.
    m_ids.removeAt(m_pos);
    m_onDeletedRow = true;
}

void RecordCursor::appendAndGo(qint64 id)
{
    m_ids.push_back(id);
    m_pos = count() - 1;
    m_onDeletedRow = false;
}

} // namespace mb
