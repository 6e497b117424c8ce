#include "core/intro/RtfWriter.h"
#include "core/common/Twips.h"

#include <QColor>
#include <QFont>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>

#include <cmath>

namespace mb {

namespace {

// Used only when a font has a pixel size but no point size: 16 pixels gives 12 points.
constexpr qreal kPointsPerPixel = 0.75; // 96 pixels per inch

// Indices handed out are positions in m_fonts and m_colors, and entries are only ever appended, so
// an index written into the body stays valid for the tables emitted afterwards.
class Writer {
public:
    // m_base fills every run's unset font properties; the encoder is created once and reset before
    // each use.
    explicit Writer(const QTextDocument& document)
        : m_document(document), m_base(document.defaultFont()), m_gb18030("GB18030")
    {
        fontIndex(family(m_base)); // font 0 is the document's default
    }

    QByteArray write()
    {
        QByteArray body;
        for (QTextBlock block = m_document.begin(); block.isValid(); block = block.next())
            writeBlock(block, body);

        // The header declares code page 936 and Chinese as the default language, matching the
        // GB18030 fallback bytes and the \fcharset134 of every font entry.
        QByteArray out;
        out += "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang2052\\deflangfe2052\n";
        out += "{\\fonttbl";
        for (qsizetype i = 0; i < m_fonts.size(); ++i) {
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset134 ";
            out += fontName(m_fonts[i]);
            out += ";}";
        }
        // The colour table opens with an empty entry (the lone ';'), which is why colorIndex
        // returns its position plus one.
        out += "}\n{\\colortbl;";
        for (const QColor& c : m_colors) {
            out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
                   QByteArray::number(c.blue()) + ';';
        }
        out += "}\n";
        out += body;
        out += "}\n";
        return out;
    }

private:
    static QString family(const QFont& font)
    {
        const QStringList families = font.families();
        return families.isEmpty() ? font.family() : families.first();
    }

    // A linear search returns the first index of a family, so a family used by many runs appears
    // once and keeps one \fN.
    qsizetype fontIndex(const QString& name)
    {
        qsizetype i = m_fonts.indexOf(name);
        if (i < 0) {
            i = m_fonts.size();
            m_fonts.append(name);
        }
        return i;
    }

    qsizetype colorIndex(const QColor& color)
    {
        // fromRgb(rgb()) drops alpha, so colours that differ only in transparency share one entry;
        // RTF colours have no alpha.
        const QColor opaque = QColor::fromRgb(color.rgb());
        qsizetype i = m_colors.indexOf(opaque);
        if (i < 0) {
            i = m_colors.size();
            m_colors.append(opaque);
        }
        return i + 1; // entry 0 is the automatic colour
    }

    void writeBlock(const QTextBlock& block, QByteArray& out)
    {
        const QTextBlockFormat bf = block.blockFormat();
        out += "\\pard";
        const Qt::Alignment a = bf.alignment();
        // Centre is tested before justify and right, so a combined flag resolves in that order;
        // anything else, including AlignLeft, gives \ql.
        if (a & Qt::AlignHCenter)
            out += "\\qc";
        else if (a & Qt::AlignJustify)
            out += "\\qj";
        else if (a & Qt::AlignRight)
            out += "\\qr";
        else
            out += "\\ql";
        // Qt stores margins and the first-line indent in pixels; writeTwips converts them and
        // omits any that round to zero.
        writeTwips(out, "\\li", bf.leftMargin());
        writeTwips(out, "\\ri", bf.rightMargin());
        writeTwips(out, "\\fi", bf.textIndent());

        bool anyRun = false;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Image fragments carry an object placeholder character, so the whole fragment is
            // skipped rather than written as text.
            if (!fragment.isValid() || fragment.charFormat().isImageFormat())
                continue;
            writeRunProperties(fragment.charFormat(), out);
            writeText(fragment.text(), out);
            anyRun = true;
        }
        if (!anyRun) // an empty paragraph keeps the formatting of its mark
            writeRunProperties(block.charFormat(), out);
        out += "\\par\n";
    }

    static void writeTwips(QByteArray& out, const char* word, qreal pixels)
    {
        // Rounded to whole twips; a value that rounds to 0 writes nothing, leaving the reader's
        // default of zero.
        const long twips = std::lround(pixels * qreal(kTwipsPerPixel));
        if (twips != 0)
            out += word + QByteArray::number(qlonglong(twips));
    }

