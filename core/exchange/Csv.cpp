#include "core/exchange/Csv.h"

#include <QStringDecoder>

#include <utility>

namespace mb {

namespace {

Status notText()
{
    return Status::error(Status::Code::NotCsv);
}

bool startsWith(const QByteArray& bytes, const char* prefix)
{
    return bytes.startsWith(QByteArray(prefix));
}

// Control characters other than tab and line breaks do not occur in a roster typed by people.
bool looksBinary(QStringView text)
{
    qsizetype controls = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0 || u == 0xFFFD)
            return true;
        if (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n')
            ++controls;
    }
    return controls > 0 && controls * 100 >= text.size();
}

QChar guessDelimiter(QStringView text)
{
    int commas = 0;
    int tabs = 0;
    bool quoted = false;
    for (QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u'\n' || c == u'\r'))
            break;
        else if (!quoted && c == u',')
            ++commas;
        else if (!quoted && c == u'\t')
            ++tabs;
    }
    return tabs > commas ? QLatin1Char('\t') : QLatin1Char(',');
}

} // namespace

Result<QString> decodeTextFile(const QByteArray& bytes, QString* encoding)
{
    QString name;
    QString text;
    if (startsWith(bytes, kUtf8Bom)) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        text = decoder(QByteArrayView(bytes).sliced(3));
        if (decoder.hasError())
            return notText();
        name = QStringLiteral("UTF-8");
    } else if (startsWith(bytes, "\xFF\xFE") || startsWith(bytes, "\xFE\xFF")) {
        QStringDecoder decoder(bytes[0] == '\xFF' ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        text = decoder(QByteArrayView(bytes).sliced(2));
        if (decoder.hasError())
            return notText();
        name = QStringLiteral("UTF-16");
    } else {
        if (bytes.contains('\0'))
            return notText();
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8(bytes);
        name = QStringLiteral("UTF-8");
        if (utf8.hasError()) {
            // Not UTF-8: what spreadsheet programs on Chinese systems write. The name is not one that
            // QStringConverter knows by enum, only by ICU's name.
            QStringDecoder gb("GB18030");
            if (!gb.isValid())
                return Status::error(Status::Code::NoGb18030);
            text = gb(bytes);
            if (gb.hasError())
                return notText();
            name = QStringLiteral("GB18030");
        }
    }
    if (looksBinary(text))
        return notText();
    if (encoding)
        *encoding = name;
    return text;
}

Result<CsvTable> parseCsv(const QByteArray& bytes)
{
    QString encoding;
    Result<QString> text = decodeTextFile(bytes, &encoding);
    if (!text)
        return text.status();
    Result<CsvTable> table = parseCsvText(text.value());
    if (table)
        table->encoding = encoding;
    return table;
}

Result<CsvTable> parseCsvText(const QString& text)
{
    CsvTable table;
    table.delimiter = guessDelimiter(text);
    const QChar delimiter = table.delimiter;

    int line = 1;
    CsvRow row;
    row.line = 1;
    QString field;
    bool quoted = false;      // inside a quoted field
    bool wasQuoted = false;   // the current field began with a quote
    bool rowHasContent = false;
    int quoteLine = 0;

    auto endField = [&] {
        row.fields << std::exchange(field, QString());
        wasQuoted = false;
    };
    auto endRow = [&] {
        endField();
        // A blank line is no record.
        if (rowHasContent)
            table.rows << std::exchange(row, CsvRow());
        else
            row = CsvRow();
        rowHasContent = false;
    };
    // The characters from `i` on up to the first that ends a run: the run is taken whole, not character by
    // character.
    const auto runEnd = [&](qsizetype i, auto ends) {
        while (i < text.size() && !ends(text[i]))
            ++i;
        return i;
    };

    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n') {
                    ++line;
                } else if (c == u'\r') {
                    if (!(i + 1 < n && text[i + 1] == u'\n'))
                        ++line;
                } else {
                    const qsizetype end = runEnd(i + 1, [](QChar x) { return x == u'"' || x == u'\n' || x == u'\r'; });
                    field += QStringView(text).sliced(i, end - i);
                    i = end - 1;
                    continue;
                }
                field += c;
            }
            continue;
        }
        if (c == u'"' && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
            rowHasContent = true;
            quoteLine = line;
        } else if (c == delimiter) {
            rowHasContent = true;
            endField();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRow();
            ++line;
            row.line = line;
        } else {
            // A quote inside an unquoted field, or text after a closing quote, is kept as written.
            const qsizetype end =
                runEnd(i + 1, [delimiter](QChar x) { return x == delimiter || x == u'\n' || x == u'\r'; });
            field += QStringView(text).sliced(i, end - i);
            i = end - 1;
            rowHasContent = true;
        }
    }
    if (quoted)
        return Status::error(Status::Code::UnpairedQuote, {.number = quoteLine});
    if (rowHasContent || !field.isEmpty())
        endRow();
    if (table.rows.isEmpty())
        return Status::error(Status::Code::EmptyFile);
    return table;
}

namespace {

// The value, after any apostrophes it starts with, begins with what a spreadsheet reads as a formula.
bool readsAsFormula(QStringView value)
{
    qsizetype i = 0;
    while (i < value.size() && value[i] == u'\'')
        ++i;
    if (i == value.size())
        return false;
    const char16_t c = value[i].unicode();
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

} // namespace

QString asSpreadsheetText(const QString& value)
{
    return readsAsFormula(value) ? QLatin1Char('\'') + value : value;
}

QString fromSpreadsheetText(const QString& field)
{
    return field.startsWith(QLatin1Char('\'')) && readsAsFormula(QStringView(field).sliced(1)) ? field.mid(1) : field;
}

QByteArray csvRecord(const QStringList& fields)
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        const QString& f = fields[i];
        const bool quote = f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) ||
                           f.contains(QLatin1Char('\n')) || f.contains(QLatin1Char('\r')) ||
                           f.contains(QLatin1Char('\t')) || (!f.isEmpty() && (f.front().isSpace() || f.back().isSpace()));
        if (quote) {
            QString doubled = f;
            doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            out += '"' + doubled.toUtf8() + '"';
        } else {
            out += f.toUtf8();
        }
    }
    out += "\r\n";
    return out;
}

} // namespace mb
