#pragma once

#include "core/storage/Status.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringDecoder>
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

// Parses CSV text handed over in pieces exactly as parseCsvText parses it whole: a file of any size is read a piece at
// a time, and records come out as they end.
class CsvParser {
public:
    // The next piece; `last` with (or after) the final one. Records that ended are appended to `out`.
    void feed(QStringView text, bool last, QList<CsvRow>& out);
    QChar delimiter() const { return m_delimiter; }
    // After the last piece: the line where a quote that was never closed opened, or 0.
    int unpairedQuoteLine() const { return m_quoted ? m_quoteLine : 0; }

private:
    qsizetype parse(QStringView text, bool last, QList<CsvRow>& out);

    QString m_pending; // text not parsed yet: a piece that ends where the next character decides
    QChar m_delimiter = QLatin1Char(',');
    bool m_delimiterKnown = false;
    int m_line = 1;
    CsvRow m_row{1, {}};
    QString m_field;
    bool m_quoted = false;    // inside a quoted field
    bool m_wasQuoted = false; // the current field began with a quote
    bool m_rowHasContent = false;
    int m_quoteLine = 0;
};

// A CSV file read record by record, a piece at a time, with what parseCsv checks: the encoding, that it is text,
// paired quotes. The records are those parseCsv gives for the same bytes.
class CsvReader {
public:
    // `encoding` as CsvTable::encoding names it, or empty to take UTF-8 unless a byte-order mark says otherwise.
    Status open(const QString& path, const QString& encoding = {});
    // The next record; false at the end of the file or on an error (then status() says which).
    bool next(CsvRow& row);
    Status status() const { return m_status; }
    // Without a byte-order mark or a given encoding the file was taken as UTF-8, and it is not: read it as GB18030.
    bool notUtf8() const { return m_notUtf8; }
    QString encoding() const { return m_encodingName; }
    QChar delimiter() const { return m_parser.delimiter(); }
    // A digest of every byte read: after the end, of the whole file, to tell whether it changed between readings.
    QByteArray digest() { return m_hash.result(); }

private:
    bool readPiece();
    bool fail(Status status);

    QFile m_file;
    QStringDecoder m_decoder;
    QString m_encodingName;
    bool m_guessedUtf8 = false; // UTF-8 for want of a mark: GB18030 when that fails
    bool m_withoutMark = false; // a NUL byte then tells a binary file
    bool m_started = false;
    bool m_done = false;
    bool m_notUtf8 = false;
    CsvParser m_parser;
    QList<CsvRow> m_ready;
    qsizetype m_readyAt = 0;
    QCryptographicHash m_hash{QCryptographicHash::Sha1};
    qint64 m_characters = 0;
    qint64 m_controls = 0;
    Status m_status;
};

// What reading a whole CSV file tells, with its first records.
struct CsvFileSummary {
    QString encoding;
    QChar delimiter = QLatin1Char(',');
    qint64 records = 0;
    int widest = 0;      // the most fields of one record
    QList<CsvRow> first; // the first records, as many as asked for
    QByteArray digest;   // see CsvReader::digest
};

// Reads the file once (twice when it turns out not to be UTF-8) and refuses it as parseCsv refuses its bytes.
Result<CsvFileSummary> scanCsvFile(const QString& path, int keepFirst);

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
