#include "core/storage/ColumnRules.h"

#include <QRegularExpression>

namespace mb {

namespace {

// The declared size counts characters as a person sees them: a character outside the BMP counts once.
qsizetype characterCount(const QString& text)
{
    qsizetype count = 0;
    for (QChar c : text) {
        if (!c.isLowSurrogate())
            ++count;
    }
    return count;
}

} // namespace

bool parseDate(const QString& text, QDate* date)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{4})-(\\d{1,2})-(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    const QDate parsed(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!parsed.isValid())
        return false;
    *date = parsed;
    return true;
}

QString typedDate(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-M-d")) : QString();
}

QString displayedValue(const ColumnDef& column, const QString& stored)
{
    if (column.type != ColumnType::Date || stored.isEmpty())
        return stored;
    const QVariant read = readValue(column, stored);
    return read.typeId() == QMetaType::QDate ? typedDate(read.toDate()) : stored;
}

QVariant storedValue(const ColumnDef& column, QVariant value)
{
    if (column.type != ColumnType::Date || value.isNull())
        return value;
    QDate date;
    if (value.metaType().id() == QMetaType::QDate)
        date = value.toDate();
    else if (!parseDate(value.toString(), &date))
        return QVariant(); // a search for text that is no date matches nothing: NULL equals no value
    return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant();
}

QVariant readValue(const ColumnDef& column, QVariant stored)
{
    if (column.type != ColumnType::Date || stored.isNull())
        return stored;
    const QString text = stored.toString();
    QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid() || parseDate(text, &date))
        return date;
    return stored;
}

Status checkValue(const ColumnDef& column, const QVariant& value)
{
    if (value.isNull())
        return Status::ok();
    if (column.type == ColumnType::Text) {
        const qsizetype length = characterCount(value.toString());
        if (length > column.size) {
            return Status::error(Status::Code::ValueTooLong, {.name = column.name, .number = length, .limit = column.size});
        }
    } else if (column.type == ColumnType::Date) {
        QDate date;
        const bool refused = value.metaType().id() == QMetaType::QDate
                                 ? !value.toDate().isValid()
                                 : (!value.toString().trimmed().isEmpty() && !parseDate(value.toString(), &date));
        if (refused) {
            return Status::error(Status::Code::BadDate, {.name = column.name});
        }
    }
    return Status::ok();
}

} // namespace mb
