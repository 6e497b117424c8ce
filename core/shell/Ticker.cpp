#include "core/shell/Ticker.h"

#include <QRandomGenerator>

#include <array>
#include <limits>
#include <utility>

namespace mb {

namespace {

const std::array<QString, Ticker::kMottoCount>& mottos()
{
    static const std::array<QString, Ticker::kMottoCount> texts = {
        QStringLiteral("记在自己脑子里的东西才永远不会丢失"),
        QStringLiteral("常思己过常改过，多言人长多到长"),
        QStringLiteral("忍一时风平浪静，退一步海阔天空"),
        QStringLiteral("信心是成功的一半，奋斗则是成功的途径"),
        QStringLiteral("如果真的爱一个人，让她永远快乐，而不是幸福"),
        QStringLiteral("学会忍受，学会失败的忍受"),
        QStringLiteral("知识不是用来炫耀的，而是用来创造的"),
        QStringLiteral("考虑两遍说的话，一定比原来的好一遍"),
        QStringLiteral("谢谢大家的支持，欢迎访问青禾阁"),
        QStringLiteral("兴趣是最好的老师"),
    };
    return texts;
}

} // namespace

Ticker::Ticker()
    // Seeded once: reseeding from the clock on every tick would tie the draws to the moment of the tick.
    : Ticker([engine = QRandomGenerator::securelySeeded()]() mutable { return engine.generate(); })
{
}

Ticker::Ticker(Generator generator) : m_generator(std::move(generator)) {}

int Ticker::draw()
{
    // 2^32 is not a multiple of 10: words from the incomplete last block are drawn again so that no value is
    // favoured.
    constexpr quint64 range = quint64(std::numeric_limits<quint32>::max()) + 1;
    constexpr quint64 limit = range - range % kMottoCount;
    for (;;) {
        const quint32 word = m_generator();
        if (word < limit)
            return int(word % kMottoCount) + 1;
    }
}

QString Ticker::mottoForTick() { return motto(draw()); }

QString Ticker::contactForTick() { return contactLine(draw()); }

QString Ticker::motto(int n)
{
    Q_ASSERT(n >= 1 && n <= kMottoCount);
    return mottos().at(std::size_t(n - 1));
}

QString Ticker::contactLine(int n)
{
    Q_ASSERT(n >= 1 && n <= kMottoCount);
    if (n <= kMottoCount / 2)
        return QStringLiteral("电邮:") + emailAddress();
    return QStringLiteral("联系电话：") + telephoneNumber();
}

QString Ticker::studioName() { return QStringLiteral("青禾工作室"); }

QString Ticker::initialContactText() { return QStringLiteral("电邮：") + emailAddress(); }

// Placeholders that reach no one: a reserved example domain and a number with no real area code.
QString Ticker::emailAddress() { return QStringLiteral("qinghe.studio@example.com"); }

QString Ticker::telephoneNumber() { return QStringLiteral("000-0000-0000"); }

} // namespace mb
