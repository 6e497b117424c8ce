#include "core/exchange/RosterImport.h"

#include "core/storage/Database.h"
#include "core/storage/PreviewStore.h"
#include "core/storage/Query.h"
#include "core/storage/Recordset.h"
#include "core/storage/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace mb {

namespace {

const QString kName = QStringLiteral("姓名");

// Header text reduced to what tells columns apart: "E-Mail", "e mail" and "Email" are one.
QString headerKey(const QString& text)
{
    QString key;
    for (QChar c : text.toCaseFolded()) {
        if (c.isSpace() || c == u'-' || c == u'_' || c == u'.' || c == u'(' || c == u')' || c == u'（' ||
            c == u'）' || c == u':' || c == u'：' || c == u'*')
            continue;
        key += c;
    }
    return key;
}

// Other names for the columns, as rosters from school offices and spreadsheet templates head them.
const QHash<QString, QString>& synonyms(PersonKind kind)
{
    static const auto build = [](PersonKind k) {
        QHash<QString, QString> map;
        auto add = [&map](const QString& column, std::initializer_list<const char16_t*> names) {
            for (const char16_t* n : names)
                map.insert(headerKey(QString::fromUtf16(n)), column);
        };
        add(kName, {u"名字", u"全名", u"name", u"fullname"});
        add(QStringLiteral("性别"), {u"sex", u"gender"});
        add(QStringLiteral("生日"), {u"出生日期", u"出生年月日", u"出生年月", u"birthday", u"birth", u"dateofbirth", u"bday"});
        add(QStringLiteral("QQ"), {u"QQ号", u"QQ号码"});
        add(QStringLiteral("电话"), {u"固定电话", u"家庭电话", u"座机", u"电话号码", u"phone", u"tel", u"telephone"});
        add(QStringLiteral("手机"), {u"手机号", u"手机号码", u"移动电话", u"mobile", u"cell", u"cellphone"});
        add(QStringLiteral("E-Mail"), {u"邮箱", u"电子邮件", u"电子邮箱", u"电邮", u"mail", u"email地址"});
        add(QStringLiteral("家庭住址"), {u"地址", u"住址", u"家庭地址", u"通讯地址", u"address"});
        add(QStringLiteral("备注"), {u"note", u"notes", u"remark", u"remarks"});
        if (k == PersonKind::Teacher) {
            add(QStringLiteral("执教课程"), {u"课程", u"科目", u"学科", u"任教课程", u"subject", u"course"});
            add(QStringLiteral("工作单位"), {u"单位", u"organization", u"company"});
            add(QStringLiteral("恩师留言"), {u"留言", u"老师留言"});
        } else {
            add(QStringLiteral("学号"), {u"studentid", u"studentno"});
            add(QStringLiteral("人生格言"), {u"格言", u"座右铭", u"motto"});
            add(QStringLiteral("同学赠言"), {u"赠言", u"留言"});
        }
        // Each column by its own name, last so that it wins.
        for (const QString& column : rosterColumns(k))
            map.insert(headerKey(column), column);
        return map;
    };
    static const QHash<QString, QString> teacher = build(PersonKind::Teacher);
    static const QHash<QString, QString> classmate = build(PersonKind::Classmate);
    return kind == PersonKind::Teacher ? teacher : classmate;
}

// Dates as spreadsheet programs on Chinese systems write them, in the form the save rules take.
QString spreadsheetDate(const QString& text)
{
    // The usual form, ASCII digits parted by - / or . without blanks, skips the expression, which costs more than
    // the rest of a row's reading. It gives what the expression gives.
    const auto digitsUpTo = [&](qsizetype from) {
        qsizetype i = from;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i;
    };
    const auto isSeparator = [&](qsizetype i) {
        return i < text.size() && (text[i] == u'-' || text[i] == u'/' || text[i] == u'.');
    };
    const qsizetype yearEnd = digitsUpTo(0);
    const qsizetype monthEnd = isSeparator(yearEnd) ? digitsUpTo(yearEnd + 1) : -1;
    const qsizetype dayEnd = monthEnd >= 0 && isSeparator(monthEnd) ? digitsUpTo(monthEnd + 1) : -1;
    if (yearEnd == 4 && monthEnd - yearEnd >= 2 && monthEnd - yearEnd <= 3 && dayEnd - monthEnd >= 2
        && dayEnd - monthEnd <= 3 && dayEnd == text.size()) {
        QString date = text;
        date[yearEnd] = u'-';
        date[monthEnd] = u'-';
        return date;
    }
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return text.trimmed();
    return QStringLiteral("%1-%2-%3").arg(m.captured(1), m.captured(2), m.captured(3));
}

// What QDate::toString(Qt::ISODate) writes, without its printf: an import writes thousands of dates.
QString isoDate(QDate date)
{
    const int year = date.year();
    if (!date.isValid() || year < 0 || year > 9999)
        return date.toString(Qt::ISODate);
    const int month = date.month();
    const int day = date.day();
    const char16_t text[] = {char16_t(u'0' + year / 1000),      char16_t(u'0' + year / 100 % 10),
                             char16_t(u'0' + year / 10 % 10),   char16_t(u'0' + year % 10),
                             u'-',                               char16_t(u'0' + month / 10),
                             char16_t(u'0' + month % 10),       u'-',
                             char16_t(u'0' + day / 10),         char16_t(u'0' + day % 10)};
    return QString(reinterpret_cast<const QChar*>(text), qsizetype(std::size(text)));
}

QString nameKey(const QString& name)
{
    // The name column compares without regard to Latin letter case (COLLATE NOCASE).
    return name.trimmed().toCaseFolded();
}

Result<QSet<QString>> namesInBook(Database& db, const TableDef& table)
{
    Result<Statement> stmt = db.prepare(QStringLiteral("SELECT \"姓名\" FROM %1").arg(quoteIdentifier(table.name)));
    if (!stmt)
        return stmt.status();
    QSet<QString> names;
    if (Status s = stmt->forEachRow([&] { names.insert(nameKey(stmt->column(0).toString())); }); !s)
        return s;
    return names;
}

// A refusal that leaving the value out cures: a bad date or a text too long, in a column other than 姓名.
bool canLeaveOut(const Status& refused)
{
    return (refused.code() == Status::Code::BadDate || refused.code() == Status::Code::ValueTooLong) &&
           refused.details().name != kName;
}

bool isJpeg(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(3) == QByteArray("\xFF\xD8\xFF", 3);
}

} // namespace

