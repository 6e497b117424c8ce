/*
 * Brings filled-in pages back into the book in two steps. planGathering reads every page file in a
 * folder and checks it against the invitation it answers. It compares each field three ways: what
 * the invitation sent, what the book held then and what the book holds now. That gives each page a
 * state and a list of changes, with photos unpacked into per-page scratch folders. applyGathering
 * takes the user's choices, makes a backup, copies the chosen messages into the media folders and
 * writes everything in one transaction, after checking that nothing the plan compared has changed.
 * waitingPages and PageHashes report page files whose content differs from what was last gathered.
 */
#include "core/pages/Gathering.h"

#include "core/exchange/Backup.h"
#include "core/exchange/RosterImport.h"
#include "core/media/Attachments.h"
#include "core/pages/PageBook.h"
#include "core/people/PersonKeyStore.h"
#include "core/storage/BookSession.h"
#include "core/storage/ColumnRules.h"
#include "core/storage/Database.h"
#include "core/storage/PreviewStore.h"
#include "core/storage/Schema.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mb::pages {

namespace {

using Code = Status::Code;

// The classmates table, used for photo storage and previews.
const QString kClassTable = QStringLiteral("class");

QString voiceColumn()
{
    return attachmentDef(MediaKind::Voice).column;
}
QString videoColumn()
{
    return attachmentDef(MediaKind::Video).column;
}

// Every field a page may change: the fillable columns and the photo.
QStringList pageFields()
{
    QStringList fields = fillableColumns();
    fields << schema::kPhotoColumn;
    return fields;
}

// Lower-case hex text, the form in which hashes appear in page keys and the photo column.
QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex());
}


// Compares one read page with its invitation and the book; fills the page's state and changes.
Status comparePage(Database& db, const StoredInvitation& invitation, const ReadPage& read, PlannedPage& page)
{
    const QString& path = page.file;
    // The name on the page must equal the invitation's name exactly; otherwise the page is refused
    // before anything else is filled in.
    if (read.content.name != invitation.name)
        return Status::error(Code::PageWrongName, {.name = read.content.name, .path = path, .other = invitation.name});
    page.name = invitation.name;
    page.rowId = invitation.rowId;
    page.invitationGathered = invitation.gathered;

    StoredPerson person;
    // rowId 0 means the invitation was for someone not yet in the book. The book side is then all
    // empty fields, so every filled page field reads as a change.
    if (invitation.rowId > 0) {
        Result<std::optional<StoredPerson>> now = readPerson(db, invitation.rowId);
        if (!now)
            return now.status();
        if (!now.value())
            return Status::error(Code::PagePersonDeleted, {.name = invitation.name, .path = path});
        person = *now.value();
    } else {
        for (const QString& c : fillableColumns())
            person.values.insert(c, QString());
    }

    // The page's values pass the rules a save applies and take their stored form.
    for (const QString& column : fillableColumns()) {
        const ColumnDef* def = schema::classmates().column(column);
        const QString value = read.content.values.value(column);
        // One value refused by checkValue refuses the whole page. The accepted values take the
        // form storedValue gives them, with null as the empty string, so they compare equal to
        // what the book holds.
        if (Status s = checkValue(*def, value); !s)
            return Status::error(Code::PageValueRefused, {.path = path}, s);
        const QVariant stored = storedValue(*def, value.isEmpty() ? QVariant() : QVariant(value));
        page.pageValues.insert(column, stored.isNull() ? QString() : stored.toString());
    }
    // pageKeys start as the values. Only the message fields and the photo get a key that differs:
    // the name, a newline and the content hash for a message, and the hash for the photo. A
    // message replaced under the same name therefore still counts as changed.
    page.pageKeys = page.pageValues;
    for (const auto& [column, media, hash] :
         {std::tuple{voiceColumn(), &read.content.voice, &read.voiceHash},
          std::tuple{videoColumn(), &read.content.video, &read.videoHash}}) {
        if (*media) {
            page.pageValues.insert(column, (*media)->name);
            page.pageKeys.insert(column, (*media)->name + QLatin1Char('\n') + hex(*hash));
        } else if (!page.pageValues.value(column).isEmpty() &&
                   page.pageValues.value(column) != invitation.basePage.value(column)) {
            // A message field names only what the page carries, what the book had, or nothing.
            return Status::error(Code::PageBadMedia, {.name = page.pageValues.value(column), .path = path});
        }
    }
    // The photo is compared by hash on both sides: the page's photo hash against the book's
    // photoHash.
    const QString photoHash = hex(read.photoHash);
    page.pageValues.insert(schema::kPhotoColumn, photoHash);
    page.pageKeys.insert(schema::kPhotoColumn, photoHash);
    page.bookNow = person.values;
    page.bookNow.insert(schema::kPhotoColumn, person.photoHash);

    bool conflict = false;
    for (const QString& field : pageFields()) {
        // A field the page left as the invitation sent it is skipped, even if the book changed it
        // since.
        const QString pageKey = page.pageKeys.value(field);
        if (pageKey == invitation.basePage.value(field))
            continue;
        const QString bookValue = page.bookNow.value(field);
        const bool bookChanged = bookValue != invitation.baseBook.value(field);
        const QString pageValue = page.pageValues.value(field);
        if (bookChanged && bookValue == pageValue)
            continue; // both sides agree already
        // Example: a phone sent as "1" comes back as "3". If the book still holds "1", this is a
        // plain change; if it holds "2", a conflict; if it already holds "3", the line above
        // skipped it.
        FieldChange change{field, invitation.baseBook.value(field), bookValue, pageValue, bookChanged};
        conflict = conflict || bookChanged;
        page.changes << change;
    }
    // New takes precedence over the other states; Conflict is set when any kept change was also
    // changed in the book.
    if (invitation.rowId == 0)
        page.state = PageState::New;
    else if (conflict)
        page.state = PageState::Conflict;
    else
        page.state = page.changes.isEmpty() ? PageState::Unchanged : PageState::Changed;
    return Status::ok();
}

