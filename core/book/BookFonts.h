#pragma once

#include <QFont>
#include <QStringList>

class QTextDocument;

namespace mb {

// Fonts of the printed book. Every family here is a TrueType font: Qt 6.4's PDF writer gives a glyph that
// several code points share the lowest of them in its Unicode map, and the Noto CJK fonts share the glyphs of
// 一, 人, 大, 马, 长, 页 ... with the Kangxi radicals, so text set in them comes out of the PDF as radicals
// (⼀⼈⼤⻢⻓⻚) when searched or copied. The AR PL and WenQuanYi fonts do not share them. Each face is one font
// for Chinese and Latin alike: a Latin font beside them would set digits and letters larger and darker than the
// Chinese around them.
namespace bookfonts {

enum class Face {
    Serif, // body text: Song/Ming style
    Sans,  // names, headings, details, the index: Hei style
    Kai,   // messages: brush style
};

QStringList families(Face face);
QFont font(Face face, double pointSize, bool bold = false);

// Gives every run of the document printable families: a family that is installed and embeds faithfully is
// kept first, a Latin family that is not installed is replaced by the Latin font the system stands in for it
// (so that bold and italic keep real faces), and the book's face of the same style follows for the characters
// they lack. Families that are not installed would otherwise be resolved through substitutions, possibly to a
// Noto CJK font.
void makePrintable(QTextDocument* document);

} // namespace bookfonts
} // namespace mb
