/*
 * Exports the teacher and classmate tables as one vCard 3.0 file, or one table as a UTF-8 CSV
 * roster. Both exports count the rows first so that progress has a total, read rows in rowid order
 * and write through QSaveFile, so the target is replaced only on commit. When the progress
 * callback returns false, the partial file is dropped and the result is ExportCancelled. For
 * vCards, each text value is escaped and each line folded to 75 octets, Chinese names are split
 * into family and given parts, and photos become JPEG.
 */
#include "core/exchange/ContactExport.h"

#include "core/exchange/Csv.h"
#include "core/exchange/RosterImport.h"
#include "core/storage/Database.h"
#include "core/storage/Schema.h"

#include <QBuffer>
#include <QImage>
#include <QSaveFile>

namespace mb {

namespace {

// These two-character surnames are tried before the one-character rule, so a three-character name
// starting with 司马 splits as 司马 plus its last character, not as 司 plus the rest.
const char16_t* const kCompoundSurnames[] = {
    u"欧阳", u"司马", u"诸葛", u"上官", u"东方", u"皇甫", u"尉迟", u"公孙", u"慕容", u"长孙", u"令狐", u"夏侯",
    u"宇文", u"独孤", u"南宫", u"西门", u"端木", u"司徒", u"司空", u"轩辕", u"呼延", u"澹台", u"公羊", u"闻人"};

// The first count that fails returns its status. The sum is used only as the progress total.
Result<int> countPeople(Database& db, const QStringList& tables)
{
    int total = 0;
    for (const QString& table : tables) {
        Result<qint64> n = db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(quoteIdentifier(table)));
        if (!n)
            return n.status();
        total += int(n.value());
    }
    return total;
}

// SQL NULL becomes an empty string, so blank and NULL fields are treated alike by addText and the
// emptiness checks.
QString text(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

void addLine(QByteArray& out, const QByteArray& line)
{
    out += foldVCardLine(line);
}

// A value that is empty or only whitespace leaves the whole property out of the card.
void addText(QByteArray& out, const char* property, const QString& value)
{
    if (!value.trimmed().isEmpty())
        addLine(out, QByteArray(property) + ':' + escapeVCardText(value));
}

// The photo as JPEG bytes: stored JPEG as it is, another picture format converted, anything else left out.
QByteArray jpegOf(const QByteArray& photo)
{
    // Stored JPEG data, recognised by its start bytes, passes through unchanged, and empty stays
    // empty. Any other format is decoded by QImage and saved as JPEG at quality 90. A blob that
    // QImage cannot decode gives empty bytes, so the card gets no PHOTO.
    if (photo.isEmpty() || photo.startsWith(QByteArray("\xFF\xD8\xFF", 3)))
        return photo;
    QImage image;
    if (!image.loadFromData(photo))
        return {};
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return jpeg;
}

Status commitFailure(const QSaveFile& file)
{
    return Status::error(Status::Code::CannotWrite, {.path = file.fileName(), .reason = file.errorString()});
}

} // namespace

// Backslash, comma and semicolon are prefixed with a backslash because they separate vCard values.
// CR LF, a lone CR and a lone LF each become the two characters \n, so "a,b\r\nc" becomes a\,b\nc.
// Escaping happens before the UTF-8 conversion.
QByteArray escapeVCardText(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\' || c == u',' || c == u';') {
            escaped += u'\\';
            escaped += c;
        } else if (c == u'\r') {
            if (i + 1 < value.size() && value[i + 1] == u'\n')
                ++i;
            escaped += QStringLiteral("\\n");
        } else if (c == u'\n') {
            escaped += QStringLiteral("\\n");
        } else {
            escaped += c;
        }
    }
    return escaped.toUtf8();
}

