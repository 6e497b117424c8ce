/*
 * Tests the ticker's texts and draws: each motto and contact line by number, the fixed strings and
 * intervals, and how a 32-bit word becomes a number from 1 to 10. Scripted tickers take their
 * words from a Script, so a test chooses the exact word behind each draw and then counts how many
 * words were used. Seeded Mersenne Twister engines drive the statistical checks, which use
 * chi-square or deviation bounds on 100000 draws. A last check confirms that two default-built
 * tickers do not produce the same sequence.
 */
#include "core/shell/Ticker.h"

#include <QSet>
#include <QTest>

#include <array>
#include <deque>
#include <limits>
#include <random>

using mb::Ticker;

namespace {

// A generator that hands out the given words in order.
struct Script {
    // Words are consumed front first; if a test asks for more words than it scripted, the
    // assertion stops it.
    std::deque<quint32> words;
    // Counts the words taken, so a test can tell how many were rejected before a draw succeeded.
    int used = 0;
    quint32 operator()()
    {
        Q_ASSERT(!words.empty());
        const quint32 w = words.front();
        words.pop_front();
        ++used;
        return w;
    }
};

// The lambda shares ownership of the script, so the test can still read its `used` count after the
// Ticker has stored its own copy of the lambda.
Ticker scripted(std::shared_ptr<Script> script)
{
    return Ticker([script] { return (*script)(); });
}

// Pearson's statistic, the sum of (c - e)² / e over all cells; for example, counts {12, 8} against
// an expected 10 give 0.4 + 0.4 = 0.8.
double chiSquare(const QList<int>& counts, double expected)
{
    double sum = 0;
    for (int c : counts)
        sum += (c - expected) * (c - expected) / expected;
    return sum;
}

} // namespace

class TestTicker : public QObject {
    Q_OBJECT
private slots:
    void mottoTexts_data();
    void mottoTexts();
    void contactLines_data();
    void contactLines();
    void fixedTexts();
    void drawRejectsTheIncompleteBlock_data();
    void drawRejectsTheIncompleteBlock();
    void mottosAreEquallyLikelyAndIndependent();
    void contactLinesAreEquallyLikely();
    void defaultGeneratorIsSeeded();
};

void TestTicker::mottoTexts_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << QStringLiteral("记在自己脑子里的东西才永远不会丢失");
    QTest::newRow("2") << 2 << QStringLiteral("常思己过常改过，多言人长多到长");
    QTest::newRow("3") << 3 << QStringLiteral("忍一时风平浪静，退一步海阔天空");
    QTest::newRow("4") << 4 << QStringLiteral("信心是成功的一半，奋斗则是成功的途径");
    QTest::newRow("5") << 5 << QStringLiteral("如果真的爱一个人，让她永远快乐，而不是幸福");
    QTest::newRow("6") << 6 << QStringLiteral("学会忍受，学会失败的忍受");
    QTest::newRow("7") << 7 << QStringLiteral("知识不是用来炫耀的，而是用来创造的");
    QTest::newRow("8") << 8 << QStringLiteral("考虑两遍说的话，一定比原来的好一遍");
    QTest::newRow("9") << 9 << QStringLiteral("谢谢大家的支持，欢迎访问青禾阁");
    QTest::newRow("10") << 10 << QStringLiteral("兴趣是最好的老师");
}

// A tick that draws n shows motto n.
void TestTicker::mottoTexts()
{
    QFETCH(int, n);
    QFETCH(QString, text);
    QCOMPARE(Ticker::motto(n), text);

    auto script = std::make_shared<Script>();
    // Word n - 1 draws n, because a draw is the word's remainder by ten plus one.
    script->words = {quint32(n - 1)};
    Ticker ticker = scripted(script);
    QCOMPARE(ticker.mottoForTick(), text);
    QCOMPARE(script->used, 1);
}

void TestTicker::contactLines_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("email");
    for (int n = 1; n <= 10; ++n)
        QTest::addRow("%d", n) << n << (n <= 5);
}

void TestTicker::contactLines()
{
    QFETCH(int, n);
    QFETCH(bool, email);
    const QString expected = email ? QStringLiteral("电邮:") + Ticker::emailAddress()
                                   : QStringLiteral("联系电话：") + Ticker::telephoneNumber();
    QCOMPARE(Ticker::contactLine(n), expected);

    auto script = std::make_shared<Script>();
    // 10000 + n - 1 leaves remainder n - 1, so it draws n just as n - 1 would.
    script->words = {quint32(n - 1 + 10 * 1000)}; // any word with that remainder
    Ticker ticker = scripted(script);
    QCOMPARE(ticker.contactForTick(), expected);
}

void TestTicker::fixedTexts()
{
    QCOMPARE(Ticker::studioName(), QStringLiteral("青禾工作室"));
    // Before the first tick the e-mail line has a full-width colon; the ticks write an ASCII one.
    QCOMPARE(Ticker::initialContactText(), QStringLiteral("电邮：") + Ticker::emailAddress());
    QVERIFY(Ticker::initialContactText() != Ticker::contactLine(1));
    // Contact details must reach no one: a reserved example domain.
    QVERIFY(Ticker::emailAddress().endsWith(QStringLiteral("@example.com")));
    QVERIFY(!Ticker::telephoneNumber().isEmpty());
    QCOMPARE(Ticker::kMottoInterval, 3000);
    QCOMPARE(Ticker::kContactInterval, 5000);
}

