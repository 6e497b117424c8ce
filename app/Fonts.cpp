#include "app/Fonts.h"

#include <QFont>
#include <QStringList>

namespace mb {

void installFontSubstitutions()
{
    const QString zenHei = QStringLiteral("WenQuanYi Zen Hei");
    QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("AR PL UMing CN"), zenHei});
    QFont::insertSubstitutions(QStringLiteral("新宋体"), {QStringLiteral("AR PL UMing CN"), zenHei});
    QFont::insertSubstitutions(QStringLiteral("楷体_GB2312"), {QStringLiteral("AR PL UKai CN"), zenHei});
    QFont::insertSubstitutions(QStringLiteral("楷体"), {QStringLiteral("AR PL UKai CN"), zenHei});
    QFont::insertSubstitutions(QStringLiteral("黑体"), {zenHei});
    QFont::insertSubstitutions(QStringLiteral("隶书"), {QStringLiteral("AR PL UKai CN"), zenHei});
    QFont::insertSubstitutions(QStringLiteral("华文行楷"), {QStringLiteral("AR PL UKai CN"), zenHei});
}

} // namespace mb
