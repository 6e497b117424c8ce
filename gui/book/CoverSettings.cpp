/*
 * Keeps the cover's title, school, class and year in the user settings' "book" group, and puts
 * them over proposed facts when a title has been stored. A stored empty title leaves the proposed
 * title in place, while the other three facts are taken as stored.
 */
#include "gui/book/CoverSettings.h"

#include "gui/platform/UserSettings.h"

namespace mb {

CoverFacts rememberedCover(CoverFacts facts)
{
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("book"));
    if (!settings.contains(QStringLiteral("title")))
        return facts;
    // An empty title stood for the usual one, which follows the introduction: the proposed title is that one.
    if (const QString title = settings.value(QStringLiteral("title")).toString(); !title.isEmpty())
        facts.title = title;
    // Each fact whose key is missing keeps the proposed value.
    facts.school = settings.value(QStringLiteral("school"), facts.school).toString();
    facts.className = settings.value(QStringLiteral("class"), facts.className).toString();
    facts.year = settings.value(QStringLiteral("year"), facts.year).toInt();
    return facts;
}

// All four facts are written, even empty ones, so a later read takes an empty school or class as
// it was stored.
void rememberCover(const CoverFacts& facts)
{
    QSettings settings = userSettings();
    settings.beginGroup(QStringLiteral("book"));
    settings.setValue(QStringLiteral("title"), facts.title);
    settings.setValue(QStringLiteral("school"), facts.school);
    settings.setValue(QStringLiteral("class"), facts.className);
    settings.setValue(QStringLiteral("year"), facts.year);
}

} // namespace mb