// A line is broken at 75 octets with CRLF and a space. Continuation lines carry only 74 octets of
// content, because the space counts toward the limit. A 200-byte ASCII line therefore becomes
// chunks of 75, 74 and 51 bytes, and every result ends in CRLF.
QByteArray foldVCardLine(const QByteArray& line)
{
    constexpr qsizetype kOctets = 75;
    QByteArray out;
    out.reserve(line.size() + line.size() / 37 + 4);
    qsizetype start = 0;
    qsizetype room = kOctets;
    while (line.size() - start > room) {
        qsizetype cut = start + room;
        // Never split a UTF-8 character: step back over continuation bytes.
        while (cut > start + 1 && (quint8(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line.constData() + start, cut - start);
        out += "\r\n ";
        start = cut;
        room = kOctets - 1; // the leading space counts
    }
    out.append(line.constData() + start, line.size() - start);
    out += "\r\n";
    return out;
}

// Returns {family, given}. A name that is blank, has a space, or is under two characters comes
// back whole as the given name. Compound surnames are tried only for names longer than two
// characters, so a two-character name never ends up with an empty given name. Otherwise, a first
// character in Han script becomes the family name: 张三 gives 张 and 三, while Anna gives an empty
// family name and Anna.
std::pair<QString, QString> splitPersonName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QLatin1Char(' ')) || trimmed.size() < 2)
        return {QString(), trimmed};
    if (trimmed.size() > 2) {
        for (const char16_t* compound : kCompoundSurnames) {
            const QString surname = QString::fromUtf16(compound);
            if (trimmed.startsWith(surname))
                return {surname, trimmed.mid(surname.size())};
        }
    }
    if (trimmed.front().script() != QChar::Script_Han)
        return {QString(), trimmed};
    return {trimmed.left(1), trimmed.mid(1)};
}

// The tables are counted before the file is opened, so a failed count leaves the target untouched.
// Every early return after the open drops the uncommitted QSaveFile. Teachers come first, then
// classmates, and the result is the number of cards written.
Result<int> exportVCard(Database& db, const QString& path, const ExportProgress& progress)
{
    const QStringList tables{tableOf(PersonKind::Teacher).name, tableOf(PersonKind::Classmate).name};
    Result<int> total = countPeople(db, tables);
    if (!total)
        return total.status();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return commitFailure(file);

    int done = 0;
    for (PersonKind kind : {PersonKind::Teacher, PersonKind::Classmate}) {
        const TableDef& def = tableOf(kind);
        QStringList columns;
        for (const ColumnDef& c : def.columns)
            columns << quoteIdentifier(c.name);
        Result<Statement> stmt = db.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                                .arg(columns.join(QStringLiteral(", ")), quoteIdentifier(def.name)));
        if (!stmt)
            return stmt.status();
        // The columns are selected in definition order, so def.indexOf gives each column's index
        // in the result row.
        auto at = [&](const QString& column) { return text(stmt->column(def.indexOf(column))); };
        const bool teacher = kind == PersonKind::Teacher;

        QByteArray card;
        for (;;) {
            Result<bool> row = stmt->step();
            if (!row)
                return row.status();
            if (!row.value())
                break;
            card.clear();
            card += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
            const QString name = at(QStringLiteral("姓名"));
            // N has five parts (family, given, additional, prefix, suffix), hence the three empty
            // parts at the end.
            const auto [family, given] = splitPersonName(name);
            addLine(card, "FN:" + escapeVCardText(name));
            addLine(card, "N:" + escapeVCardText(family) + ';' + escapeVCardText(given) + ";;;");
            addText(card, "TEL;TYPE=CELL,VOICE", at(QStringLiteral("手机")));
            addText(card, "TEL;TYPE=HOME,VOICE", at(QStringLiteral("电话")));
            addText(card, "EMAIL;TYPE=INTERNET", at(QStringLiteral("E-Mail")));
            const QString address = at(QStringLiteral("家庭住址"));
            // ADR has seven parts. The whole address goes into the street part, the third, and the
            // others stay empty.
            if (!address.trimmed().isEmpty())
                addLine(card, "ADR;TYPE=HOME:;;" + escapeVCardText(address) + ";;;;");
            const QString birthday = at(QStringLiteral("生日"));
            if (!birthday.isEmpty())
                addLine(card, "BDAY:" + birthday.toUtf8());
            addText(card, "X-QQ", at(QStringLiteral("QQ")));
            if (teacher) {
                addText(card, "ORG", at(QStringLiteral("工作单位")));
                addText(card, "TITLE", at(QStringLiteral("执教课程")));
            }
            addLine(card, QByteArray("CATEGORIES:") + (teacher ? "老师" : "同学"));

            // Fields that have no vCard property are gathered into one NOTE as "column：value" with
            // a full-width colon. They are joined by newlines, which escapeVCardText turns into
            // \n.
            QStringList notes;
            const QStringList noted = teacher ? QStringList{QStringLiteral("性别"), QStringLiteral("恩师留言"),
                                                            QStringLiteral("备注")}
                                              : QStringList{QStringLiteral("性别"), QStringLiteral("学号"),
                                                            QStringLiteral("最尊敬的人"), QStringLiteral("人生格言"),
                                                            QStringLiteral("同学赠言"), QStringLiteral("备注")};
            for (const QString& column : noted) {
                const QString value = at(column);
                if (!value.trimmed().isEmpty())
                    notes << column + QStringLiteral("：") + value;
            }
            addText(card, "NOTE", notes.join(QLatin1Char('\n')));

            // The whole base64 photo is one logical line, which foldVCardLine then splits into
            // continuation lines of 74 octets.
            const QByteArray photo = jpegOf(stmt->column(def.indexOf(schema::kPhotoColumn)).toByteArray());
            if (!photo.isEmpty())
                addLine(card, "PHOTO;ENCODING=b;TYPE=JPEG:" + photo.toBase64());
            card += "END:VCARD\r\n";
            if (file.write(card) != card.size())
                return commitFailure(file);
            ++done;
            // Progress is reported after each card with the running count. Returning false cancels
            // writing, so the target keeps its old contents.
            if (progress && !progress(done, total.value())) {
                file.cancelWriting();
                return Status::error(Status::Code::ExportCancelled);
            }
        }
    }
    if (!file.commit())
        return commitFailure(file);
    return done;
}

