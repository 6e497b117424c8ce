/*
 * Tells why a book file opens or not, and runs the command that checks the book. diagnoseBook
 * looks at the file itself before it calls the caller's `open`, so a missing, cut-short or
 * unencrypted file is told apart from a refused key. checkBook gets its one connection through
 * diagnoseBook and then gathers findings from SQLCipher's page check, SQLite's integrity check,
 * the shape and row count of each schema table, and the voice and video files named by the teacher
 * and classmate rows. changeBookKey only passes the call on to the session.
 */
#include "core/exchange/BookKey.h"

#include "core/media/Attachments.h"
#include "core/storage/BookSession.h"
#include "core/storage/Bootstrap.h"
#include "core/storage/Database.h"
#include "core/storage/Schema.h"

#include <QFile>
#include <QFileInfo>

namespace mb {

namespace {

// Every unencrypted SQLite database starts with these 16 header bytes, while an SQLCipher file has
// encrypted bytes there, so a match means the book is stored in the clear. The result is also
// false when the file cannot be opened for reading.
bool isPlainSqlite(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

Result<qint64> count(Database& db, const QString& table)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdentifier(table)));
}

// integrity_check's English lines by kind.
Status::Code integrityKind(const QString& line)
{
    if (line.contains(QStringLiteral("missing from index")) || line.contains(QStringLiteral("wrong # of entries")))
        return Status::Code::IndexMismatch;
    if (line.contains(QStringLiteral("never used")) || line.contains(QStringLiteral("freelist")))
        return Status::Code::UnusedPages;
    return Status::Code::DamagedPages;
}

} // namespace

// The checks run from cheapest to costliest, and only the last one calls `open`. An empty file, or
// one a page and a half long, is Damaged before any key is tried. Only a KeyRefused from `open`
// maps to BookState::KeyRefused; any other failure is Damaged, with the status from `open` carried
// inside.
BookDiagnosis diagnoseBook(const QString& bookPath, const std::function<Status()>& open)
{
    const QFileInfo info(bookPath);
    const QString name = info.fileName();
    if (!info.exists())
        return {BookState::Missing, Status::error(Status::Code::BookFileMissing, {.name = name})};
    if (info.size() < kCipherPageSize || info.size() % kCipherPageSize != 0)
        return {BookState::Damaged, Status::error(Status::Code::BookFileTruncated, {.name = name})};
    if (isPlainSqlite(bookPath))
        return {BookState::Damaged, Status::error(Status::Code::BookFileNotEncrypted, {.name = name})};
    const Status db = open();
    if (db)
        return {BookState::Opens, Status::ok()};
    if (db.code() == Status::Code::KeyRefused)
        return {BookState::KeyRefused, Status::error(Status::Code::BookKeyRefused, {.name = name})};
    return {BookState::Damaged, Status::error(Status::Code::BookFileCannotOpen, db)};
}

Status changeBookKey(BookSession& session, const QString& next)
{
    return session.changeKey(next);
}

