#pragma once

#include "core/exchange/Csv.h"
#include "core/people/PersonKeyStore.h"
#include "core/storage/Status.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace mb {

class Database;

// The columns a roster can fill: every column of the kind's table but the photo, in table order.
QStringList rosterColumns(PersonKind kind);

// For each column of the file, the table column it fills (empty: left out), guessed from its header: the
// column's own name, or a common other name (名字, 出生日期, 移动电话, Email, 地址, 邮箱, ...). A table column is
// given to the first header that names it only.
QStringList guessRosterMapping(const QStringList& header, PersonKind kind);

// Whether the first record names at least one column: a roster without a header starts with a person.
bool looksLikeHeader(const QStringList& firstRow, PersonKind kind);

// One record of the file as it would be stored.
struct RosterRow {
    int line = 0;              // where it starts in the file
    QList<QVariant> values;    // per mapped column (RosterPlan::columns); null for an empty field
    QString name;              // the 姓名 as stored
    Status error;              // why it cannot be stored; ok when it can
    bool duplicate = false;    // the name is already in the book, or earlier in the file
};

struct RosterPlan {
    PersonKind kind = PersonKind::Classmate;
    QStringList columns; // the table columns filled, in the order of RosterRow::values
    QList<RosterRow> rows;

    int errorCount() const;
    int duplicateCount() const; // rows without error whose name is taken
};

// Checks every record against the rules a save applies (the record set's sizes and dates), after turning the
// dates spreadsheet programs write (1990/3/7, 1990.3.7, 1990年3月7日) into 1990-3-7. A record with more
// fields than the header (other than empty ones) or fewer is an error, and so is one without a name.
// `mapping` has one entry per field of the file (see guessRosterMapping).
Result<RosterPlan> planRoster(Database& db, PersonKind kind, const CsvTable& table, const QStringList& mapping,
                              bool firstRowIsHeader);

enum class DuplicateNames { Skip, Import };

struct RosterImported {
    int imported = 0;
    int skippedErrors = 0;
    int skippedDuplicates = 0;
    QList<qint64> rowIds;
};

// Stores every record without error (and those whose name is taken, unless told to skip them) in one
// transaction: all of them or none. Keeps the book's search keys current when it has them.
Result<RosterImported> importRoster(Database& db, const RosterPlan& plan, DuplicateNames duplicates);

// Photos from a folder, by file name: 张三.jpg goes to the one person named 张三.
struct PhotoMatch {
    QString file; // full path
    QString name;
    qint64 rowId = 0;
    bool replaces = false; // the person has a photo already
};

struct PhotoMatchPlan {
    QList<PhotoMatch> matched;
    QStringList noSuchPerson; // file names whose name is nobody's
    QStringList sharedName;   // file names whose name belongs to more than one person
    QStringList notJpeg;      // files named .jpg that hold no JPEG
};

// Looks at the .jpg and .jpeg files of the folder; writes nothing.
Result<PhotoMatchPlan> planPhotoMatch(Database& db, PersonKind kind, const QString& folder);

// Stores the matched photos in one transaction (those replacing a photo only when told to); the count stored.
Result<int> applyPhotoMatch(Database& db, PersonKind kind, const PhotoMatchPlan& plan, bool replaceExisting);

} // namespace mb
