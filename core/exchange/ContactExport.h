#pragma once

#include "core/people/PersonKeyStore.h"
#include "core/storage/Status.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace mb {

class Database;

// Called after each person written: `done` of `total`; return false to stop (the file is then not written).
using ExportProgress = std::function<bool(int done, int total)>;

// Text escaped for a vCard 3.0 value (RFC 2426 5.8.4): backslash, comma, semicolon and line breaks.
QByteArray escapeVCardText(const QString& text);
// A content line folded at 75 octets with CRLF and a space (RFC 2426 2.6), never inside a UTF-8 character;
// ends with CRLF.
QByteArray foldVCardLine(const QByteArray& line);
// The family and given parts of a name: a Chinese name's surname is its first character, or the first two for a
// compound surname (欧阳, 司马, ...); a name with spaces is left whole as the given name.
std::pair<QString, QString> splitPersonName(const QString& name);

// Every teacher and then every classmate as one vCard 3.0 file: name, phones, e-mail, address, birthday, QQ,
// workplace and subject, notes (messages, remarks, gender, student number), the photo as base64 JPEG. Written
// through a temporary file and put in place only when complete. The number of people written.
Result<int> exportVCard(Database& db, const QString& path, const ExportProgress& progress = {});

// The people of one kind as CSV in UTF-8 with a byte-order mark: a header of the column names and every column
// but the photo, dates as yyyy-MM-dd. Importing it again gives the same records. Written atomically.
Result<int> exportRosterCsv(Database& db, PersonKind kind, const QString& path, const ExportProgress& progress = {});

} // namespace mb
