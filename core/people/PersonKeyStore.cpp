#include "core/people/PersonKeyStore.h"

#include "core/people/NameOrder.h"
#include "core/people/PinyinKeys.h"
#include "core/storage/Database.h"
#include "core/storage/Schema.h"

#include <algorithm>

namespace mb {

namespace {

QString indexName(PersonKind kind)
{
    return kind == PersonKind::Teacher ? QStringLiteral("mb_directory_teacher") : QStringLiteral("mb_directory_class");
}

const QString kCreateKeyTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS mb_person_key (kind INTEGER NOT NULL, row_id INTEGER NOT NULL, name TEXT NOT NULL, "
    "syllables TEXT NOT NULL, format INTEGER NOT NULL, sort_key BLOB NOT NULL DEFAULT x'', "
    "order_version INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (kind, row_id)) WITHOUT ROWID");
const QString kCreateOrderIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS mb_person_key_order ON mb_person_key (sort_key, name, syllables, format, order_version)");

// Makes the key table, or gives an older one its order columns, and the order index. Old rows get a version no
// NameOrder has, so they are stale.
Status ensureKeyTable(Database& db)
{
    if (Status s = db.exec(kCreateKeyTable); !s)
        return s;
    Result<bool> columns = hasOrderColumns(db);
    if (!columns)
        return columns.status();
    if (!columns.value()) {
        for (const QString& sql : {QStringLiteral("ALTER TABLE mb_person_key ADD COLUMN sort_key BLOB NOT NULL DEFAULT x''"),
                                   QStringLiteral("ALTER TABLE mb_person_key ADD COLUMN order_version INTEGER NOT NULL DEFAULT 0")}) {
            if (Status s = db.exec(sql); !s)
                return s;
        }
    }
    return db.exec(kCreateOrderIndex);
}

// Every stale record of one table, and the key rows of its kind whose record is gone.
Status collectStale(Database& db, PersonKind kind, StaleKeys& out)
{
    Result<QHash<qint64, StoredKey>> keys = readPersonKeys(db, kind, false);
    if (!keys)
        return keys.status();
    // The narrow name index covers this scan, so no record page is read.
    Result<Statement> rows = db.prepare(
        QStringLiteral("SELECT rowid, \"姓名\" FROM %1").arg(quoteIdentifier(tableOf(kind).name)));
    if (!rows)
        return rows.status();
    if (Status s = rows->forEachRow([&] {
            const qint64 rowId = rows->columnInt64(0);
            const QString name = rows->column(1).toString();
            const auto key = keys->constFind(rowId);
            if (key == keys->cend() || !isFresh(*key, name))
                out.stale << StaleKeys::Row{kind, rowId, name};
            if (key != keys->cend())
                keys->erase(key);
        });
        !s)
        return s;
    QList<qint64> orphans = keys->keys();
    std::sort(orphans.begin(), orphans.end());
    for (qint64 rowId : std::as_const(orphans))
        out.orphans << StaleKeys::Row{kind, rowId, keys->value(rowId).name};
    return Status::ok();
}

} // namespace

// Named rather than anonymous: PersonKeyWriter holds one.
namespace personkeys {

// Writes one key row in place of any old one.
//
// A delete and a plain insert rather than INSERT OR REPLACE: inside a transaction SQLite gives every REPLACE a
// statement journal, which in SQLCipher means encrypting a page per row, 25 times the cost of the two statements.
class KeyWriter {
public:
    Status prepare(Database& db)
    {
        Result<Statement> remove = db.prepare(QStringLiteral("DELETE FROM mb_person_key WHERE kind = ? AND row_id = ?"));
        if (!remove)
            return remove.status();
        Result<Statement> insert = db.prepare(
            QStringLiteral("INSERT INTO mb_person_key (kind, row_id, name, syllables, format, sort_key, order_version) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)"));
        if (!insert)
            return insert.status();
        m_remove = std::move(remove.value());
        m_insert = std::move(insert.value());
        return Status::ok();
    }

