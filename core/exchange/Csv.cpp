/*
 * Turns the bytes of a spreadsheet export into records, and writes records back out.
 * decodeTextFile chooses the encoding: a byte-order mark first, then strict UTF-8, then GB18030.
 * It also refuses text that looks binary. parseCsv and parseCsvText run one CsvParser over the
 * whole text. CsvReader applies the same checks to a file read in 256 KiB pieces: it feeds each
 * decoded piece to its CsvParser, hands out records as they end, and hashes every byte it reads.
 * scanCsvFile reads a file through once, or a second time as GB18030 when the UTF-8 guess fails.
 * csvRecord, asSpreadsheetText and fromSpreadsheetText serve the export side and make its round
 * trip exact.
 */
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
        // NUL and the replacement character refuse the text at once, whatever their count.
        if (u == 0 || u == 0xFFFD)
            return true;
        if (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n')
            ++controls;
    }
    // Other control characters refuse it only when they make up at least 1% of it: 3 in 250
    // characters gives 300 >= 250 and is refused, while 2 in 250 is not.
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

// Whether the first record of `text` ends within it (an unquoted line break), so the delimiter can be guessed.
bool firstRecordEnds(QStringView text)
{
    bool quoted = false;
    for (QChar c : text) {
        // A doubled quote inside a quoted field toggles the flag twice and leaves it as it was, so
        // only a real closing quote changes the state.
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u'\n' || c == u'\r'))
            return true;
    }
    return false;
}

} // namespace

Result<QString> decodeTextFile(const QByteArray& bytes, QString* encoding)
{
    // A mark decides first and is cut from the text. Without one, a NUL byte refuses the bytes
    // before decoding, because NUL is valid UTF-8 and would not trip the decoder. Strict UTF-8 is
    // tried before GB18030, so plain ASCII is reported as UTF-8. The binary test runs last, on
    // whichever text came out, and `encoding` is set only on success.
    QString name;
    QString text;
    if (startsWith(bytes, kUtf8Bom)) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        text = decoder(QByteArrayView(bytes).sliced(3));
        if (decoder.hasError())
            return notText();
        name = QStringLiteral("UTF-8");
    } else if (startsWith(bytes, "\xFF\xFE") || startsWith(bytes, "\xFE\xFF")) {
        // The mark's first byte tells the byte order: FF FE is little-endian, FE FF big-endian.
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
    // A decoding failure passes its status through unchanged; the encoding name is attached only
    // when parsing succeeds.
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
    CsvParser parser;
    // The whole text goes in as one last piece. Nothing stays pending, and the delimiter is
    // guessed even when the text has no line break.
    parser.feed(text, true, table.rows);
    table.delimiter = parser.delimiter();
    // The unclosed quote is checked before emptiness. A file that is one open quote, such as "abc,
    // ends no record, and it reports the quote's line rather than EmptyFile.
    if (const int line = parser.unpairedQuoteLine())
        return Status::error(Status::Code::UnpairedQuote, {.number = line});
    if (table.rows.isEmpty())
        return Status::error(Status::Code::EmptyFile);
    return table;
}

void CsvParser::feed(QStringView text, bool last, QList<CsvRow>& out)
{
    if (m_pending.isEmpty() && m_delimiterKnown) {
        // The usual case: the piece is parsed where it lies, and only its undecided end is kept.
        const qsizetype used = parse(text, last, out);
        // A copy is kept because `text` is a view of the caller's string and cannot be held past
        // this call.
        m_pending = text.sliced(used).toString();
        return;
    }
    m_pending += text;
    if (!m_delimiterKnown) {
        // The delimiter is guessed from the first record: wait until it is whole.
        if (!last && !firstRecordEnds(m_pending))
            return;
        m_delimiter = guessDelimiter(m_pending);
        m_delimiterKnown = true;
    }
    // Moved out of m_pending so the unparsed tail can be stored back into it while `pending` still
    // owns the characters the view points into.
    const QString pending = std::exchange(m_pending, QString());
    const qsizetype used = parse(pending, last, out);
    m_pending = QStringView(pending).sliced(used).toString();
}

