#pragma once

#include "storage/Status.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace mb {

class Database;
struct TableDef;

// The two tables of people; the number is what the key table stores.
enum class PersonKind { Teacher = 0, Classmate = 1 };

const TableDef& tableOf(PersonKind kind);
// The kind whose table has this name ("teacher", "class"), for the save path that knows only the table.
std::optional<PersonKind> personKindOf(const QString& tableName);

// Search keys are kept in the book, in a table of their own, because reading 100,000 names through ICU takes
// seconds while reading the stored keys takes a fraction of one:
//
//   mb_person_key(kind INTEGER, row_id INTEGER, name TEXT, syllables TEXT, format INTEGER,
//                 PRIMARY KEY (kind, row_id)) WITHOUT ROWID
//
// `name` is the name the keys were made from and `format` the key maker's kSyllablesFormat: a key row whose name
// or format differs from today's, and a record without a key row, are stale. A key row without its record is an
// orphan. The directory also reads each person's birthday and numbers through a covering index per table
// (mb_person_teacher, mb_person_class on 姓名, 生日, 电话, 手机, QQ), so that it never reads a page of photos;
// SQLite keeps those up to date by itself.
inline const QString kPersonKeyTable = QStringLiteral("mb_person_key");

// Makes the key table and the directory's indexes where they are missing. Making the indexes reads every record
// once (seconds for 100,000 records with photos); later calls cost next to nothing.
Status ensurePersonKeyStorage(Database& db);

struct StaleKeys {
    struct Row {
        PersonKind kind;
        qint64 rowId;
        QString name; // the record's name now

        bool operator==(const Row&) const = default;
    };
    QList<Row> stale; // missing or out of date, to be made
    int orphans = 0;  // key rows whose record is gone
};

// What refreshPersonKeys would do, without writing. Needs ensurePersonKeyStorage first.
Result<StaleKeys> findStalePersonKeys(Database& db);

// Called after each batch of keys is written: `done` of `total` rows; return false to stop there. What was written
// stays; the rest is found stale and made the next time.
using KeyProgress = std::function<bool(int done, int total)>;

struct KeyRefresh {
    int made = 0;
    int removed = 0;
    bool stopped = false;
};

// Makes the storage if missing, removes orphans and makes every stale key row, in batches of a few hundred rows
// each in its own transaction, so other windows on the book are never held up for long. Inside a transaction the
// caller opened, writes into it instead.
Result<KeyRefresh> refreshPersonKeys(Database& db, const KeyProgress& progress = {});

// For the save path: makes the key row of one record from its stored name, or removes the key row when the record
// is gone. Does nothing in a book whose key table has not been made yet (the first refresh makes every row).
Status updatePersonKey(Database& db, PersonKind kind, qint64 rowId);
// For the delete path.
Status removePersonKey(Database& db, PersonKind kind, qint64 rowId);

} // namespace mb
