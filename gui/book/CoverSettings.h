#pragma once

#include <QString>

namespace mb {

// What the cover says, shared by the printed book and the web book: a title set for one is proposed for the other.
// Kept in the user's settings, group "book".
struct CoverFacts {
    QString title; // empty: the usual title, which follows the introduction
    QString school;
    QString className;
    int year = 0;
};

// The proposed facts with those chosen last time put over them; nothing is put over them when none were kept.
CoverFacts rememberedCover(CoverFacts proposed);
void rememberCover(const CoverFacts& facts);

} // namespace mb