// The connection that diagnoseBook's callback opens is kept in `opened`, so every check below runs
// on the same connection that proved the book opens.
BookCheck checkBook(const BookSession& session)
{
    BookCheck check;
    const AppPaths& paths = session.paths();
    std::optional<Database> opened;
    const BookDiagnosis opening = diagnoseBook(paths.database(), [&]() -> Status {
        Result<Database> db = session.openConnection();
        if (!db)
            return db.status();
        opened.emplace(std::move(db.value()));
        return Status::ok();
    });
    // With CannotOpen, the only finding is the diagnosis, the counts stay 0 and badCipherPages
    // stays -1.
    if (opening.state != BookState::Opens || !opened) {
        check.verdict = BookCheck::Verdict::CannotOpen;
        check.findings << opening.status;
        return check;
    }
    Database& db = *opened;
    QList<Status> findings;

    // Where SQLCipher has it, its own check of every page's code; an unknown pragma runs as nothing and has no
    // result column.
    Result<Statement> cipher = db.prepare(QStringLiteral("PRAGMA cipher_integrity_check"));
    if (cipher && cipher->columnCount() > 0) {
        int bad = 0;
        for (;;) {
            Result<bool> row = cipher->step();
            if (!row || !row.value())
                break;
            ++bad;
        }
        check.badCipherPages = bad;
        if (bad > 0)
            findings << Status::error(Status::Code::CipherPagesBad, {.number = bad});
    }
    // Otherwise the integrity check below reads every page, and SQLCipher checks each page's code as it decrypts
    // it.

    Result<Statement> integrity = db.prepare(QStringLiteral("PRAGMA integrity_check"));
    if (!integrity) {
        findings << Status::error(Status::Code::IntegrityUnchecked, integrity.status());
    } else {
        QMap<Status::Code, int> kinds;
        std::optional<Status> unreadable;
        // A failed step ends the loop and becomes a single PagesUnreadable finding, while the
        // kinds gathered before it are still reported. Kinds come out in QMap key order, that is,
        // enum order.
        for (;;) {
            Result<bool> row = integrity->step();
            if (!row) {
                unreadable = row.status();
                break;
            }
            if (!row.value())
                break;
            const QString line = integrity->column(0).toString();
            if (line != QStringLiteral("ok"))
                kinds[integrityKind(line)] += 1;
        }
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
            findings << Status::error(it.key(), {.number = it.value()});
        if (unreadable)
            findings << Status::error(Status::Code::PagesUnreadable, {.number = 1}, *unreadable);
    }

    // The counters are filled in the order that schema::allTables() yields its tables. `i` also
    // advances past a malformed table, so each later table keeps its own counter, and the
    // malformed one stays at 0.
    int* counts[] = {&check.teachers, &check.classmates, &check.corners};
    int i = 0;
    for (const TableDef* table : schema::allTables()) {
        // LIMIT 0 reads no rows, but the prepared statement still reports its column count. A
        // missing table fails to prepare, and an added or dropped column changes the count.
        Result<Statement> shape = db.prepare(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(quoteIdentifier(table->name)));
        if (!shape || shape->columnCount() != table->columns.size()) {
            findings << Status::error(Status::Code::TableMissingOrMalformed, {.name = table->name});
            ++i;
            continue;
        }
        // A failed count is taken as 0 and is not reported as a finding.
        Result<qint64> n = count(db, table->name);
        *counts[i++] = n ? int(n.value()) : 0;
    }

    // Voice and video messages whose file is gone from the media folder.
    QStringList missing;
    // The WHERE clause skips rows with an empty media column, and a query that fails to prepare
    // skips that table and kind. A file name that mediaFilePath rejects counts as missing, just
    // like an absent file. Each entry is the person's name, the column and the file, separated by
    // tabs.
    for (const TableDef* table : {&schema::teacher(), &schema::classmates()}) {
        for (MediaKind kind : {MediaKind::Voice, MediaKind::Video}) {
            const AttachmentDef& def = attachmentDef(kind);
            Result<Statement> names = db.prepare(QStringLiteral("SELECT \"姓名\", %1 FROM %2 WHERE %1 <> ''")
                                                     .arg(quoteIdentifier(def.column), quoteIdentifier(table->name)));
            if (!names)
                continue;
            const QString folder = mediaFolder(paths, kind);
            for (;;) {
                Result<bool> row = names->step();
                if (!row || !row.value())
                    break;
                const QString file = names->column(1).toString().trimmed();
                const std::optional<QString> path = mediaFilePath(folder, file);
                if (!path || !QFileInfo(*path).isFile())
                    missing << names->column(0).toString() + QLatin1Char('\t') + def.column + QLatin1Char('\t') + file;
            }
        }
    }
    if (!missing.isEmpty()) {
        findings << Status::error(Status::Code::MediaFilesMissing,
                                  {.name = missing.join(QLatin1Char('\n')), .number = missing.size()});
    }
    check.findings = findings;
    // The verdict is Sound only when nothing at all was found.
    check.verdict = findings.isEmpty() ? BookCheck::Verdict::Sound : BookCheck::Verdict::Problems;
    return check;
}

} // namespace mb
