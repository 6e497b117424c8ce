/*
 * Turns record text into HTML fragments whose content shows only as text, never as markup.
 * escapeHtml is the step every path uses. paragraphsHtml evens out line ends and splits paragraphs
 * at blank lines. documentHtml walks a rich-text document block by block, keeping only bold,
 * italic, underline and centring. Text is always escaped before these functions wrap it in their
 * own tags.
 */
#include "core/web/WebHtml.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace mb::web {

QString escapeHtml(const QString& text)
{
    QString out;
    // Leaves room for about one escape per eight characters, so most texts need no regrowth.
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        case u'\'':
            out += QLatin1String("&#39;");
            break;
        default:
            // Control characters other than line breaks and tabs have no place in a page (and tidy refuses them).
            if (c.unicode() < 0x20 && c != u'\n' && c != u'\t')
                out += QLatin1Char(' ');
            else
                out += c;
        }
    }
    return out;
}

namespace {

// Expects text that is already escaped: the <br> it inserts must not be escaped again.
QString withBreaks(const QString& escaped)
{
    QString s = escaped;
    s.replace(QLatin1Char('\n'), QLatin1String("<br>\n"));
    return s;
}

} // namespace

QString paragraphsHtml(const QString& text)
{
    QString normal = text;
    // Every line-end form becomes \n first. CRLF is replaced before a lone CR, so \r\n gives one
    // break, not two. 0x2029 and 0x2028 are the Unicode paragraph and line separators.
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normal.replace(QChar(0x2029), QLatin1Char('\n'));
    normal.replace(QChar(0x2028), QLatin1Char('\n'));
    QString out;
    // Three or more breaks split at the first pair, and trimmed() removes the leftover \n:
    // "a\n\n\nb" gives "a" and "\nb", so <p>a</p>\n<p>b</p>.
    const QStringList paragraphs = normal.split(QLatin1String("\n\n"), Qt::SkipEmptyParts);
    for (const QString& p : paragraphs) {
        const QString trimmed = p.trimmed();
        if (!trimmed.isEmpty())
            out += QLatin1String("<p>") + withBreaks(escapeHtml(trimmed)) + QLatin1String("</p>\n");
    }
    return out;
}

QString documentHtml(const QTextDocument& document)
{
    QString out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text().trimmed().isEmpty())
            continue;
        const bool centred = block.blockFormat().alignment() & Qt::AlignHCenter;
        out += centred ? QLatin1String("<p class=\"centred\">") : QLatin1String("<p>");
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            if (f.isImageFormat())
                continue;
            QString text = escapeHtml(fragment.text());
            text.replace(QChar(0x2028), QLatin1String("<br>"));
            // The object-replacement character that inline objects leave in the text is removed,
            // so no stray glyph shows.
            text.replace(QChar(QChar::ObjectReplacementCharacter), QString());
            if (text.isEmpty())
                continue;
            if (f.fontUnderline())
                text = QLatin1String("<u>") + text + QLatin1String("</u>");
            if (f.fontItalic())
                text = QLatin1String("<em>") + text + QLatin1String("</em>");
            // The tags nest as <strong><em><u>…</u></em></strong>; DemiBold and heavier count as
            // bold.
            if (f.fontWeight() >= QFont::DemiBold)
                text = QLatin1String("<strong>") + text + QLatin1String("</strong>");
            out += text;
        }
        out += QLatin1String("</p>\n");
    }
    return out;
}

} // namespace mb::web
