#pragma once

#include "core/storage/Status.h"

#include <QByteArrayView>

#include <cstddef>

class QTextDocument;

namespace mb {

// True when the bytes open an RTF document ("{\rtf", after optional white space or a UTF-8 byte order mark).
bool looksLikeRtf(QByteArrayView data);

struct RtfReadLimits {
    // Paragraphs and formatting runs: each costs the document far more than a character, so a hostile file of
    // nothing but paragraph marks would freeze the editor for minutes. Reading stops at the limit.
    std::size_t maxPieces = 1'000'000;
};

// Reads an RTF document into document, replacing its content: paragraphs with their alignment and indents, and
// per run the font, size, bold, italic, underline, strike-through and colour. Pictures, objects and destinations
// this reader does not know are skipped. Damaged input (unbalanced groups, a truncated file, stray bytes) loads
// whatever could be read. Fails, leaving document untouched, only when the data is not an RTF document at all.
Status readRtf(QByteArrayView data, QTextDocument* document, const RtfReadLimits& limits = {});

} // namespace mb
