#pragma once

#include "core/storage/Schema.h"
#include "core/storage/Status.h"

#include <QDate>
#include <QVariant>

namespace mb {

// The rules a value of a column follows, written once for the reader, the writer and the checks of a pending row.
// Dates are typed as "yyyy-M-d" and stored as ISO text; text columns hold at most their declared size.

// Reads a date typed as year-month-day ("1985-3-7"), blanks around it allowed; false when it is no real date.
bool parseDate(const QString& text, QDate* date);
// A date in the form it is typed and shown ("1985-3-7"); empty for no date.
QString typedDate(const QDate& date);
// A value kept as stored text (a date in ISO form) as the views show it: a date in its typed form, anything else,
// and a date that is none, as it is.
QString displayedValue(const ColumnDef& column, const QString& stored);

// The form a value is stored and searched in: a date as ISO text, text that is no date as null; other columns keep
// the value as it is.
QVariant storedValue(const ColumnDef& column, QVariant value);

// The form a stored value is handed out in: a date as QDate, even one written by hand in the typed form; a value
// that is no date at all stays as stored so that nothing is lost.
QVariant readValue(const ColumnDef& column, QVariant stored);

// Refuses a value longer than the column's size or a date that is none, with a message naming the column. Null and,
// for dates, blank text mean "no value" and pass.
Status checkValue(const ColumnDef& column, const QVariant& value);

} // namespace mb