    Status write(PersonKind kind, qint64 rowId, const QString& name)
    {
        Status s = remove(kind, rowId);
        (void)m_insert.reset();
        if (s)
            s = m_insert.bind(1, int(kind));
        if (s)
            s = m_insert.bind(2, rowId);
        if (s)
            s = m_insert.bind(3, name);
        // ASCII, so its bytes are its UTF-8; they stay alive until the row is written. A name without syllables
        // has the empty text, not NULL (a null array would bind NULL).
        const QByteArray syllables = PinyinKeyMaker::shared().syllables(name);
        if (s)
            s = m_insert.bindUnowned(4, syllables.isEmpty() ? QByteArrayView("", 0) : QByteArrayView(syllables));
        if (s)
            s = m_insert.bind(5, kSyllablesFormat);
        if (s)
            s = m_insert.bind(6, sortKeyOf(name));
        if (s)
            s = m_insert.bind(7, m_order.version());
        if (s)
            s = m_insert.run();
        return s;
    }

    Status remove(PersonKind kind, qint64 rowId)
    {
        (void)m_remove.reset();
        Status s = m_remove.bind(1, int(kind));
        if (s)
            s = m_remove.bind(2, rowId);
        if (s)
            s = m_remove.run();
        return s;
    }

private:
    // Never a null array, which would bind NULL: the key of a name without one is the empty blob.
    QByteArray sortKeyOf(const QString& name) const
    {
        const QByteArray key = m_order.key(name);
        return key.isEmpty() ? QByteArray("") : key;
    }