QStringList rosterColumns(PersonKind kind)
{
    QStringList columns;
    for (const ColumnDef& c : tableOf(kind).columns) {
        if (c.type != ColumnType::LongBinary)
            columns << c.name;
    }
    return columns;
}

QStringList guessRosterMapping(const QStringList& header, PersonKind kind)
{
    const QHash<QString, QString>& names = synonyms(kind);
    QStringList mapping;
    QSet<QString> taken;
    for (const QString& h : header) {
        const QString column = names.value(headerKey(h));
        if (column.isEmpty() || taken.contains(column)) {
            mapping << QString();
        } else {
            mapping << column;
            taken.insert(column);
        }
    }
    return mapping;
}

bool looksLikeHeader(const QStringList& firstRow, PersonKind kind)
{
    const QHash<QString, QString>& names = synonyms(kind);
    for (const QString& field : firstRow) {
        if (names.contains(headerKey(field)))
            return true;
    }
    return false;
}

int RosterPlan::errorCount() const
{
    return int(std::count_if(rows.cbegin(), rows.cend(), [](const RosterRow& r) { return !r.error; }));
}

int RosterPlan::duplicateCount() const
{
    return int(std::count_if(rows.cbegin(), rows.cend(),
                             [](const RosterRow& r) { return r.error && r.duplicate; }));
}

int RosterPlan::importableWithoutValuesCount() const
{
    return int(std::count_if(rows.cbegin(), rows.cend(), [](const RosterRow& r) { return r.importableWithoutValues(); }));
}

