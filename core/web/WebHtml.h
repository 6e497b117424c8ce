#pragma once

#include <QString>

class QTextDocument;

namespace mb::web {

// Text as HTML content or attribute value: & < > " ' escaped, so that nothing a record holds becomes markup.
QString escapeHtml(const QString& text);

// A long text (a message, a motto) as paragraphs: blank lines part them, single line breaks stay as <br>.
QString paragraphsHtml(const QString& text);

// The introduction as safe HTML: paragraphs with bold, italic and underlined runs and centred lines; every other
// property (fonts, colours, sizes, links, images) is dropped, and all text escaped.
QString documentHtml(const QTextDocument& document);

} // namespace mb::web
