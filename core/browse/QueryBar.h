#pragma once

#include "core/storage/Query.h"

#include <QString>

namespace mb {

// The five boxes of the query bar, as typed.
struct SearchBoxes {
    QString name;
    QString birthday;
    QString qq;
    QString telephone;
    QString mobile;
};

// Removes leading and trailing spaces (U+0020) only.
QString trimSpaces(const QString& text);

// The search of one table: the name always, each other box only when it holds any text.
Query buildSearchQuery(const QString& table, const SearchBoxes& boxes);

} // namespace mb