    void writeRunProperties(const QTextCharFormat& format, QByteArray& out)
    {
        // resolve fills unset properties from the document's default font, so a run that only sets
        // bold still gets the default family and size.
        const QFont font = format.font().resolve(m_base);
        qreal points = font.pointSizeF();
        // Sizes are written in half-points: 10.5 points gives \fs21, and a font with neither size
        // set falls back to 12 points, \fs24.
        if (points <= 0 && font.pixelSize() > 0)
            points = font.pixelSize() * kPointsPerPixel;
        if (points <= 0)
            points = 12;
        // The same font for East Asian text (\dbch\af) as for the rest: word processors keep them apart.
        const QByteArray f = QByteArray::number(fontIndex(family(font)));
        // \plain clears inherited character properties first, so each run states every property it
        // has.
        out += "\\plain\\hich\\af" + f + "\\dbch\\af" + f + "\\loch\\f" + f;
        out += "\\fs" + QByteArray::number(qlonglong(std::lround(points * 2)));
        if (font.bold())
            out += "\\b";
        if (font.italic())
            out += "\\i";
        if (font.underline())
            out += "\\ul";
        if (font.strikeOut())
            out += "\\strike";
        const QBrush foreground = format.foreground();
        if (foreground.style() != Qt::NoBrush)
            out += "\\cf" + QByteArray::number(colorIndex(foreground.color()));
        // The space ends the last control word, so following text such as "b" is not read as part
        // of it.
        out += ' ';
        m_uc = -1; // \plain may or may not reset the fallback count in a reader: state it again
    }

    QByteArray gb18030(QStringView text)
    {
        // Resetting makes each call independent of earlier text; an empty or failed encoding
        // becomes a single '?'.
        m_gb18030.resetState();
        QByteArray bytes = m_gb18030(text);
        if (bytes.isEmpty() || m_gb18030.hasError())
            bytes = QByteArrayLiteral("?");
        return bytes;
    }

    void writeUnicode(char16_t unit, QByteArray& out)
    {
        out += "\\u" + QByteArray::number(qint16(unit)); // a signed 16-bit number, as readers expect
    }

    void writeFallback(const QByteArray& bytes, QByteArray& out)
    {
        for (const char b : bytes) {
            out += "\\'";
            // Each byte becomes \'hh in lower-case hex, padded to two digits.
            out += QByteArray::number(static_cast<unsigned char>(b), 16).rightJustified(2, '0');
        }
    }

    void setUc(qsizetype n, QByteArray& out)
    {
        if (n != m_uc) {
            out += "\\uc" + QByteArray::number(n);
            m_uc = n;
        }
    }

    void writeText(const QString& text, QByteArray& out)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t u = text[i].unicode();
            switch (u) {
            case u'\\':
            case u'{':
            case u'}':
                out += '\\';
                out += char(u);
                continue;
            case u'\t':
                out += "\\tab ";
                continue;
            case QChar::LineSeparator:
                out += "\\line ";
                continue;
            case QChar::Nbsp:
                out += "\\~";
                continue;
            default:
                break;
            }
            if (u >= 0x20 && u < 0x7F) {
                out += char(u);
                continue;
            }
            // Control characters and object placeholders have no place in the text.
            if (u < 0x20 || u == QChar::ObjectReplacementCharacter || u == 0xFDD0 || u == 0xFDD1)
                continue;
            if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                // Both halves as \uN; the fallback for the whole character follows the second.
                const QByteArray bytes = gb18030(QStringView(text).mid(i, 2));
                setUc(0, out);
                writeUnicode(u, out);
                setUc(bytes.size(), out);
                writeUnicode(text[i + 1].unicode(), out);
                writeFallback(bytes, out);
                ++i;
                continue;
            }
            const QByteArray bytes =
                QChar::isSurrogate(u) ? QByteArrayLiteral("?") : gb18030(QStringView(text).mid(i, 1));
            setUc(bytes.size(), out);
            writeUnicode(u, out);
            writeFallback(bytes, out);
        }
    }

    QByteArray fontName(const QString& name)
    {
        // Font names are written as code page 936 bytes, the way word processors write them for \fcharset134.
        QByteArray out;
        // An empty family name gives an entry with no name before its ';'.
        if (name.isEmpty())
            return out;
        const QByteArray bytes = gb18030(name);
        for (const char b : bytes) {
            const auto c = static_cast<unsigned char>(b);
            // Backslash, braces and ';' would break the font table entry, so they are escaped
            // along with any non-printable byte.
            if (c >= 0x20 && c < 0x7F && c != '\\' && c != '{' && c != '}' && c != ';') {
                out += b;
            } else {
                out += "\\'";
                out += QByteArray::number(c, 16).rightJustified(2, '0');
            }
        }
        return out;
    }

    const QTextDocument& m_document;
    const QFont m_base;
    QStringEncoder m_gb18030;
    QStringList m_fonts;
    QList<QColor> m_colors;
    qsizetype m_uc = -1;
};

} // namespace

QByteArray writeRtf(const QTextDocument& document)
{
    return Writer(document).write();
}

} // namespace mb
