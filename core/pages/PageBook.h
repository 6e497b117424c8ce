#pragma once

#include "core/pages/PageFile.h"
#include "core/storage/Status.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace mb {

class BookSession;
class Database;

namespace pages {

// What the book keeps of its pages, in tables of its own made with the first invitation:
//
//   mb_page_book(id BLOB)                       -- the book's id, written into every page
//   mb_page_invitation(id BLOB PRIMARY KEY, code TEXT, salt BLOB, iterations INTEGER, page_key BLOB,
//                      row_id INTEGER,          -- the classmate; null for a blank page not gathered yet
//                      name TEXT,
//                      invited_values TEXT, invited_photo BLOB,   -- the record when invited (JSON, photo SHA-256)
//                      base_page TEXT, base_book TEXT,            -- each field as the page and the book last agreed
//                      issued TEXT, gathered TEXT,
//                      page_hash BLOB)                             -- SHA-256 of the page file written or last gathered
//   mb_page_provenance(row_id INTEGER, field TEXT, invitation BLOB, page_hash BLOB, at TEXT)
//
// The page's key is kept beside the code so that gathering never runs the key derivation. `base_page` and
// `base_book` hold, per field, the page's and the book's value when the invitation was issued or last gathered:
// what each side changed since is told against them. The photo is the field "照片", its value the photo's SHA-256
// in hex (empty: none); a voice or video carried in the page is its name and SHA-256.
inline const QString kBookTable = QStringLiteral("mb_page_book");
inline const QString kInvitationTable = QStringLiteral("mb_page_invitation");
inline const QString kProvenanceTable = QStringLiteral("mb_page_provenance");
inline constexpr char kPageSuffix[] = ".mbpage";

Status ensurePageTables(Database& db);
// Field values as the invitation table keeps them.
QString valuesToJson(const QHash<QString, QString>& values);
QHash<QString, QString> valuesFromJson(const QString& json);
// The book's id, made with the tables when it has none.
Result<QByteArray> bookId(Database& db);

// One page to write: an existing classmate (rowId > 0) or a blank page for someone not yet in the book (name).
struct InviteRequest {
    qint64 rowId = 0;
    QString name;
};

struct Invitation {
    QString name;
    QString code;
    QString file;
    QByteArray id;
};

struct InviteOptions {
    quint32 iterations = kDefaultIterations;
};

// A name that is safe as a file name on the systems pages travel to.
QString safeFileName(const QString& name);

// Writes one page per request into `folder` with the person's fillable values and photo (media files stay out: the
// page names them), and records the invitations, all of them or none (a page already written is removed when a
// later one fails). A file of the same name is never replaced: the next free "name (n).mbpage" is taken.
Result<QList<Invitation>> invite(BookSession& session, const QList<InviteRequest>& requests, const QString& folder,
                                 const InviteOptions& options = {});

// An invitation as the book keeps it.
struct StoredInvitation {
    QByteArray id;
    QByteArray key;
    qint64 rowId = 0; // 0: a blank page not gathered yet
    QString name;
    QHash<QString, QString> basePage;
    QHash<QString, QString> baseBook;
    QString gathered;
    QByteArray pageHash; // the page file as written or last gathered
};

// Every invitation of the book by id; empty when it has none.
Result<QHash<QByteArray, StoredInvitation>> readInvitations(Database& db);

// A classmate's fillable values as stored (dates in ISO form, nothing as empty) and the SHA-256 of the photo in hex
// (empty: none); nothing when the row is gone.
struct StoredPerson {
    QString name;
    QHash<QString, QString> values;
    QString photoHash;
};
Result<std::optional<StoredPerson>> readPerson(Database& db, qint64 rowId, QByteArray* photo = nullptr);

} // namespace pages
} // namespace mb
