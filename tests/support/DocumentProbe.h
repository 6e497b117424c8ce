#pragma once

// Helpers that describe what a QTextDocument shows, for comparing documents in tests.

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

namespace mb::test {

// The text of each paragraph.
inline QStringList paragraphs(const QTextDocument& doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        out.append(b.text());
    return out;
}

inline QString alignmentName(Qt::Alignment a)
{
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignJustify)
        return QStringLiteral("justify");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    return QStringLiteral("left");
}

// Alignment and indents (in pixels) of each paragraph.
inline QStringList paragraphFormats(const QTextDocument& doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat f = b.blockFormat();
        out.append(QStringLiteral("%1 left=%2 right=%3 indent=%4")
                       .arg(alignmentName(f.alignment()))
                       .arg(f.leftMargin())
                       .arg(f.rightMargin())
                       .arg(f.textIndent()));
    }
    return out;
}

// What a character looks like: its format resolved against the document's default font.
inline QString describe(const QTextCharFormat& format, const QFont& base)
{
    const QFont f = format.font().resolve(base);
    const QStringList families = f.families();
    const QBrush fg = format.foreground();
    return QStringLiteral("%1 %2pt%3%4%5%6 %7")
        .arg(families.isEmpty() ? f.family() : families.first())
        .arg(f.pointSizeF())
        .arg(f.bold() ? QStringLiteral(" bold") : QString())
        .arg(f.italic() ? QStringLiteral(" italic") : QString())
        .arg(f.underline() ? QStringLiteral(" underline") : QString())
        .arg(f.strikeOut() ? QStringLiteral(" strike") : QString())
        .arg(fg.style() == Qt::NoBrush ? QStringLiteral("auto") : fg.color().name());
}

// One line per run of equally formatted characters: "text | description".
inline QStringList runs(const QTextDocument& doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString text;
        QString current;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString d = describe(fragment.charFormat(), doc.defaultFont());
            if (d != current && !text.isEmpty()) {
                out.append(text + QStringLiteral(" | ") + current);
                text.clear();
            }
            current = d;
            text += fragment.text();
        }
        if (!text.isEmpty())
            out.append(text + QStringLiteral(" | ") + current);
        out.append(QStringLiteral("<par>"));
    }
    return out;
}

// The format of the first character of the first occurrence of needle; an invalid format when it is absent.
inline QTextCharFormat formatOf(const QTextDocument& doc, const QString& needle)
{
    QTextCursor c = doc.find(needle);
    if (c.isNull())
        return QTextCharFormat();
    c.setPosition(c.selectionStart() + 1);
    return c.charFormat();
}

} // namespace mb::test