void TestTicker::drawRejectsTheIncompleteBlock_data()
{
    QTest::addColumn<QList<quint32>>("words");
    QTest::addColumn<int>("drawn");
    QTest::addColumn<int>("used");
    constexpr quint32 top = std::numeric_limits<quint32>::max(); // 4294967295; the last full block ends at ...289
    QTest::newRow("zero") << QList<quint32>{0} << 1 << 1;
    QTest::newRow("nine") << QList<quint32>{9} << 10 << 1;
    // top - 6 = 4294967289 is below 4294967290, ten times 429496729, so it is kept: its remainder
    // 9 draws 10.
    QTest::newRow("last full block") << QList<quint32>{top - 6} << 10 << 1;
    // 4294967290 is the first rejected word; the next word, 3, draws 4 on the second try.
    QTest::newRow("first word past it") << QList<quint32>{top - 5, 3} << 4 << 2;
    // All three large words fall in the incomplete block; 42 then draws 3, after four words in
    // all.
    QTest::newRow("several past it") << QList<quint32>{top, top - 1, top - 5, 42} << 3 << 4;
}

// 2^32 words do not split evenly into ten; the six words past the last full block must not favour 1 to 6.
void TestTicker::drawRejectsTheIncompleteBlock()
{
    QFETCH(QList<quint32>, words);
    QFETCH(int, drawn);
    QFETCH(int, used);
    auto script = std::make_shared<Script>();
    script->words.assign(words.begin(), words.end());
    Ticker ticker = scripted(script);
    QCOMPARE(ticker.draw(), drawn);
    QCOMPARE(script->used, used);
}

void TestTicker::mottosAreEquallyLikelyAndIndependent()
{
    // A fixed seed makes this statistical test give the same result on every run.
    std::mt19937 engine(20240601u);
    Ticker ticker([&engine] { return quint32(engine()); });

    QHash<QString, int> index;
    for (int n = 1; n <= 10; ++n)
        index.insert(Ticker::motto(n), n - 1);

    constexpr int draws = 100000;
    QList<int> counts(10, 0);
    // The cell previous * 10 + n counts motto n following motto previous, for all 100 ordered
    // pairs.
    QList<int> pairs(100, 0); // motto shown after motto
    int previous = -1;
    for (int k = 0; k < draws; ++k) {
        const QString text = ticker.mottoForTick();
        QVERIFY2(index.contains(text), qPrintable(text));
        const int n = index.value(text);
        ++counts[n];
        if (previous >= 0)
            ++pairs[previous * 10 + n];
        previous = n;
    }
    // Critical values at p = 0.001: 27.88 for 9 degrees of freedom, 148.2 for 99.
    const double single = chiSquare(counts, draws / 10.0);
    QVERIFY2(single < 27.88, qPrintable(QStringLiteral("chi-square %1").arg(single)));
    // 100000 draws give 99999 successive pairs, spread over 100 cells.
    const double pair = chiSquare(pairs, (draws - 1) / 100.0);
    QVERIFY2(pair < 148.2, qPrintable(QStringLiteral("chi-square of successive pairs %1").arg(pair)));
    // Motto 1 following itself must occur, so the ticker does not redraw to avoid repeating a
    // motto.
    QVERIFY(pairs[0] > 0); // the same motto may stay for another tick
}

void TestTicker::contactLinesAreEquallyLikely()
{
    std::mt19937 engine(7u);
    Ticker ticker([&engine] { return quint32(engine()); });
    const QSet<QString> allowed{Ticker::contactLine(1), Ticker::contactLine(10)};
    constexpr int draws = 100000;
    int email = 0;
    for (int k = 0; k < draws; ++k) {
        const QString text = ticker.contactForTick();
        QVERIFY2(allowed.contains(text), qPrintable(text));
        if (text == Ticker::contactLine(1))
            ++email;
    }
    // Four and a half standard deviations (158) around one half.
    QVERIFY2(qAbs(email - draws / 2) < 711, qPrintable(QStringLiteral("%1 e-mail lines").arg(email)));
}

// Two tickers started alike must not show the same sequence: a fixed seed would.
void TestTicker::defaultGeneratorIsSeeded()
{
    // Each default ticker uses its own generator; with 40 draws, two independent sequences would
    // match by chance with probability 10⁻⁴⁰.
    Ticker first;
    Ticker second;
    QList<int> a;
    QList<int> b;
    for (int k = 0; k < 40; ++k) {
        a << first.draw();
        b << second.draw();
        // Every draw must stay within 1 to 10, whatever word the default generator supplies.
        QVERIFY(a.last() >= 1 && a.last() <= 10);
        QVERIFY(b.last() >= 1 && b.last() <= 10);
    }
    QVERIFY(a != b);
}

QTEST_GUILESS_MAIN(TestTicker)
#include "tst_ticker.moc"
