/*
 * Gives the book its side of pages: a lasting book id, the invitation and provenance tables, JSON
 * storage of field values, reading a classmate with a hash of their photo, and issuing
 * invitations. `invite` writes every page file first, each under a key derived from a fresh code
 * and salt. Only then does it record all invitations in one write transaction. If any step fails,
 * the files it already wrote are removed, so a failure leaves neither stray pages nor
 * half-recorded invitations.
 */
#include "core/pages/PageBook.h"

#include "core/storage/BookSession.h"
#include "core/storage/ColumnRules.h"
#include "core/storage/Database.h"
#include "core/storage/Schema.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace mb::pages {

namespace {

using Code = Status::Code;

// The name column is read and checked apart from `fillableColumns()`; `readPerson` always selects
// it first, at column 0.
const QString kName = QStringLiteral("姓名");

// UTC time in ISO 8601, stored as text; `invite` stamps every invitation of one call with the same
// value.
QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

} // namespace

// Field values become one compact JSON object of strings, the form kept in the invitation table's
// value columns.
QString valuesToJson(const QHash<QString, QString>& values)
{
    QJsonObject o;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        o.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON object yields an empty map, and a member that is not a string reads as
// an empty value.
QHash<QString, QString> valuesFromJson(const QString& json)
{
    QHash<QString, QString> values;
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        values.insert(it.key(), it.value().toString());
    return values;
}

// `IF NOT EXISTS` makes this safe to run on every write; it stops at the first statement that
// fails and returns that status.
Status ensurePageTables(Database& db)
{
    for (const QString& sql :
         {QStringLiteral("CREATE TABLE IF NOT EXISTS mb_page_book (id BLOB NOT NULL)"),
          QStringLiteral("CREATE TABLE IF NOT EXISTS mb_page_invitation (id BLOB PRIMARY KEY, code TEXT NOT NULL, "
                         "salt BLOB NOT NULL, iterations INTEGER NOT NULL, page_key BLOB NOT NULL, row_id INTEGER, "
                         "name TEXT NOT NULL, invited_values TEXT NOT NULL, invited_photo BLOB, base_page TEXT NOT NULL, "
                         "base_book TEXT NOT NULL, issued TEXT NOT NULL, gathered TEXT, page_hash BLOB)"),
          QStringLiteral("CREATE TABLE IF NOT EXISTS mb_page_provenance (row_id INTEGER NOT NULL, field TEXT NOT NULL, "
                         "invitation BLOB NOT NULL, page_hash BLOB NOT NULL, at TEXT NOT NULL)")}) {
        if (Status s = db.exec(sql); !s)
            return s;
    }
    return Status::ok();
}

// A book keeps one id across sessions: the first row of the book table if there is one, otherwise
// a random id stored now. If the table exists but is empty, a new id is also made and inserted.
Result<QByteArray> bookId(Database& db)
{
    Result<bool> has = db.hasTable(kBookTable);
    if (!has)
        return has.status();
    if (has.value()) {
        Result<Statement> read = db.prepare(QStringLiteral("SELECT id FROM mb_page_book LIMIT 1"));
        if (!read)
            return read.status();
        Result<bool> row = read->step();
        if (!row)
            return row.status();
        if (row.value())
            return read->column(0).toByteArray();
    }
    // The new id is returned only after the tables are made and it is inserted in one committed
    // transaction; a failed write returns the error instead.
    QByteArray id = randomBytes(kIdBytes);
    const Status made = db.inWriteTransaction([&]() -> Status {
        if (Status s = ensurePageTables(db); !s)
            return s;
        Result<Statement> insert = db.prepare(QStringLiteral("INSERT INTO mb_page_book (id) VALUES (?)"));
        if (!insert)
            return insert.status();
        if (Status s = insert->bind(1, id); !s)
            return s;
        return insert->run();
    });
    if (!made)
        return made;
    return id;
}

// Replaces control characters and the characters Windows forbids with `_`, then trims dots and
// blanks at both ends. For example, `a/b.` becomes `a_b`, and `...` trims to nothing, so it
// returns `_`.
QString safeFileName(const QString& name)
{
    QString safe;
    for (QChar c : name) {
        if (c.unicode() < 32 || QStringLiteral("\\/:*?\"<>|").contains(c))
            safe += QLatin1Char('_');
        else
            safe += c;
    }
    // Leading dots hide a file; trailing dots and blanks vanish on some systems.
    while (!safe.isEmpty() && (safe.front() == u'.' || safe.front().isSpace()))
        safe.remove(0, 1);
    while (!safe.isEmpty() && (safe.back() == u'.' || safe.back().isSpace()))
        safe.chop(1);
    return safe.isEmpty() ? QStringLiteral("_") : safe;
}

// Returns an empty optional when no row has `rowId`. A NULL field reads as an empty string, and
// `photoHash` stays empty when there is no photo.
Result<std::optional<StoredPerson>> readPerson(Database& db, qint64 rowId, QByteArray* photo)
{
    QStringList columns{quoteIdentifier(kName)};
    for (const QString& c : fillableColumns())
        columns << quoteIdentifier(c);
    Result<Statement> read = db.prepare(QStringLiteral("SELECT %1, length(\"照片\") FROM class WHERE rowid = ?")
                                            .arg(columns.join(QStringLiteral(", "))));
    if (!read)
        return read.status();
    if (Status s = read->bind(1, rowId); !s)
        return s;
    Result<bool> row = read->step();
    if (!row)
        return row.status();
    if (!row.value())
        return std::optional<StoredPerson>();
    StoredPerson person;
    person.name = read->column(0).toString();
    for (qsizetype i = 0; i < fillableColumns().size(); ++i) {
        const QVariant v = read->column(int(i) + 1);
        person.values.insert(fillableColumns()[i], v.isNull() ? QString() : v.toString());
    }
    // The photo's byte length follows the name and every fillable column, so its index is the
    // column count plus one.
    const qint64 photoSize = read->columnInt64(int(fillableColumns().size()) + 1);
    (void)read->reset();
    // The photo is streamed through a blob handle in chunks of at most 256 KiB, hashed as it goes,
    // and appended to `photo` only when the caller passed one. A 600 KiB photo reads as 256, 256
    // and 88 KiB.
    if (photoSize > 0) {
        Result<BlobHandle> blob = BlobHandle::open(db, QStringLiteral("class"), schema::kPhotoColumn, rowId, false);
        if (!blob)
            return blob.status();
        Sha256 sha;
        QByteArray chunk;
        for (qint64 at = 0; at < photoSize; at += chunk.size()) {
            chunk.resize(std::min<qint64>(photoSize - at, 256 * 1024));
            if (Status s = blob->read(chunk.data(), int(chunk.size()), at); !s)
                return s;
            sha.addData(chunk);
            if (photo)
                photo->append(chunk);
        }
        // Hex SHA-256, the same form `FieldChange` uses for the photo field.
        person.photoHash = QString::fromLatin1(sha.result().toHex());
    }
    return std::optional<StoredPerson>(person);
}

// Invitations are keyed by id. A book that never issued any has no table, which gives an empty map
// rather than an error. A NULL `row_id` reads as 0, meaning the invitation is for a new classmate.
Result<QHash<QByteArray, StoredInvitation>> readInvitations(Database& db)
{
    QHash<QByteArray, StoredInvitation> all;
    Result<bool> has = db.hasTable(kInvitationTable);
    if (!has)
        return has.status();
    if (!has.value())
        return all;
    Result<Statement> read = db.prepare(
        QStringLiteral("SELECT id, page_key, row_id, name, base_page, base_book, gathered, page_hash FROM mb_page_invitation"));
    if (!read)
        return read.status();
    if (Status s = read->forEachRow([&] {
            StoredInvitation i;
            i.id = read->column(0).toByteArray();
            i.key = read->column(1).toByteArray();
            i.rowId = read->columnIsNull(2) ? 0 : read->columnInt64(2);
            i.name = read->column(3).toString();
            i.basePage = valuesFromJson(read->column(4).toString());
            i.baseBook = valuesFromJson(read->column(5).toString());
            i.gathered = read->column(6).toString();
            i.pageHash = read->column(7).toByteArray();
            all.insert(i.id, i);
        });
        !s)
        return s;
    return all;
}

// Every failure after the folder check is reported as `PagesNotWritten`, wrapping the cause.
// `undo` deletes the pages this call has written so far.
Result<QList<Invitation>> invite(BookSession& session, const QList<InviteRequest>& requests, const QString& folder,
                                 const InviteOptions& options)
{
    Database* db = session.writer();
    if (!db)
        return Status::error(Code::DatabaseClosed);
    if (!QFileInfo(folder).isDir())
        return Status::error(Code::PagesNotWritten, Status::error(Code::FolderMissing, {.path = folder}));
    // A page whose rounds a reader refuses would never come back.
    const quint32 rounds = std::clamp(options.iterations, kMinIterations, kMaxIterations);
    Result<QByteArray> book = bookId(*db);
    if (!book)
        return Status::error(Code::PagesNotWritten, book.status());

    struct Issued {
        Invitation invitation;
        QByteArray salt;
        QByteArray key;
        qint64 rowId = 0;
        QHash<QString, QString> values;
        QString photoHash;
        QByteArray fileHash;
    };
    QList<Issued> issued;
    QStringList written;
    auto undo = [&](const Status& why) {
        for (const QString& file : std::as_const(written))
            QFile::remove(file);
        return Status::error(Code::PagesNotWritten, why);
    };
    const QDir dir(folder);
    for (const InviteRequest& request : requests) {
        Issued one;
        PageContent content;
        // A positive `rowId` invites an existing classmate with their current values and photo;
        // otherwise a new classmate is invited by name with every fillable field empty.
        if (request.rowId > 0) {
            Result<std::optional<StoredPerson>> person = readPerson(*db, request.rowId, &content.photo);
            if (!person)
                return undo(person.status());
            if (!person.value())
                return undo(Status::error(Code::PageInviteeMissing, {.number = request.rowId}));
            // A photo over the page limit refuses the whole call; the error carries its size, the
            // limit and the classmate's name.
            if (quint64(content.photo.size()) > kPhotoLimit)
                return undo(Status::error(Code::PageTooLarge, {.name = schema::kPhotoColumn, .path = person.value()->name,
                                                               .number = content.photo.size(), .limit = qint64(kPhotoLimit)}));
            content.name = person.value()->name;
            content.values = person.value()->values;
            one.photoHash = person.value()->photoHash;
            one.rowId = request.rowId;
        } else {
            // The trimmed name must pass the name column's own rules before any file is written.
            content.name = request.name.trimmed();
            if (content.name.isEmpty())
                return undo(Status::error(Code::EmptyName));
            if (Status s = checkValue(*schema::classmates().column(kName), content.name); !s)
                return undo(s);
            for (const QString& c : fillableColumns())
                content.values.insert(c, QString());
        }
        one.values = content.values;
        one.invitation.name = content.name;
        one.invitation.code = makeCode();
        one.invitation.id = randomBytes(kIdBytes);
        one.salt = randomBytes(kSaltBytes);
        // The key comes from the code, a fresh salt and the clamped rounds; the header carries the
        // salt and rounds but not the code.
        Result<QByteArray> key = deriveKey(one.invitation.code, one.salt, rounds);
        if (!key)
            return undo(key.status());
        one.key = key.value();

        const QString stem = safeFileName(content.name);
        QString file = dir.filePath(stem + QLatin1StringView(kPageSuffix));
        // The name is never reused. If `Ann` plus the suffix exists, it tries `Ann (2)`, then `Ann
        // (3)`, and so on.
        for (int n = 2; QFileInfo::exists(file); ++n)
            file = dir.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(QLatin1StringView(kPageSuffix)));
        one.invitation.file = file;
        PageHeader header;
        header.bookId = book.value();
        header.invitationId = one.invitation.id;
        header.salt = one.salt;
        header.iterations = rounds;
        if (Status s = writePage(file, header, one.key, content); !s)
            return undo(s);
        written << file;
        // The page as written: found unchanged in a watched folder, it does not wait to be gathered.
        Result<QByteArray> hash = pageFileHash(file);
        if (!hash)
            return undo(hash.status());
        one.fileHash = hash.value();
        issued << one;
    }

    // All invitations are recorded together, so either every page written is known to the book or
    // all of them are deleted.
    const Status recorded = db->inWriteTransaction([&]() -> Status {
        if (Status s = ensurePageTables(*db); !s)
            return s;
        Result<Statement> insert = db->prepare(QStringLiteral(
            "INSERT INTO mb_page_invitation (id, code, salt, iterations, page_key, row_id, name, invited_values, "
            "invited_photo, base_page, base_book, issued, page_hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        if (!insert)
            return insert.status();
        const QString issuedAt = now();
        for (const Issued& one : std::as_const(issued)) {
            // The agreed base adds the photo hash under the photo column. It starts out the same
            // for both sides, `base_page` and `base_book`. `invited_values` keeps only the fields,
            // and `invited_photo` holds the hash as raw bytes or NULL.
            QHash<QString, QString> base = one.values;
            base.insert(schema::kPhotoColumn, one.photoHash);
            const QString json = valuesToJson(base);
            (void)insert->reset();
            if (Status s = insert->bindAll({one.invitation.id, one.invitation.code, one.salt, qint64(rounds),
                                            one.key, one.rowId > 0 ? QVariant(one.rowId) : QVariant(),
                                            one.invitation.name, valuesToJson(one.values),
                                            one.photoHash.isEmpty() ? QVariant() : QVariant(QByteArray::fromHex(one.photoHash.toLatin1())),
                                            json, json, issuedAt, one.fileHash});
                !s)
                return s;
            if (Status s = insert->run(); !s)
                return s;
        }
        return Status::ok();
    });
    if (!recorded)
        return undo(recorded);
    // Invitations are returned in request order, each with its code and file.
    QList<Invitation> out;
    for (const Issued& one : std::as_const(issued))
        out << one.invitation;
    return out;
}

} // namespace mb::pages
