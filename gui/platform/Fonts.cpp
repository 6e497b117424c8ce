#include "gui/platform/Fonts.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <cmath>

namespace mb {

void installFontSubstitutions()
{
    // Noto CJK draws Latin letters and digits as well as Chinese, anti-aliased at every size. The AR PL fonts set
    // Latin text in a thin typewriter face that reads like a pixel font at status-bar sizes, so even the Kai names
    // go to the Song-style Noto face first; the AR PL and WenQuanYi fonts remain as fallbacks.
    const QString serif = QStringLiteral("Noto Serif CJK SC");
    const QString sans = QStringLiteral("Noto Sans CJK SC");
    const QString kai = QStringLiteral("AR PL UKai CN");
    const QString ming = QStringLiteral("AR PL UMing CN");
    const QString zenHei = QStringLiteral("WenQuanYi Zen Hei");
    struct Substitution {
        const char16_t* family;
        QStringList faces;
    };
    const Substitution table[] = {
        {u"宋体", {serif, ming, zenHei}},       {u"新宋体", {serif, ming, zenHei}},
        {u"黑体", {sans, zenHei}},              {u"楷体_GB2312", {serif, kai, zenHei}},
        {u"楷体", {serif, kai, zenHei}},        {u"隶书", {serif, kai, zenHei}},
        {u"华文行楷", {serif, kai, zenHei}},
    };
    for (const Substitution& s : table)
        QFont::insertSubstitutions(QString::fromUtf16(s.family), s.faces);
}

QFont formFont(const QString& family, double points)
{
    QFont font(family);
    font.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
    return font;
}

void useFormFont(QWidget* form)
{
    form->setFont(formFont(QStringLiteral("宋体"), 9));
}

void fitCaptions(QWidget* form)
{
    for (QLabel* label : form->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || label->wordWrap())
            continue;
        const int room = label->contentsRect().width();
        QFont font = label->font();
        for (int stretch = 100; stretch >= 75; stretch -= 5) {
            font.setStretch(stretch);
            if (QFontMetrics(font).horizontalAdvance(label->text()) <= room)
                break;
        }
        if (font.stretch() != 100)
            label->setFont(font);
    }
}

} // namespace mb