// The BOM comes first, then a header row of rosterColumns. The columns are selected in the same
// order, so result column c belongs under header c. Each value passes through asSpreadsheetText
// before csvRecord.
Result<int> exportRosterCsv(Database& db, PersonKind kind, const QString& path, const ExportProgress& progress)
{
    const TableDef& def = tableOf(kind);
    Result<int> total = countPeople(db, {def.name});
    if (!total)
        return total.status();
    const QStringList columns = rosterColumns(kind);
    QStringList quoted;
    for (const QString& c : columns)
        quoted << quoteIdentifier(c);
    Result<Statement> stmt = db.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                            .arg(quoted.join(QStringLiteral(", ")), quoteIdentifier(def.name)));
    if (!stmt)
        return stmt.status();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return commitFailure(file);
    QByteArray out(kUtf8Bom);
    out += csvRecord(columns);
    int done = 0;
    QStringList fields;
    for (;;) {
        Result<bool> row = stmt->step();
        if (!row)
            return row.status();
        if (!row.value())
            break;
        fields.clear();
        for (int c = 0; c < columns.size(); ++c)
            fields << asSpreadsheetText(text(stmt->column(c)));
        out += csvRecord(fields);
        ++done;
        // The buffer goes to the file once it grows past 1 << 20 = 1,048,576 bytes, which keeps
        // memory bounded for large tables. What remains is written before the commit.
        if (out.size() > (1 << 20)) {
            if (file.write(out) != out.size())
                return commitFailure(file);
            out.clear();
        }
        if (progress && !progress(done, total.value())) {
            file.cancelWriting();
            return Status::error(Status::Code::ExportCancelled);
        }
    }
    // A short final write and a failed commit are both reported as CannotWrite, and the target is
    // then left as it was.
    if (file.write(out) != out.size() || !file.commit())
        return commitFailure(file);
    return done;
}

} // namespace mb