Result<RosterPlan> planRoster(Database& db, PersonKind kind, const CsvTable& table, const QStringList& mapping,
                              bool firstRowIsHeader)
{
    const TableDef& def = tableOf(kind);
    RosterPlan plan;
    plan.kind = kind;

    // Field index for each table column filled; a column chosen twice takes the first field.
    QList<int> sourceField;
    for (int i = 0; i < mapping.size(); ++i) {
        const QString& column = mapping[i];
        if (column.isEmpty() || plan.columns.contains(column))
            continue;
        const ColumnDef* c = def.column(column);
        if (!c || c->type == ColumnType::LongBinary)
            return Status::error(Status::Code::ColumnNotImported, {.name = column});
        plan.columns << column;
        sourceField << i;
    }
    const int nameAt = int(plan.columns.indexOf(kName));
    if (nameAt < 0)
        return Status::error(Status::Code::NameColumnMissing);

    Result<QSet<QString>> existing = namesInBook(db, def);
    if (!existing)
        return existing.status();
    QSet<QString> seen = std::move(existing.value());
    seen.reserve(seen.size() + table.rows.size());

    // The rules of a save, applied by the record set itself to a row that is never stored.
    Recordset checker;
    if (Status s = checker.open(&db, Query(def.name)); !s)
        return s;
    QList<int> checkerColumn;
    QList<const ColumnDef*> columnDefs; // looked up once, not per field
    for (const QString& column : std::as_const(plan.columns)) {
        checkerColumn << checker.columnIndex(column);
        columnDefs << def.column(column);
    }
    auto check = [&](const QList<QVariant>& values) {
        Status checked = checker.addNew();
        for (qsizetype c = 0; checked && c < plan.columns.size(); ++c) {
            if (!values[c].isNull())
                checked = checker.setValue(checkerColumn[c], values[c]);
        }
        if (checked)
            checked = checker.validate();
        checker.cancelUpdate();
        return checked;
    };

    const int expected = int(mapping.size());
    for (qsizetype r = firstRowIsHeader ? 1 : 0; r < table.rows.size(); ++r) {
        const CsvRow& source = table.rows[r];
        RosterRow row;
        row.line = source.line;
        const int count = int(source.fields.size());
        bool extraContent = false;
        for (int i = expected; i < count; ++i)
            extraContent = extraContent || !source.fields[i].trimmed().isEmpty();
        if (extraContent) {
            row.error = Status::error(Status::Code::ExtraItems, {.number = count, .limit = expected});
        } else if (count < expected) {
            row.error = Status::error(Status::Code::MissingItems, {.number = count, .limit = expected});
        }

        QStringList fileText; // per mapped column, for telling what a record is stored without
        fileText.reserve(plan.columns.size());
        row.values.reserve(plan.columns.size());
        for (qsizetype c = 0; c < plan.columns.size(); ++c) {
            const int f = sourceField[c];
            QString text = f < count ? fromSpreadsheetText(source.fields[f]) : QString();
            fileText << text;
            const ColumnDef* column = columnDefs[c];
            if (column->type == ColumnType::Date)
                text = spreadsheetDate(text);
            else if (column->name == kName)
                text = text.trimmed();
            row.values << (text.isEmpty() ? QVariant() : QVariant(text));
        }
        row.name = row.values[nameAt].toString();

        if (row.error && row.name.isEmpty())
            row.error = Status::error(Status::Code::EmptyName);
        if (row.error) {
            // The refused values go one by one while the rest may still pass. The record set reports one fault
            // at a time, in no fixed order: the row's error is the fault that keeps it out or, when none does,
            // the refused value of its first column.
            QList<QVariant> without = row.values;
            QList<qsizetype> leftOutAt;
            QHash<qsizetype, Status> reasons;
            Status next = check(without);
            while (!next && canLeaveOut(next)) {
                const qsizetype c = plan.columns.indexOf(next.details().name);
                if (c < 0 || without[c].isNull())
                    break;
                leftOutAt << c;
                reasons.insert(c, next);
                without[c] = QVariant();
                next = check(without);
            }
            if (!next) {
                row.error = next;
            } else if (!leftOutAt.isEmpty()) {
                std::sort(leftOutAt.begin(), leftOutAt.end());
                for (qsizetype c : std::as_const(leftOutAt))
                    row.leftOut << LeftOutValue{plan.columns[c], fileText[c], reasons.value(c)};
                row.error = row.leftOut.first().reason;
                row.values = std::move(without);
            }
        }
        if (row.error || row.importableWithoutValues()) {
            // Stored as the save stores it: an ISO date.
            for (qsizetype c = 0; c < plan.columns.size(); ++c) {
                QDate date;
                if (columnDefs[c]->type == ColumnType::Date && !row.values[c].isNull() &&
                    Recordset::parseDate(row.values[c].toString(), &date))
                    row.values[c] = isoDate(date);
            }
            const QString key = nameKey(row.name);
            row.duplicate = seen.contains(key);
            seen.insert(key);
        }
        plan.rows << std::move(row);
    }
    checker.close();
    if (plan.rows.isEmpty())
        return Status::error(Status::Code::OnlyHeading);
    return plan;
}