    Statement m_remove;
    Statement m_insert;
    NameOrder m_order;
};

} // namespace personkeys

namespace {

using personkeys::KeyWriter;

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

Result<bool> hasOrderColumns(Database& db)
{
    // From the table's statement as stored: a column added later is appended to it.
    Result<Statement> stmt = db.prepare(
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'mb_person_key' AND sql LIKE '%order_version%'"));
    if (!stmt)
        return stmt.status();
    Result<bool> row = stmt->step();
    if (!row)
        return row.status();
    return row.value() && stmt->columnInt64(0) == 1;
}

const TableDef& tableOf(PersonKind kind)
{
    return kind == PersonKind::Teacher ? schema::teacher() : schema::classmates();
}

std::optional<PersonKind> personKindOf(const QString& tableName)
{
    for (PersonKind kind : kPersonKinds) {
        if (tableOf(kind).name == tableName)
            return kind;
    }
    return std::nullopt;
}

Status ensurePersonKeyStorage(Database& db)
{
    QStringList statements;
    for (PersonKind kind : kPersonKinds) {
        statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (\"姓名\", \"生日\", \"电话\", \"手机\", \"QQ\", \"性别\", \"E-Mail\")")
                          .arg(indexName(kind), quoteIdentifier(tableOf(kind).name));
    }
    return inTransaction(db, [&] {
        if (Status s = ensureKeyTable(db); !s)
            return s;
        for (const QString& sql : std::as_const(statements)) {
            if (Status s = db.exec(sql); !s)
                return s;
        }
        return Status::ok();
    });
}

Result<bool> personKeyStorageExists(Database& db)
{
    Result<Statement> stmt =
        db.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name IN (?, 'mb_person_key_order', ?, ?)"));
    if (!stmt)
        return stmt.status();
    Status s = stmt->bind(1, kPersonKeyTable);
    for (int i = 0; s && i < 2; ++i)
        s = stmt->bind(2 + i, indexName(kPersonKinds[i]));
    if (!s)
        return s;
    Result<bool> row = stmt->step();
    if (!row)
        return row.status();
    if (!row.value() || stmt->columnInt64(0) != 4)
        return false;
    (void)stmt->reset();
    return hasOrderColumns(db);
}

Result<QHash<qint64, StoredKey>> readPersonKeys(Database& db, PersonKind kind, bool withSyllables)
{
    QHash<qint64, StoredKey> out;
    Result<bool> exists = db.hasTable(kPersonKeyTable);
    if (!exists)
        return exists.status();
    if (!exists.value())
        return out;
    Result<bool> columns = hasOrderColumns(db);
    if (!columns)
        return columns.status();
    // Rows of a table older than the order columns are made again: read as of no order version.
    const QString version = columns.value() ? QStringLiteral("order_version") : QStringLiteral("0");
    Result<Statement> rows = db.prepare(
        withSyllables ? QStringLiteral("SELECT row_id, name, format, %1, syllables FROM mb_person_key WHERE kind = ?").arg(version)
                      : QStringLiteral("SELECT row_id, name, format, %1 FROM mb_person_key WHERE kind = ?").arg(version));
    if (!rows)
        return rows.status();
    if (Status s = rows->bind(1, int(kind)); !s)
        return s;
    if (Status s = rows->forEachRow([&] {
            StoredKey key{rows->column(1).toString(), {}, int(rows->columnInt64(2)), rows->columnInt64(3)};
            if (withSyllables)
                key.syllables = rows->column(4).toString().toLatin1();
            out.insert(rows->columnInt64(0), std::move(key));
        });
        !s)
        return s;
    return out;
}

bool isFresh(const StoredKey& key, const QString& recordName)
{
    // Compared exactly: the name column ignores Latin case, the keys need not.
    return key.format == kSyllablesFormat && key.orderVersion == nameOrderVersion() && key.name == recordName;
}

Result<StaleKeys> findStalePersonKeys(Database& db)
{
    StaleKeys out;
    for (PersonKind kind : kPersonKinds) {
        if (Status s = collectStale(db, kind, out); !s)
            return s;
    }
    return out;
}

Result<KeyRefresh> refreshPersonKeys(Database& db, const KeyProgress& progress)
{
    if (Status s = inTransaction(db, [&] { return ensureKeyTable(db); }); !s)
        return s;
    Result<StaleKeys> found = findStalePersonKeys(db);
    if (!found)
        return found.status();

    KeyRefresh report;
    const int total = int(found->stale.size());
    if (total > 0 && progress && !progress(0, total)) {
        report.stopped = true;
        return report;
    }
    if (Status s = ensurePersonKeyStorage(db); !s)
        return s;

    KeyWriter writer;
    if (Status s = writer.prepare(db); !s)
        return s;
    if (!found->orphans.isEmpty()) {
        Status removed = inTransaction(db, [&] {
            for (const StaleKeys::Row& orphan : std::as_const(found->orphans)) {
                if (Status s = writer.remove(orphan.kind, orphan.rowId); !s)
                    return s;
                report.removed += db.changes();
            }
            return Status::ok();
        });
        if (!removed)
            return removed;
    }

    if (total == 0)
        return report;
    // In key order, so each batch fills a few pages at the end of the table instead of touching pages all over it
    // (the names come in name order): several times faster for a large book.
    QList<StaleKeys::Row> stale = found->stale;
    std::sort(stale.begin(), stale.end(), [](const StaleKeys::Row& a, const StaleKeys::Row& b) {
        return std::pair(int(a.kind), a.rowId) < std::pair(int(b.kind), b.rowId);
    });
    for (int begin = 0; begin < total; begin += kPersonKeyBatch) {
        const int end = qMin(total, begin + kPersonKeyBatch);
        Status written = inTransaction(db, [&] {
            for (int i = begin; i < end; ++i) {
                if (Status s = writer.write(stale[i].kind, stale[i].rowId, stale[i].name); !s)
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
    Result<bool> exists = db.hasTable(kPersonKeyTable);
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
    (void)read->reset(); // done reading before writing

    // Both statements or neither, when the caller has no transaction open; a key table older than the order
    // columns gets them first.
    return inTransaction(db, [&] {
        if (Status s = ensureKeyTable(db); !s)
            return s;
        KeyWriter writer;
        if (Status s = writer.prepare(db); !s)
            return s;
        return writer.write(kind, rowId, name);
    });
}

Status removePersonKey(Database& db, PersonKind kind, qint64 rowId)
{
    Result<bool> exists = db.hasTable(kPersonKeyTable);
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

struct PersonKeyWriter::Statements {
    personkeys::KeyWriter writer;
};

PersonKeyWriter::PersonKeyWriter() = default;
PersonKeyWriter::~PersonKeyWriter() = default;

Status PersonKeyWriter::prepare(Database& db)
{
    m_statements = std::make_unique<Statements>();
    return m_statements->writer.prepare(db);
}

Status PersonKeyWriter::write(PersonKind kind, qint64 rowId, const QString& name)
{
    return m_statements->writer.write(kind, rowId, name);
}

} // namespace mb
