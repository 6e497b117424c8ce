#pragma once

#include "core/storage/Status.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace mb {

class Database;
struct TableDef;

// The two tables of people; the number is what the key table stores.
enum class PersonKind { Teacher = 0, Classmate = 1 };
inline constexpr PersonKind kPersonKinds[] = {PersonKind::Teacher, PersonKind::Classmate};

const TableDef& tableOf(PersonKind kind);
// The kind whose table has this name ("teacher", "class"), for the save path that knows only the table.
std::optional<PersonKind> personKindOf(const QString& tableName);

// Search keys are kept in the book, in a table of their own, because reading 100,000 names through ICU takes
// seconds while reading the stored keys takes a fraction of one:
//
//   mb_person_key(kind INTEGER, row_id INTEGER, name TEXT, syllables TEXT, format INTEGER,
//                 sort_key BLOB, order_version INTEGER, PRIMARY KEY (kind, row_id)) WITHOUT ROWID
//   mb_person_key_order ON mb_person_key (sort_key, name, syllables, format, order_version)
//
// `name` is the name the keys were made from, `format` the key maker's kSyllablesFormat, `sort_key` the name's
// NameOrder key and `order_version` the NameOrder version it was made under: a key row whose name, format or order
// version differs from today's, and a record without a key row, are stale. A key row without its record is an
// orphan. The order index holds every column of a row, so the directory reads the people in pinyin order, already
// sorted, without ICU; a book whose key table is older than those two columns gets them (every row then stale). The directory also reads each person's birthday and numbers through a covering index per table
// (mb_directory_teacher, mb_directory_class on 姓名, 生日, 电话, 手机, QQ, 性别, E-Mail), so that it never reads a page of photos;
// SQLite keeps those up to date by itself.
inline const QString kPersonKeyTable = QStringLiteral("mb_person_key");

// Makes the key table and the directory's indexes where they are missing. Making the indexes reads every record
// once (seconds for 100,000 records with photos); later calls cost next to nothing.
Status ensurePersonKeyStorage(Database& db);

// Whether the key table (with its order columns and index) and both directory indexes are there.
Result<bool> personKeyStorageExists(Database& db);
// Whether the key table has the order columns (one made by an older program has not).
Result<bool> hasOrderColumns(Database& db);

// A key row as stored.
struct StoredKey {
    QString name;
    QByteArray syllables;
    int format = 0;
    qint64 orderVersion = 0;
};

// The key rows of one kind by record rowid, read in one pass in key order. Looking each one up beside its record
// instead (a join) makes SQLite's small page cache decrypt the same pages again and again: twice the time for
// 100,000 people. Empty when the key table has not been made.
Result<QHash<qint64, StoredKey>> readPersonKeys(Database& db, PersonKind kind, bool withSyllables = true);

// Whether the stored key row still fits the record's name, today's key maker and today's name order.
bool isFresh(const StoredKey& key, const QString& recordName);

struct StaleKeys {
    struct Row {
        PersonKind kind;
        qint64 rowId;
        QString name; // the record's name now; for an orphan, the name in its key row

        bool operator==(const Row&) const = default;
    };
    QList<Row> stale;   // missing or out of date, to be made
    QList<Row> orphans; // key rows whose record is gone
};

// What refreshPersonKeys would do, without writing. Reads the names through the tables' name indexes.
Result<StaleKeys> findStalePersonKeys(Database& db);

// Key rows written per transaction by refreshPersonKeys: about a tenth of a second of work, so progress moves
// smoothly and other windows wait little, while the commits (each a disk flush) stay few.
inline constexpr int kPersonKeyBatch = 2000;

// Called before the first and after each batch of keys is written: `done` of `total` rows; return false to stop
// there. What was written stays; the rest is found stale and made the next time. Not called when nothing is stale.
using KeyProgress = std::function<bool(int done, int total)>;

struct KeyRefresh {
    int made = 0;
    int removed = 0;
    bool stopped = false;
};

// Makes the key table if missing, finds what is stale, then makes the directory's indexes if missing (in an older
// book, after the first progress call: it takes seconds for a large book and cannot report progress itself),
// removes orphans and makes every stale key row, in batches of kPersonKeyBatch rows each in its own transaction, so
// other windows on the book are never held up for long. Inside a transaction the caller opened, writes into it.
Result<KeyRefresh> refreshPersonKeys(Database& db, const KeyProgress& progress = {});

// For the save path: makes the key row of one record from its stored name, or removes the key row when the record
// is gone. Does nothing in a book whose key table has not been made yet (the first refresh makes every row).
Status updatePersonKey(Database& db, PersonKind kind, qint64 rowId);
// Writes the key rows of records one after another with its statements made once: for an import, which knows each
// new record's name as it stores it and so need not look for stale keys among a large book's.
class PersonKeyWriter {
public:
    PersonKeyWriter();
    ~PersonKeyWriter();
    Status prepare(Database& db);
    // Replaces any key row of the record.
    Status write(PersonKind kind, qint64 rowId, const QString& name);

private:
    struct Statements;
    std::unique_ptr<Statements> m_statements;
};

// For the delete path.
Status removePersonKey(Database& db, PersonKind kind, qint64 rowId);

} // namespace mb
