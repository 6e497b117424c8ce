#pragma once

#include <QByteArray>

namespace mb::web {

// The site's one stylesheet: a grid that reflows from a phone's width to a desktop's, and a plain print layout.
QByteArray siteStylesheet();

// The site's one script: the search of the portrait grid (the directory's rules: any part of the name, or the
// pinyin by whole syllables, initials or a mix) and, on a protected site, the unlocking and showing of its pages.
QByteArray siteScript();

} // namespace mb::web
