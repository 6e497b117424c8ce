#include "core/storage/RowWriter.h"

#include "core/storage/ColumnRules.h"
#include "core/storage/Database.h"
#include "core/storage/PhotoStaging.h"
#include "core/storage/RecordCursor.h"

#include <algorithm>

namespace mb {

void RowWriter::clear()
{
    m_values.clear();
    m_blobs.clear();
    m_preview.reset();
}

bool RowWriter::hasChanges() const
{
    if (!m_values.isEmpty())
        return true;
    return std::any_of(m_blobs.cbegin(), m_blobs.cend(),
                       [](const BlobChange& b) { return b.state != BlobState::Unchanged; });
}

const QVariant* RowWriter::pendingValue(int column) const
{
    const auto it = m_values.constFind(column);
    return it == m_values.constEnd() ? nullptr : &it.value();
}

void RowWriter::setValue(int column, const QVariant& value)
{
    m_values.insert(column, value);
}

void RowWriter::setBlobNull(int column)
{
    m_blobs[column] = {BlobState::Null, 0};
    m_preview.reset();
}

void RowWriter::addStagedBytes(int column, qint64 bytes)
{
    BlobChange& change = m_blobs[column];
    change.state = BlobState::Staged;
    change.size += bytes;
}

Status RowWriter::validate(const TableDef& table) const
{
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
        if (Status s = checkValue(table.columns[it.key()], it.value()); !s)
            return s;
    }
    return Status::ok();
}

Result<qint64> RowWriter::store(Database& db, const TableDef& table, bool adding, qint64 rowId,
                                const PhotoStaging& staging) const
{
    QStringList names;
    QList<QVariant> values;
    for (auto it = m_values.constBegin(); it != m_values.constEnd(); ++it) {
        const ColumnDef& column = table.columns[it.key()];
        names << quoteIdentifier(column.name);
        values << storedValue(column, it.value());
    }
    QList<int> blobColumns;
    for (auto it = m_blobs.constBegin(); it != m_blobs.constEnd(); ++it) {
        if (it->state == BlobState::Unchanged)
            continue;
        blobColumns << it.key();
        names << quoteIdentifier(table.columns[it.key()].name);
    }

    QString sql;
    if (adding) {
        const QStringList placeholders(names.size(), QStringLiteral("?"));
        sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdentifier(table.name))
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(quoteIdentifier(table.name), names.join(QStringLiteral(", ")),
                                         placeholders.join(QStringLiteral(", ")));
    } else if (!names.isEmpty()) {
        if (rowId < 0)
            return Status::error(RecordCursor::noCurrentRowMessage());
        QStringList assignments;
        for (const QString& name : std::as_const(names))
            assignments << name + QStringLiteral(" = ?");
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                  .arg(quoteIdentifier(table.name), assignments.join(QStringLiteral(", ")));
    }

    // A refused row leaves the pending values and the staged photo as they are, for the next attempt.
    const Status saved = db.inWriteTransaction([&]() -> Status {
        if (!sql.isEmpty()) {
            Result<Statement> stmt = db.prepare(sql);
            if (!stmt)
                return stmt.status();
            if (Status s = stmt->bindAll(values); !s)
                return s;
            int index = int(values.size()) + 1;
            for (int c : std::as_const(blobColumns)) {
                const BlobChange blob = m_blobs.value(c);
                Status s = blob.state == BlobState::Staged ? stmt->bindZeroBlob(index++, blob.size)
                                                           : stmt->bind(index++, QVariant());
                if (!s)
                    return s;
            }
            if (!adding) {
                if (Status s = stmt->bind(index, rowId); !s)
                    return s;
            }
            if (Status s = stmt->run(); !s)
                return s;
            if (!adding && db.changes() == 0)
                return Status::error(RecordCursor::rowGoneMessage());
            if (adding)
                rowId = db.lastInsertRowId();
        }
        for (int c : std::as_const(blobColumns)) {
            const BlobChange blob = m_blobs.value(c);
            if (blob.state != BlobState::Staged)
                continue;
            if (Status s = staging.copyInto(db, table.name, table.columns[c].name, rowId, blob.size); !s)
                return s;
        }
        if (Status s = storePreview(db, table, rowId); !s)
            return s;
        return staging.remove(db);
    });
    if (!saved)
        return saved;
    return rowId;
}

Status RowWriter::storePreview(Database& db, const TableDef& table, qint64 rowId) const
{
    const int photo = table.indexOf(schema::kPhotoColumn);
    const BlobChange change = m_blobs.value(photo);
    if (photo < 0 || change.state == BlobState::Unchanged)
        return Status::ok();
    // A preview made from other bytes than those stored (more were appended since) would show another photo.
    const bool fits = m_preview && change.state == BlobState::Staged && m_preview->photoSize == change.size;
    return previews::replace(db, table.name, rowId, fits ? m_preview : std::nullopt);
}

Status RowWriter::deleteRow(Database& db, const TableDef& table, qint64 rowId)
{
    // The row and its photo's preview go together: a later row given the same id must not show this photo.
    return db.inWriteTransaction([&]() -> Status {
        Result<Statement> stmt =
            db.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoteIdentifier(table.name)));
        if (!stmt)
            return stmt.status();
        if (Status s = stmt->bind(1, rowId); !s)
            return s;
        if (Status s = stmt->run(); !s)
            return s;
        return previews::remove(db, table.name, rowId);
    });
}

} // namespace mb
