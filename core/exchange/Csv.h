#pragma once

#include "core/storage/Status.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace mb {

// One record of a CSV file and the line of the file where it starts (1-based), for messages.
struct CsvRow {
    int line = 0;
    QStringList fields;
};

struct CsvTable {
    QList<CsvRow> rows;
    QChar delimiter = QLatin1Char(',');
    QString encoding; // "UTF-8", "UTF-16", "GB18030": what the bytes were read as
};

// Reads the bytes of a text file as spreadsheet programs write it: UTF-8 with or without a byte-order mark,
// UTF-16 with one ("Unicode text"), otherwise GB18030 (Chinese Windows). Refuses what is not text.
Result<QString> decodeTextFile(const QByteArray& bytes, QString* encoding = nullptr);

// Parses comma- or tab-separated text (RFC 4180: quoted fields may hold delimiters, doubled quotes and line
// breaks). The delimiter is whichever of comma and tab the first record has more of outside quotes. Blank lines
// are skipped. An empty file, a binary file and an unclosed quote are refused.
Result<CsvTable> parseCsv(const QByteArray& bytes);
Result<CsvTable> parseCsvText(const QString& text);

// One record as a CSV line ending in CRLF; fields are quoted when they hold a comma, quote, line break or an
// edge space.
QByteArray csvRecord(const QStringList& fields);
// A spreadsheet runs a cell that starts with = + - @ (or a tab or carriage return before one) as a formula; one that
// starts with an apostrophe it takes as text and shows without it. An exported value is written as text when it
// starts with one of those characters after any apostrophes of its own: "=1+1" as "'=1+1", "'=1" as "''=1", while
// "'s" stays as it is. The import takes that one apostrophe off again, so every value reads back unchanged.
QString asSpreadsheetText(const QString& value);
QString fromSpreadsheetText(const QString& field);
// What starts a UTF-8 CSV file so that spreadsheet programs read it as UTF-8 rather than the local code page.
inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

} // namespace mb
