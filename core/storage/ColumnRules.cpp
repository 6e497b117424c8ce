/*
 * Applies the date and length rules of a column on the way in and out of storage. parseDate reads
 * the typed year-month-day form through a fast path for plain ASCII digits and a regular
 * expression for the rest. storedValue turns input into ISO text. readValue turns stored text back
 * into a QDate, accepting ISO or the typed form. displayedValue and checkValue build on these, so
 * reading, writing and checking share one definition of a date.
 */
#include "core/storage/ColumnRules.h"

#include <QRegularExpression>

namespace mb {

namespace {

// The declared size counts characters as a person sees them: a character outside the BMP counts once.
qsizetype characterCount(const QString& text)
{
    qsizetype count = 0;
    for (QChar c : text) {
        // A character outside the BMP is a high and a low surrogate, and only the high one counts,
        // so a text of one emoji and one letter counts 2.
        if (!c.isLowSurrogate())
            ++count;
    }
    return count;
}

} // namespace

bool parseDate(const QString& text, QDate* date)
{
    // Most dates come as the program writes them, ASCII digits without spaces; they skip the expression, which is
    // most of the time of an import's checks. The fields read as the expression reads them.
    const auto asciiNumber = [&](qsizetype from, qsizetype to, int* value) {
        *value = 0;
        // An empty field would pass this loop as 0. The length tests on the dashes keep every
        // field at one digit or more.
        for (qsizetype i = from; i < to; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return false;
            *value = *value * 10 + (c - u'0');
        }
        return true;
    };
    const qsizetype firstDash = text.indexOf(u'-');
    const qsizetype secondDash = firstDash < 0 ? -1 : text.indexOf(u'-', firstDash + 1);
    int year = 0;
    int month = 0;
    int day = 0;
    // For "1985-3-7": firstDash is 4, secondDash is 6, the month field is one digit and the day
    // field (size 8 minus 6) is one, giving 1985, 3 and 7. Blanks around the date, non-ASCII
    // digits or a third field fail these tests and go on to the expression.
    if (firstDash == 4 && secondDash - firstDash >= 2 && secondDash - firstDash <= 3 && text.size() - secondDash >= 2
        && text.size() - secondDash <= 3 && asciiNumber(0, firstDash, &year)
        && asciiNumber(firstDash + 1, secondDash, &month) && asciiNumber(secondDash + 1, text.size(), &day)) {
        const QDate parsed(year, month, day);
        // A date that is no real one, such as "1985-2-30", is refused here without trying the
        // expression, which would reach the same fields.
        if (!parsed.isValid())
            return false;
        *date = parsed;
        return true;
    }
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
    // "M" and "d" write no leading zero, so 7 March 1985 becomes "1985-3-7".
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
    // A QDate that is invalid is stored as null.
    return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant();
}

QVariant readValue(const ColumnDef& column, QVariant stored)
{
    if (column.type != ColumnType::Date || stored.isNull())
        return stored;
    const QString text = stored.toString();
    // ISO is tried first, as the program stores it. The typed form covers values written by hand.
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
        // A QDate must be valid. Text passes when it is blank, and otherwise only when it parses
        // as a real date.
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
