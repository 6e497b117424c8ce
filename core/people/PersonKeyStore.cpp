#include "core/people/PersonKeyStore.h"

#include "core/people/PinyinKeys.h"
#include "storage/Database.h"
#include "storage/Schema.h"

namespace mb {

namespace {

constexpr int kBatchRows = 500;
constexpr PersonKind kKinds[] = {PersonKind::Teacher, PersonKind::Classmate};

QString indexName(PersonKind kind)
{
    return kind == PersonKind::Teacher ? QStringLiteral("mb_person_teacher") : QStringLiteral("mb_person_class");
}

// Every stale record of one table, and the number of orphans of its kind.
Status collectStale(Database& db, PersonKind kind, StaleKeys& out)
{
    const QString table = quoteIdentifier(tableOf(kind).name);
    // The narrow name index covers this scan, so no record page is read.
    Result<Statement> rows = db.prepare(QStringLiteral("SELECT t.rowid, t.\"姓名\", k.name, k.format FROM %1 AS t "
                                                       "LEFT JOIN mb_person_key AS k ON k.kind = ? AND k.row_id = t.rowid")
                                            .arg(table));
    if (!rows)
        return rows.status();
    if (Status s = rows->bind(1, int(kind)); !s)
        return s;
    for (;;) {
        Result<bool> row = rows->step();
        if (!row)
            return row.status();
        if (!row.value())
            break;
        const QString name = rows->column(1).toString();
        // Compared exactly: the name column ignores Latin case, the keys need not.
        const bool fresh = !rows->columnIsNull(2) && rows->column(2).toString() == name &&
                           rows->columnInt64(3) == kSyllablesFormat;
        if (!fresh)
            out.stale << StaleKeys::Row{kind, rows->columnInt64(0), name};
    }

    Result<Statement> orphans = db.prepare(QStringLiteral("SELECT count(*) FROM mb_person_key AS k WHERE k.kind = ? "
                                                          "AND NOT EXISTS (SELECT 1 FROM %1 WHERE rowid = k.row_id)")
                                               .arg(table));
    if (!orphans)
        return orphans.status();
    if (Status s = orphans->bind(1, int(kind)); !s)
        return s;
    Result<bool> counted = orphans->step();
    if (!counted)
        return counted.status();
    out.orphans += int(orphans->columnInt64(0));
    return Status::ok();
}

Result<bool> keyTableExists(Database& db)
{
    Result<Statement> stmt =
        db.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'mb_person_key'"));
    if (!stmt)
        return stmt.status();
    return stmt->step();
}

Status writeKey(Statement& insert, PersonKind kind, qint64 rowId, const QString& name)
{
    (void)insert.reset();
    Status s = insert.bind(1, int(kind));
    if (s)
        s = insert.bind(2, rowId);
    if (s)
        s = insert.bind(3, name);
    if (s)
        s = insert.bind(4, QString::fromLatin1(PinyinKeyMaker::shared().syllables(name)));
    if (s)
        s = insert.bind(5, kSyllablesFormat);
    if (s)
        s = insert.run();
    return s;
}

Result<Statement> prepareInsert(Database& db)
{
    return db.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO mb_person_key (kind, row_id, name, syllables, format) VALUES (?, ?, ?, ?, ?)"));
}

// Runs `work` in a transaction of its own unless the caller already has one open.
template <typename Work>
Status inTransaction(Database& db, Work work)
{
    if (db.inTransaction())
        return work();
    if (Status s = db.exec(QStringLiteral("BEGIN IMMEDIATE")); !s)
        return s;
    if (Status s = work(); !s) {
        (void)db.exec(QStringLiteral("ROLLBACK"));
        return s;
    }
    return db.exec(QStringLiteral("COMMIT"));
}

} // namespace

const TableDef& tableOf(PersonKind kind)
{
    return kind == PersonKind::Teacher ? schema::teacher() : schema::classmates();
}

std::optional<PersonKind> personKindOf(const QString& tableName)
{
    for (PersonKind kind : kKinds) {
        if (tableOf(kind).name == tableName)
            return kind;
    }
    return std::nullopt;
}

Status ensurePersonKeyStorage(Database& db)
{
    QStringList statements{QStringLiteral("CREATE TABLE IF NOT EXISTS mb_person_key (kind INTEGER NOT NULL, "
                                          "row_id INTEGER NOT NULL, name TEXT NOT NULL, syllables TEXT NOT NULL, "
                                          "format INTEGER NOT NULL, PRIMARY KEY (kind, row_id)) WITHOUT ROWID")};
    for (PersonKind kind : kKinds) {
        statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (\"姓名\", \"生日\", \"电话\", \"手机\", \"QQ\")")
                          .arg(indexName(kind), quoteIdentifier(tableOf(kind).name));
    }
    return inTransaction(db, [&] {
        for (const QString& sql : std::as_const(statements)) {
            if (Status s = db.exec(sql); !s)
                return s;
        }
        return Status::ok();
    });
}

Result<StaleKeys> findStalePersonKeys(Database& db)
{
    StaleKeys out;
    for (PersonKind kind : kKinds) {
        if (Status s = collectStale(db, kind, out); !s)
            return s;
    }
    return out;
}

Result<KeyRefresh> refreshPersonKeys(Database& db, const KeyProgress& progress)
{
    if (Status s = ensurePersonKeyStorage(db); !s)
        return s;
    Result<StaleKeys> found = findStalePersonKeys(db);
    if (!found)
        return found.status();

    KeyRefresh report;
    if (found->orphans > 0) {
        Status removed = inTransaction(db, [&] {
            for (PersonKind kind : kKinds) {
                Result<Statement> stmt = db.prepare(
                    QStringLiteral("DELETE FROM mb_person_key WHERE kind = ? AND NOT EXISTS "
                                   "(SELECT 1 FROM %1 WHERE rowid = mb_person_key.row_id)")
                        .arg(quoteIdentifier(tableOf(kind).name)));
                if (!stmt)
                    return stmt.status();
                if (Status s = stmt->bind(1, int(kind)); !s)
                    return s;
                if (Status s = stmt->run(); !s)
                    return s;
                report.removed += db.changes();
            }
            return Status::ok();
        });
        if (!removed)
            return removed;
    }

    const QList<StaleKeys::Row>& stale = found->stale;
    const int total = int(stale.size());
    if (total == 0)
        return report;
    Result<Statement> insert = prepareInsert(db);
    if (!insert)
        return insert.status();
    if (progress && !progress(0, total)) {
        report.stopped = true;
        return report;
    }
    for (int begin = 0; begin < total; begin += kBatchRows) {
        const int end = qMin(total, begin + kBatchRows);
        Status written = inTransaction(db, [&] {
            for (int i = begin; i < end; ++i) {
                if (Status s = writeKey(insert.value(), stale[i].kind, stale[i].rowId, stale[i].name); !s)
                    return s;
            }
            return Status::ok();
        });
        if (!written)
            return written;
        report.made = end;
        if (progress && !progress(end, total) && end < total) {
            report.stopped = true;
            break;
        }
    }
    return report;
}

Status updatePersonKey(Database& db, PersonKind kind, qint64 rowId)
{
    Result<bool> exists = keyTableExists(db);
    if (!exists)
        return exists.status();
    if (!exists.value())
        return Status::ok();

    Result<Statement> read = db.prepare(
        QStringLiteral("SELECT \"姓名\" FROM %1 WHERE rowid = ?").arg(quoteIdentifier(tableOf(kind).name)));
    if (!read)
        return read.status();
    if (Status s = read->bind(1, rowId); !s)
        return s;
    Result<bool> found = read->step();
    if (!found)
        return found.status();
    if (!found.value())
        return removePersonKey(db, kind, rowId);
    const QString name = read->column(0).toString();

    Result<Statement> insert = prepareInsert(db);
    if (!insert)
        return insert.status();
    return writeKey(insert.value(), kind, rowId, name);
}

Status removePersonKey(Database& db, PersonKind kind, qint64 rowId)
{
    Result<bool> exists = keyTableExists(db);
    if (!exists)
        return exists.status();
    if (!exists.value())
        return Status::ok();
    Result<Statement> stmt = db.prepare(QStringLiteral("DELETE FROM mb_person_key WHERE kind = ? AND row_id = ?"));
    if (!stmt)
        return stmt.status();
    Status s = stmt->bind(1, int(kind));
    if (s)
        s = stmt->bind(2, rowId);
    return s ? stmt->run() : s;
}

} // namespace mb