// Media copied into the folders, removed again when the book is not written.
struct CopiedFiles {
    QStringList files;
    bool keep = false;
    // Removal happens in the destructor, so every early return from applyGathering deletes the
    // message copies made so far; keep is set only once the transaction has stored the book.
    ~CopiedFiles()
    {
        if (!keep) {
            for (const QString& f : std::as_const(files))
                QFile::remove(f);
        }
    }
};

} // namespace

// Returns a pointer into changes, valid as long as the page is; nullptr when the column has no
// change.
const FieldChange* PlannedPage::change(const QString& column) const
{
    for (const FieldChange& c : changes) {
        if (c.column == column)
            return &c;
    }
    return nullptr;
}

bool PageChoice::takes(const FieldChange& change) const
{
    // Without wholePage, only the listed fields are taken. A conflicting field is taken only when
    // it is resolved to the page; an unresolved conflict defaults to the book.
    if (!wholePage && !fields.contains(change.column))
        return false;
    return !change.conflict || conflicts.value(change.column, Side::Book) == Side::Page;
}

Result<QByteArray> PageHashes::of(const QString& path)
{
    const QFileInfo info(path);
    // The cached hash holds only while both size and modification time are as recorded; either one
    // differing makes the file hashed again.
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    if (const auto it = m_known.constFind(path);
        it != m_known.cend() && it->size == info.size() && it->modifiedMs == modified)
        return it->hash;
    Result<QByteArray> hash = pageFileHash(path);
    // A failed hash drops the entry, so the next call tries again instead of returning an old
    // value.
    if (hash)
        m_known.insert(path, {info.size(), modified, hash.value()});
    else
        m_known.remove(path);
    return hash;
}