// Parses `text` up to where the next piece could change its reading (a quote or carriage return at its very end);
// the count of characters used.
qsizetype CsvParser::parse(QStringView text, bool last, QList<CsvRow>& out)
{
    const QChar delimiter = m_delimiter;
    auto endField = [&] {
        m_row.fields << std::exchange(m_field, QString());
        m_wasQuoted = false;
    };
    auto endRow = [&] {
        endField();
        // A blank line is no record.
        if (m_rowHasContent)
            out << std::exchange(m_row, CsvRow());
        else
            m_row = CsvRow();
        m_rowHasContent = false;
    };
    // The characters from `i` on up to the first that ends a run: the run is taken whole, not character by
    // character.
    const auto runEnd = [&](qsizetype i, auto ends) {
        while (i < text.size() && !ends(text[i]))
            ++i;
        return i;
    };

    const qsizetype n = text.size();
    qsizetype stop = n;
    // A quote in the last place may be half of a doubled pair or a closing quote, and a carriage
    // return may be followed by a line feed in the next piece. Unless this is the last piece, that
    // character is held back and handed over with the next one.
    if (!last && n > 0 && (text[n - 1] == u'"' || text[n - 1] == u'\r'))
        stop = n - 1;
    qsizetype i = 0;
    for (; i < stop; ++i) {
        const QChar c = text[i];
        if (m_quoted) {
            if (c == u'"') {
                // A doubled quote inside quotes is one literal quote. The look-ahead always sees
                // the real next character, because a quote in the last place was held back above.
                if (i + 1 < n && text[i + 1] == u'"') {
                    m_field += c;
                    ++i;
                } else {
                    m_quoted = false;
                }
            } else {
                // Line breaks inside a quoted field stay in the value but are still counted, so
                // the next record's line number stays right. CRLF counts once, on its LF.
                if (c == u'\n') {
                    ++m_line;
                } else if (c == u'\r') {
                    if (!(i + 1 < n && text[i + 1] == u'\n'))
                        ++m_line;
                } else {
                    // Any other character starts a run copied as one slice up to the next quote or
                    // break. `i` is set to the run's last character because the loop adds one.
                    const qsizetype end = runEnd(i + 1, [](QChar x) { return x == u'"' || x == u'\n' || x == u'\r'; });
                    m_field += text.sliced(i, end - i);
                    i = end - 1;
                    continue;
                }
                m_field += c;
            }
            continue;
        }
        // A quote opens a quoted field only as the field's first character, and only once per
        // field. After "" closes an empty field, another quote falls to the else branch and is
        // kept as text. An opened quote also makes a line that holds only "" a record.
        if (c == u'"' && m_field.isEmpty() && !m_wasQuoted) {
            m_quoted = true;
            m_wasQuoted = true;
            m_rowHasContent = true;
            // The opening line is kept so an unclosed quote can be reported where it began.
            m_quoteLine = m_line;
        } else if (c == delimiter) {
            m_rowHasContent = true;
            endField();
        } else if (c == u'\r' || c == u'\n') {
            // CRLF is one break. The new row's line is the one after the break just counted.
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRow();
            ++m_line;
            m_row.line = m_line;
        } else {
            // A quote inside an unquoted field, or text after a closing quote, is kept as written.
            const qsizetype end =
                runEnd(i + 1, [delimiter](QChar x) { return x == delimiter || x == u'\n' || x == u'\r'; });
            m_field += text.sliced(i, end - i);
            i = end - 1;
            m_rowHasContent = true;
        }
    }
    // The final record needs no trailing line break. A record still inside quotes is left open for
    // unpairedQuoteLine to report.
    if (last && !m_quoted && (m_rowHasContent || !m_field.isEmpty()))
        endRow();
    // Returning `i` rather than `stop` counts a doubled quote that ended on the held-back
    // character as used, so it is not read twice.
    return std::min(i, n);
}

Status CsvReader::open(const QString& path, const QString& encoding)
{
    // Only opens the file and notes the encoding to use; nothing is read until next().
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return Status::error(Status::Code::CannotReadFile, {.path = path, .reason = m_file.errorString()});
    m_encodingName = encoding;
    return Status::ok();
}

bool CsvReader::fail(Status status)
{
    // After this, m_done makes next() return false at once, and records not yet handed out are
    // dropped. Records handed out earlier stay given, so a caller must check status() after its
    // loop.
    m_status = std::move(status);
    m_done = true;
    m_ready.clear();
    m_readyAt = 0;
    return false;
}