Result<RosterImported> importRoster(Database& db, const RosterPlan& plan, DuplicateNames duplicates,
                                    RowsInError rowsInError)
{
    const TableDef& def = tableOf(plan.kind);
    RosterImported outcome;
    QStringList names;
    QStringList marks;
    for (const QString& column : plan.columns) {
        names << quoteIdentifier(column);
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(quoteIdentifier(def.name), names.join(QStringLiteral(", ")),
                                 marks.join(QStringLiteral(", ")));
    Result<bool> keys = db.hasTable(kPersonKeyTable);
    if (!keys)
        return keys.status();

    const Status stored = db.inWriteTransaction([&]() -> Status {
        Result<Statement> insert = db.prepare(sql);
        if (!insert)
            return insert.status();
        for (const RosterRow& row : plan.rows) {
            const bool withoutValues =
                row.importableWithoutValues() && rowsInError == RowsInError::ImportWithoutBadValues;
            if (!row.error && !withoutValues) {
                ++outcome.skippedErrors;
                continue;
            }
            if (row.duplicate && duplicates == DuplicateNames::Skip) {
                ++outcome.skippedDuplicates;
                continue;
            }
            (void)insert->reset();
            for (qsizetype c = 0; c < row.values.size(); ++c) {
                if (Status s = insert->bind(int(c) + 1, row.values[c]); !s)
                    return s;
            }
            if (Status s = insert->run(); !s)
                return Status::error(Status::Code::AtLine, {.number = row.line}, s);
            outcome.rowIds << db.lastInsertRowId();
            ++outcome.imported;
            if (withoutValues) {
                ++outcome.importedWithoutValues;
                for (const LeftOutValue& v : row.leftOut)
                    outcome.leftOut << RosterImported::LeftOut{row.line, row.name, v.column, v.text};
            }
        }
        if (keys.value() && outcome.imported > 0) {
            Result<KeyRefresh> refreshed = refreshPersonKeys(db);
            if (!refreshed)
                return refreshed.status();
        }
        return Status::ok();
    });
    if (!stored)
        return Status::error(Status::Code::RosterNotImported, stored);
    return outcome;
}

Result<PhotoMatchPlan> planPhotoMatch(Database& db, PersonKind kind, const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return Status::error(Status::Code::FolderMissing, {.path = folder});
    const TableDef& def = tableOf(kind);

    struct Person {
        qint64 rowId = 0;
        int count = 0;
        bool hasPhoto = false;
    };
    QHash<QString, Person> people;
    Result<Statement> stmt = db.prepare(QStringLiteral("SELECT rowid, \"姓名\", \"照片\" IS NOT NULL AND length(\"照片\") > 0 FROM %1")
                                            .arg(quoteIdentifier(def.name)));
    if (!stmt)
        return stmt.status();
    if (Status s = stmt->forEachRow([&] {
            Person& p = people[nameKey(stmt->column(1).toString())];
            p.rowId = stmt->columnInt64(0);
            p.hasPhoto = stmt->columnInt64(2) != 0;
            ++p.count;
        });
        !s)
        return s;

    PhotoMatchPlan plan;
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")},
                                                  QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    QHash<QString, int> filesPerName;
    for (const QFileInfo& file : files)
        ++filesPerName[nameKey(file.completeBaseName())];
    for (const QFileInfo& file : files) {
        const QString key = nameKey(file.completeBaseName());
        const auto person = people.constFind(key);
        if (person == people.cend()) {
            plan.noSuchPerson << file.fileName();
        } else if (person->count > 1 || filesPerName.value(key) > 1) {
            plan.sharedName << file.fileName();
        } else if (!isJpeg(file.filePath())) {
            plan.notJpeg << file.fileName();
        } else {
            plan.matched << PhotoMatch{file.filePath(), file.completeBaseName(), person->rowId, person->hasPhoto};
        }
    }
    return plan;
}

Status storePhotoFile(Database& db, const QString& table, qint64 rowId, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::error(Status::Code::PhotoNotRead, {.path = path, .reason = file.errorString()});
    Result<Statement> update =
        db.prepare(QStringLiteral("UPDATE %1 SET \"照片\" = ? WHERE rowid = ?").arg(quoteIdentifier(table)));
    if (!update)
        return update.status();
    // Written in pieces through the blob interface: a photo is never held twice in memory.
    if (Status s = update->bindZeroBlob(1, file.size()); !s)
        return s;
    if (Status s = update->bind(2, rowId); !s)
        return s;
    if (Status s = update->run(); !s)
        return s;
    Result<BlobHandle> blob = BlobHandle::open(db, table, schema::kPhotoColumn, rowId, true);
    if (!blob)
        return blob.status();
    QByteArray chunk;
    qint64 offset = 0;
    while (!(chunk = file.read(256 * 1024)).isEmpty()) {
        if (Status s = blob->write(chunk.constData(), int(chunk.size()), offset); !s)
            return s;
        offset += chunk.size();
    }
    if (offset != file.size())
        return Status::error(Status::Code::PhotoIncomplete, {.path = path});
    // The old photo's preview goes with it; the views make one of the new photo when they first show it.
    return previews::remove(db, table, rowId);
}

Result<int> applyPhotoMatch(Database& db, PersonKind kind, const PhotoMatchPlan& plan, bool replaceExisting)
{
    const TableDef& def = tableOf(kind);
    int stored = 0;
    const Status done = db.inWriteTransaction([&]() -> Status {
        for (const PhotoMatch& match : plan.matched) {
            if (match.replaces && !replaceExisting)
                continue;
            if (Status s = storePhotoFile(db, def.name, match.rowId, match.file); !s)
                return s;
            ++stored;
        }
        return Status::ok();
    });
    if (!done)
        return Status::error(Status::Code::PhotosNotStored, done);
    return stored;
}

} // namespace mb
