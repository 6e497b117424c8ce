#include "app/Fonts.h"

#include <QFont>
#include <QStringList>

namespace mb {

void installFontSubstitutions()
{
    // Noto CJK draws Latin letters and digits as well as Chinese, anti-aliased at every size; the AR PL fonts come
    // with bitmaps that make small Latin text look like a thin pixel serif, so they only give the Kai look where a
    // form asks for it, and WenQuanYi is the last resort.
    const QString serif = QStringLiteral("Noto Serif CJK SC");
    const QString sans = QStringLiteral("Noto Sans CJK SC");
    const QString kai = QStringLiteral("AR PL UKai CN");
    const QString zenHei = QStringLiteral("WenQuanYi Zen Hei");
    struct Substitution {
        const char16_t* family;
        QStringList faces;
    };
    const Substitution table[] = {
        {u"宋体", {serif, zenHei}},       {u"新宋体", {serif, zenHei}},    {u"黑体", {sans, zenHei}},
        {u"楷体_GB2312", {kai, serif, zenHei}}, {u"楷体", {kai, serif, zenHei}}, {u"隶书", {kai, serif, zenHei}},
        {u"华文行楷", {kai, serif, zenHei}},
    };
    for (const Substitution& s : table)
        QFont::insertSubstitutions(QString::fromUtf16(s.family), s.faces);
}

} // namespace mb
