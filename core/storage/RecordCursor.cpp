#include "core/storage/RecordCursor.h"

namespace mb {

void RecordCursor::reset(QVector<qint64> ids)
{
    m_ids = std::move(ids);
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
        return Status::error(QStringLiteral("记录集中没有记录"));
    m_pos = 0;
    m_onDeletedRow = false;
    return Status::ok();
}

Status RecordCursor::moveTo(qint64 id)
{
    const qsizetype index = m_ids.indexOf(id);
    if (index < 0)
        return Status::error(rowGoneMessage());
    m_pos = int(index);
    m_onDeletedRow = false;
    return Status::ok();
}

Status RecordCursor::moveLast()
{
    if (m_ids.isEmpty())
        return Status::error(QStringLiteral("记录集中没有记录"));
    m_pos = count() - 1;
    m_onDeletedRow = false;
    return Status::ok();
}

Status RecordCursor::moveNext()
{
    if (eof())
        return Status::error(QStringLiteral("已经在最后一条记录之后"));
    // After a delete the next row has slid into the deleted row's place.
    if (!m_onDeletedRow)
        ++m_pos;
    m_onDeletedRow = false;
    return Status::ok();
}

Status RecordCursor::movePrevious()
{
    if (bof())
        return Status::error(QStringLiteral("已经在第一条记录之前"));
    --m_pos;
    m_onDeletedRow = false;
    return Status::ok();
}

void RecordCursor::removeCurrent()
{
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