// Reads, decodes and parses the next piece of the file; false at the end or on an error.
bool CsvReader::readPiece()
{
    constexpr qint64 kPiece = 256 * 1024;
    QByteArray bytes = m_file.read(kPiece);
    // An empty read with no error is the end of the file; it goes on as a last, empty piece so the
    // parser can close its final record.
    if (bytes.isEmpty() && m_file.error() != QFileDevice::NoError)
        return fail(Status::error(Status::Code::CannotReadFile, {.path = m_file.fileName(), .reason = m_file.errorString()}));
    // Every byte is hashed, the byte-order mark included, so digest() covers the file exactly.
    m_hash.addData(bytes);
    QByteArrayView piece(bytes);
    if (!m_started) {
        m_started = true;
        // Decided by the first bytes, as decodeTextFile decides.
        while (piece.size() < 3 && !m_file.atEnd()) {
            const QByteArray more = m_file.read(kPiece);
            if (more.isEmpty())
                break;
            m_hash.addData(more);
            bytes += more;
            piece = QByteArrayView(bytes);
        }
        if (piece.startsWith(QByteArrayView(kUtf8Bom))) {
            m_decoder = QStringDecoder(QStringDecoder::Utf8);
            m_encodingName = QStringLiteral("UTF-8");
            piece = piece.sliced(3);
        } else if (piece.startsWith("\xFF\xFE") || piece.startsWith("\xFE\xFF")) {
            m_decoder = QStringDecoder(piece[0] == '\xFF' ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
            m_encodingName = QStringLiteral("UTF-16");
            piece = piece.sliced(2);
        } else if (m_encodingName == u"GB18030") {
            // Not UTF-8, as an earlier reading found: what spreadsheet programs on Chinese systems write.
            m_decoder = QStringDecoder("GB18030");
            if (!m_decoder.isValid())
                return fail(Status::error(Status::Code::NoGb18030));
            m_withoutMark = true;
        } else {
            m_decoder = QStringDecoder(QStringDecoder::Utf8);
            m_encodingName = QStringLiteral("UTF-8");
            m_withoutMark = true;
            m_guessedUtf8 = true;
        }
    }
    // Without a mark, each piece's bytes get the NUL test that decodeTextFile runs on the whole
    // file.
    if (m_withoutMark && piece.contains('\0'))
        return fail(notText());
    // The decoder keeps a character split across two pieces for its next call, so a piece may end
    // anywhere.
    const QString text = m_decoder(piece);
    if (m_decoder.hasError()) {
        // Only a failed UTF-8 guess sets notUtf8. A failure of a marked file, or of GB18030, is
        // final.
        m_notUtf8 = m_guessedUtf8;
        return fail(notText());
    }
    // This is looksBinary spread over pieces. NUL or a replacement character refuses at once, and
    // the 1% share of control characters is judged at the end over every character read.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0 || u == 0xFFFD)
            return fail(notText());
        if (u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n')
            ++m_controls;
    }
    m_characters += text.size();
    // The piece is last when the read came back empty or the file is now at its end. Parsing then
    // closes the final record and the whole-file checks run.
    const bool last = bytes.isEmpty() || m_file.atEnd();
    m_parser.feed(text, last, m_ready);
    if (!last)
        return true;
    m_done = true;
    if (m_controls > 0 && m_controls * 100 >= m_characters)
        return fail(notText());
    if (const int line = m_parser.unpairedQuoteLine())
        return fail(Status::error(Status::Code::UnpairedQuote, {.number = line}));
    return true;
}

bool CsvReader::next(CsvRow& row)
{
    // A piece may end no record, as with a long quoted field, so reading goes on until a record is
    // ready or the file is done.
    while (m_readyAt >= m_ready.size()) {
        m_ready.clear();
        m_readyAt = 0;
        if (m_done || !readPiece())
            return false;
    }
    row = std::move(m_ready[m_readyAt++]);
    return true;
}

Result<CsvFileSummary> scanCsvFile(const QString& path, int keepFirst)
{
    QString encoding;
    for (;;) {
        CsvReader reader;
        if (Status s = reader.open(path, encoding); !s)
            return s;
        CsvFileSummary summary;
        CsvRow row;
        // Every record is counted, but only the first keepFirst are kept, so memory stays at one
        // piece plus those records.
        while (reader.next(row)) {
            ++summary.records;
            summary.widest = std::max(summary.widest, int(row.fields.size()));
            if (summary.first.size() < keepFirst)
                summary.first << std::move(row);
        }
        // The first pass opens with no encoding. When it failed only because its UTF-8 guess
        // failed, a second pass names GB18030, and the now nonempty `encoding` stops a third.
        if (reader.notUtf8() && encoding.isEmpty()) {
            encoding = QStringLiteral("GB18030");
            continue;
        }
        // The status is checked after the loop because next() returns false both at the end and on
        // an error.
        if (!reader.status())
            return reader.status();
        if (summary.records == 0)
            return Status::error(Status::Code::EmptyFile);
        summary.encoding = reader.encoding();
        summary.delimiter = reader.delimiter();
        summary.digest = reader.digest();
        return summary;
    }
}

namespace {

// The value, after any apostrophes it starts with, begins with what a spreadsheet reads as a formula.
bool readsAsFormula(QStringView value)
{
    qsizetype i = 0;
    while (i < value.size() && value[i] == u'\'')
        ++i;
    // An empty value, or one of apostrophes only, is not a formula, so asSpreadsheetText leaves
    // "'" as it is.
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
    // One apostrophe is removed, and only when what follows still reads as a formula: "''=1" gives
    // "'=1", while "'s" is left alone.
    return field.startsWith(QLatin1Char('\'')) && readsAsFormula(QStringView(field).sliced(1)) ? field.mid(1) : field;
}

QByteArray csvRecord(const QStringList& fields)
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        const QString& f = fields[i];
        // Tabs are quoted too, so on import a tab inside a value is never counted by
        // guessDelimiter; the written delimiter is always a comma. Example: a"b is written as
        // "a""b".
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
