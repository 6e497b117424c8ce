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

// A value of a record that the save rules refuse (a date that is none, a text longer than its column) in a
// column other than 姓名: the person can be stored without it.
struct LeftOutValue {
    QString column;
    QString text;  // as the file has it
    Status reason; // why the rules refuse it
};

// One record of the file as it would be stored.
struct RosterRow {
    int line = 0;              // where it starts in the file
    QList<QVariant> values;    // per mapped column (RosterPlan::columns); null for an empty field
    QString name;              // the 姓名 as stored
    Status error;              // why it cannot be stored as it is; ok when it can
    // When the only faults are values outside 姓名: each of them, in column order (the first is `error`);
    // `values` holds null in their place and passes the save rules. Empty for any other error, which is then
    // the fault that keeps the row out even without its refused values.
    QList<LeftOutValue> leftOut;
    bool duplicate = false;    // the name is already in the book, or earlier in the file

    bool importableWithoutValues() const { return !error && !leftOut.isEmpty(); }
};

struct RosterPlan {
    PersonKind kind = PersonKind::Classmate;
    QStringList columns; // the table columns filled, in the order of RosterRow::values
    QList<RosterRow> rows;

    int errorCount() const;
    int duplicateCount() const; // rows without error whose name is taken
    int importableWithoutValuesCount() const; // rows in error that can be stored without some of their values
};

// Checks every record against the rules a save applies (the record set's sizes and dates), after turning the
// dates spreadsheet programs write (1990/3/7, 1990.3.7, 1990年3月7日) into 1990-3-7. A record with more
// fields than the header (other than empty ones) or fewer is an error, and so is one without a name. A record
// refused only for values outside 姓名 is checked again without them, one at a time, and when it then passes it
// says which values it can be stored without (RosterRow::leftOut); it takes its name like a sound record.
// `mapping` has one entry per field of the file (see guessRosterMapping).
Result<RosterPlan> planRoster(Database& db, PersonKind kind, const CsvTable& table, const QStringList& mapping,
                              bool firstRowIsHeader);

enum class DuplicateNames { Skip, Import };
// What becomes of the records in error that can be stored without some of their values.
enum class RowsInError { Skip, ImportWithoutBadValues };

struct RosterImported {
    // A value not stored with the person it belongs to.
    struct LeftOut {
        int line = 0;
        QString name;
        QString column;
        QString text;
    };

    int imported = 0;
    int importedWithoutValues = 0; // of `imported`: stored without some values
    int skippedErrors = 0;
    int skippedDuplicates = 0;
    QList<qint64> rowIds;
    QList<LeftOut> leftOut; // in the order of the file
    int leftOutUnlisted = 0; // values left out beyond those in `leftOut` (an import told to list only some)
};

// Stores every record without error (and those whose name is taken, unless told to skip them) in one
// transaction: all of them or none. Records in error that can be stored without some values are stored so when
// told to, and skipped otherwise. Keeps the book's search keys current when it has them.
Result<RosterImported> importRoster(Database& db, const RosterPlan& plan, DuplicateNames duplicates,
                                    RowsInError rowsInError = RowsInError::Skip);

// A roster file checked record by record as planRoster checks a table, without holding the file or a row per record:
// the counts, and the rows the import dialog lists. What the import needs to read the file again.
struct RosterCheck {
    PersonKind kind = PersonKind::Classmate;
    QStringList columns; // as RosterPlan::columns
    QString path;
    QString encoding;
    QStringList mapping;
    bool firstRowIsHeader = true;
    QByteArray digest; // of the file as checked (CsvReader::digest)

    int rows = 0;
    int errors = 0;                  // as RosterPlan::errorCount
    int duplicates = 0;              // as RosterPlan::duplicateCount
    int importableWithoutValues = 0; // as RosterPlan::importableWithoutValuesCount
    // The rows in error and the sound rows whose name is taken, in the order of the file, at most as many as asked
    // for, without their values; `unlisted` counts the others.
    QList<RosterRow> listed;
    int unlisted = 0;
};

// Reads the file (in `encoding`, see scanCsvFile) record by record and checks each one as planRoster does. The names
// seen are kept compactly for telling duplicates, so a file of a million records is checked in bounded memory.
Result<RosterCheck> checkRosterFile(Database& db, PersonKind kind, const QString& path, const QString& encoding,
                                    const QStringList& mapping, bool firstRowIsHeader, int listLimit);

// Reads the checked file again and stores its records as importRoster stores a plan's rows, checking each one again
// against the book as it is now, in one transaction, writing each new person's search keys as it goes when the book
// has them. A file that is no longer the one checked is refused (RosterFileChanged) and nothing is stored. Lists at
// most `leftOutLimit` values left out and counts the rest (RosterImported::leftOutUnlisted).
Result<RosterImported> importRosterFile(Database& db, const RosterCheck& check, DuplicateNames duplicates,
                                        RowsInError rowsInError, int leftOutLimit);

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

// Writes the file's bytes as the photo of the row `rowId` of `table`, in pieces through the blob interface, and drops
// the row's preview (the views make one of the new photo when they first show it). Runs inside the caller's write
// transaction.
Status storePhotoFile(Database& db, const QString& table, qint64 rowId, const QString& path);

// Stores the matched photos in one transaction (those replacing a photo only when told to); the count stored.
Result<int> applyPhotoMatch(Database& db, PersonKind kind, const PhotoMatchPlan& plan, bool replaceExisting);

} // namespace mb