Result<QStringList> waitingPages(BookSession& session, const QStringList& paths, PageHashes& hashes)
{
    Database* db = session.writer();
    if (!db)
        return Status::error(Code::DatabaseClosed);
    Result<bool> has = db->hasTable(kBookTable);
    if (!has)
        return has.status();
    QStringList waiting;
    if (!has.value())
        return waiting;
    Result<QByteArray> book = bookId(*db);
    if (!book)
        return book.status();
    Result<QHash<QByteArray, StoredInvitation>> invitations = readInvitations(*db);
    if (!invitations)
        return invitations.status();
    for (const QString& path : paths) {
        PageReader reader;
        // Only the header is read here; files of another book or for an unknown invitation are
        // ignored, not reported.
        if (!reader.open(path) || reader.header().bookId != book.value())
            continue;
        const auto invitation = invitations->constFind(reader.header().invitationId);
        if (invitation == invitations->cend())
            continue;
        // A file that cannot be read now (still arriving, gone) is looked at again with the next change.
        const Result<QByteArray> hash = hashes.of(path);
        // A page waits when its content hash differs from the one stored with its invitation at
        // the last gathering.
        if (hash && hash.value() != invitation->pageHash)
            waiting << path;
    }
    return waiting;
}

Result<GatheringPlan> planGathering(BookSession& session, const QString& folder, const QString& scratch)
{
    Database* db = session.writer();
    if (!db)
        return Status::error(Code::DatabaseClosed);
    const QDir dir(folder);
    if (!dir.exists())
        return Status::error(Code::FolderMissing, {.path = folder});
    // The scratch folder must already exist; the per-page folders are made inside it.
    if (!QFileInfo(scratch).isDir())
        return Status::error(Code::FolderMissing, {.path = scratch});
    Result<QHash<QByteArray, StoredInvitation>> invitations = readInvitations(*db);
    if (!invitations)
        return invitations.status();
    // With no book table, book stays empty and the header check below refuses every page as
    // belonging to another book.
    QByteArray book;
    if (Result<bool> has = db->hasTable(kBookTable); !has) {
        return has.status();
    } else if (has.value()) {
        Result<QByteArray> id = bookId(*db);
        if (!id)
            return id.status();
        book = id.value();
    }

    GatheringPlan plan;
    plan.folder = folder;
    QHash<QByteArray, QString> seen;
    // Only whole files: a synced folder's partial files have other names, and sub-folders are not looked into.
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*") + QLatin1StringView(kPageSuffix)},
                                                  QDir::Files | QDir::Hidden, QDir::Name);
    int index = 0;
    for (const QFileInfo& info : files) {
        // Hidden files are listed so that a page carrying a hidden attribute is not missed, but
        // names starting with a dot are skipped.
        if (info.fileName().startsWith(u'.'))
            continue;
        PlannedPage page;
        page.file = info.filePath();
        // Folders are numbered in name order over the files not skipped (0, 1, 2 and so on), so
        // each page's photo lands in its own folder.
        const QString pageScratch = QDir(scratch).filePath(QString::number(index++));
        QDir().mkpath(pageScratch);
        const StoredInvitation* invitation = nullptr;
        Result<ReadPage> read = readPage(
            page.file,
            [&](const PageHeader& header) -> Result<QByteArray> {
                // Called once the header is read: it refuses foreign or unknown pages and hands
                // readPage the key stored with the invitation. invitation points into the hash
                // read above, which is not changed while the loop runs.
                if (book.isEmpty() || header.bookId != book)
                    return Status::error(Code::PageOtherBook, {.path = page.file});
                const auto it = invitations->constFind(header.invitationId);
                if (it == invitations->cend())
                    return Status::error(Code::PageNotIssued, {.path = page.file});
                invitation = &*it;
                return it->key;
            },
            pageScratch);
        Status outcome = read.status();
        if (read) {
            page.invitationId = read->header.invitationId;
            page.pageHash = read->fileHash;
            page.photoFile = read->photoFile;
            page.voice = read->content.voice;
            page.video = read->content.video;
            // The first file for an invitation in name order is compared; any later one is
            // refused, naming the file seen just before it.
            if (const auto first = seen.constFind(page.invitationId); first != seen.cend())
                outcome = Status::error(Code::PageSeenTwice, {.path = page.file, .other = *first});
            else
                outcome = comparePage(*db, *invitation, read.value(), page);
            seen.insert(page.invitationId, page.file);
        }
        // A refused page keeps its file and read data but no changes, and applyGathering skips it.
        if (!outcome) {
            page.state = PageState::Refused;
            page.refusal = outcome;
            page.changes.clear();
        }
        plan.pages << page;
    }
    return plan;
}

