#pragma once

#include <QByteArray>

class QTextDocument;

namespace mb {

// Writes the document as RTF for code page 936: font and colour tables, one \par per paragraph with its
// alignment and indents, and each run with its font, size, bold, italic, underline, strike-through and colour.
// Every character outside printable ASCII is written as \uN followed by its GB18030 bytes, so that readers
// which ignore \uN still show the text. Images and other embedded objects are not written.
QByteArray writeRtf(const QTextDocument& document);

} // namespace mb