Result<GatheringDone> applyGathering(BookSession& session, const GatheringPlan& plan,
                                     const QHash<QString, PageChoice>& choices)
{
    Database* db = session.writer();
    if (!db)
        return Status::error(Code::DatabaseClosed);
    // Every failure is reported as GatheringNotApplied, with its cause kept inside.
    auto failed = [](const Status& why) { return Status::error(Code::GatheringNotApplied, why); };

    struct Taken {
        const PlannedPage* page;
        QList<const FieldChange*> fields;
        QHash<QString, QString> written; // column -> the value the book gets
    };
    QList<Taken> taken;
    for (const PlannedPage& page : plan.pages) {
        const auto choice = choices.constFind(page.file);
        // Only chosen pages with something to take are kept. A page with no field taken still
        // enters, so a New page still gets its row and its invitation is still marked.
        if (choice == choices.cend() || page.state == PageState::Refused || page.state == PageState::Unchanged)
            continue;
        Taken t{&page, {}, {}};
        for (const FieldChange& change : page.changes) {
            if (choice->takes(change))
                t.fields << &change;
        }
        taken << t;
    }
    GatheringDone done;
    // With nothing chosen, no backup is made and nothing is written.
    if (taken.isEmpty())
        return done;

    // The backup first: whatever follows, the book as it was can come back.
    const QDir bookFolder(session.paths().folder());
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString backup = bookFolder.filePath(QStringLiteral("同学录备份-%1.mbk").arg(stamp));
    // A second gathering within the same second gets "-2", then "-3", so no backup is overwritten.
    for (int n = 2; QFileInfo::exists(backup); ++n)
        backup = bookFolder.filePath(QStringLiteral("同学录备份-%1-%2.mbk").arg(stamp).arg(n));
    // A failed backup stops everything before any file or row is touched.
    if (Result<BackupContents> made = writeBackup(session, backup); !made)
        return failed(made.status());
    done.backup = backup;

    // The messages go into the folders under names made here, before the book is written; removed if it is not.
    CopiedFiles copied;
    for (Taken& t : taken) {
        for (const FieldChange* change : std::as_const(t.fields)) {
            const bool voice = change->column == voiceColumn();
            if (!voice && change->column != videoColumn())
                continue;
            const std::optional<PageMedia>& media = voice ? t.page->voice : t.page->video;
            if (!media)
                continue; // the page removed the message: the field is emptied
            const MediaKind kind = voice ? MediaKind::Voice : MediaKind::Video;
            const QString folder = mediaFolder(session.paths(), kind);
            const QString stem = safeFileName(t.page->name) + (voice ? QStringLiteral("_语音") : QStringLiteral("_视频"));
            const QString suffix = QFileInfo(media->name).suffix().toLower();
            QString name;
            // Names are numbered from 1 until one is free in the folder: stem1.wav, or stem2.wav
            // if that exists, with the suffix in lower case.
            for (int n = 1; name.isEmpty() || QFileInfo::exists(QDir(folder).filePath(name)); ++n)
                name = QStringLiteral("%1%2.%3").arg(stem).arg(n).arg(suffix);
            // The name was just found free, so refusing any replacement only matters if a file of
            // that name appears in the meantime; no progress is shown.
            const PlaceResult placed = placeInFolder(media->file, folder, name, nullptr, [] { return false; });
            // Any outcome other than Copied fails: a Failed result keeps its own status, and any
            // other outcome reports a generic copy error for the file and name.
            if (placed.outcome != PlaceOutcome::Copied)
                return failed(placed.status ? Status::error(Code::CannotCopy, {.path = media->file, .other = name})
                                            : placed.status);
            const QString target = QDir(folder).filePath(name);
            // Recorded before the check below, so a copy that fails the check is removed as well.
            copied.files << target;
            // The copy must be the message the plan read.
            Result<QByteArray> hash = pageFileHash(target);
            if (!hash)
                return failed(hash.status());
            // The copy is hashed and compared with the key the plan built from the page, so a
            // message file that changed since planning is refused as damaged.
            if (t.page->pageKeys.value(change->column) != media->name + QLatin1Char('\n') + hex(hash.value()))
                return failed(Status::error(Code::PageDamaged, {.path = t.page->file}));
            t.written.insert(change->column, name);
        }
    }

    // One UTC timestamp marks every provenance row and every invitation of this gathering.
    const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    // A photo's pages stay in the cache from the zero fill to the bytes written over it, instead of being written,
    // read back and written again: a cache a little larger than the largest photo a page carries, whatever the
    // number of pages.
    Result<qint64> cache = db->scalar(QStringLiteral("PRAGMA cache_size"));
    // In SQLite a negative cache_size is in KiB: here a quarter more than the photo limit. The
    // previous value is restored afterwards, but only if it could be read.
    if (cache)
        (void)db->exec(QStringLiteral("PRAGMA cache_size = -%1").arg((kPhotoLimit + kPhotoLimit / 4) / 1024));
    const Status stored = db->inWriteTransaction([&]() -> Status {
        if (Status s = ensurePageTables(*db); !s)
            return s;
        Result<Statement> invitationNow =
            db->prepare(QStringLiteral("SELECT row_id, gathered FROM mb_page_invitation WHERE id = ?"));
        if (!invitationNow)
            return invitationNow.status();
        for (Taken& t : taken) {
            const PlannedPage& page = *t.page;
            // What the plan compared must still be so: the invitation not gathered since, the person as read.
            const Status outOfDate = Status::error(Code::PagesReadBeforeChange, {.path = page.file});
            (void)invitationNow->reset();
            if (Status s = invitationNow->bind(1, page.invitationId); !s)
                return s;
            Result<bool> found = invitationNow->step();
            if (!found)
                return found.status();
            // A null row_id reads as 0, matching a plan made for a new person. If the invitation
            // was gathered or bound to another row since planning, the whole transaction stops
            // with PagesReadBeforeChange. The same happens if the person is gone or their fields
            // or photo differ from what the plan compared.
            if (!found.value() || (invitationNow->columnIsNull(0) ? 0 : invitationNow->columnInt64(0)) != page.rowId ||
                invitationNow->column(1).toString() != page.invitationGathered)
                return outOfDate;
            if (page.rowId > 0) {
                Result<std::optional<StoredPerson>> person = readPerson(*db, page.rowId);
                if (!person)
                    return person.status();
                if (!person.value())
                    return outOfDate;
                QHash<QString, QString> now = person.value()->values;
                now.insert(schema::kPhotoColumn, person.value()->photoHash);
                if (now != page.bookNow)
                    return outOfDate;
            }
            qint64 rowId = page.rowId;
            // A new person gets a row holding only the name; the chosen fields follow as updates,
            // like those of an existing person.
            if (rowId == 0) {
                Result<Statement> insert = db->prepare(QStringLiteral("INSERT INTO class (\"姓名\") VALUES (?)"));
                if (!insert)
                    return insert.status();
                if (Status s = insert->bind(1, page.name); !s)
                    return s;
                if (Status s = insert->run(); !s)
                    return s;
                rowId = db->lastInsertRowId();
                done.added << rowId;
            }
            QHash<QString, QString> bookAfter = page.bookNow;
            for (const FieldChange* change : std::as_const(t.fields)) {
                const QString& column = change->column;
                if (column == schema::kPhotoColumn) {
                    // An empty photoFile means the page carries no photo: the column is cleared
                    // and the preview removed.
                    if (page.photoFile.isEmpty()) {
                        Result<Statement> clear =
                            db->prepare(QStringLiteral("UPDATE class SET \"照片\" = NULL WHERE rowid = ?"));
                        if (!clear)
                            return clear.status();
                        if (Status s = clear->bind(1, rowId); !s)
                            return s;
                        if (Status s = clear->run(); !s)
                            return s;
                        if (Status s = previews::remove(*db, kClassTable, rowId); !s)
                            return s;
                    } else {
                        // The scratch file was written from the verified page by planGathering.
                        if (Status s = storePhotoFile(*db, kClassTable, rowId, page.photoFile); !s)
                            return s;
                    }
                    // bookAfter starts as the book the plan compared and takes each written value,
                    // so the invitation records what the book holds after this gathering for the
                    // next comparison.
                    bookAfter.insert(column, page.pageKeys.value(column));
                } else {
                    // Message columns get the file name made above and other columns the page's
                    // stored value; an empty value is written as null.
                    const QString value = t.written.value(column, page.pageValues.value(column));
                    // column is one of the page fields and is quoted as an identifier because it
                    // is spliced into the statement.
                    Result<Statement> update = db->prepare(
                        QStringLiteral("UPDATE class SET %1 = ? WHERE rowid = ?").arg(quoteIdentifier(column)));
                    if (!update)
                        return update.status();
                    if (Status s = update->bindAll({value.isEmpty() ? QVariant() : QVariant(value), rowId}); !s)
                        return s;
                    if (Status s = update->run(); !s)
                        return s;
                    bookAfter.insert(column, value);
                }
                // One provenance row per written field, naming the invitation and page hash the
                // value came from.
                Result<Statement> source = db->prepare(QStringLiteral(
                    "INSERT INTO mb_page_provenance (row_id, field, invitation, page_hash, at) VALUES (?, ?, ?, ?, ?)"));
                if (!source)
                    return source.status();
                if (Status s = source->bindAll({rowId, column, page.invitationId, page.pageHash, at}); !s)
                    return s;
                if (Status s = source->run(); !s)
                    return s;
                ++done.fields;
            }
            // The person key is refreshed once all fields are written, so it is built from the
            // final values.
            if (Status s = updatePersonKey(*db, PersonKind::Classmate, rowId); !s)
                return s;
            // The invitation records this gathering: the time, the page hash (which waitingPages
            // compares against), and the new base page and base book, so a later page from it is
            // compared against what was taken now.
            Result<Statement> mark = db->prepare(
                QStringLiteral("UPDATE mb_page_invitation SET row_id = ?, gathered = ?, page_hash = ?, base_page = ?, "
                               "base_book = ? WHERE id = ?"));
            if (!mark)
                return mark.status();
            if (Status s = mark->bindAll({rowId, at, page.pageHash, valuesToJson(page.pageKeys), valuesToJson(bookAfter),
                                          page.invitationId});
                !s)
                return s;
            if (Status s = mark->run(); !s)
                return s;
            ++done.pages;
        }
        return Status::ok();
    });
    // Restored whether or not the transaction succeeded.
    if (cache)
        (void)db->exec(QStringLiteral("PRAGMA cache_size = %1").arg(cache.value()));
    if (!stored)
        return failed(stored);
    // Only now are the copies kept; on any failure above, the destructor removes them while the
    // backup stays.
    copied.keep = true;
    return done;
}

} // namespace mb::pages
