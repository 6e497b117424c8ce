/*
 * Checks boundedForDisplay with a bound of 100. A text whose lines each hold at most 100
 * characters comes back unchanged and unmarked, however long the whole text is. Any longer line is
 * cut to its first 100 characters plus an ellipsis, the other lines are kept, and the result is
 * marked bounded.
 */
#include "core/common/LongText.h"

#include <QTest>

using namespace mb;

class TestLongText : public QObject {
    Q_OBJECT
private slots:
    void linesWithinTheBoundAreShownAsTheyAre_data();
    void linesWithinTheBoundAreShownAsTheyAre();
    void longLinesAreCutAndSaidToBe_data();
    void longLinesAreCutAndSaidToBe();
};

void TestLongText::linesWithinTheBoundAreShownAsTheyAre_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("empty") << QString();
    QTest::newRow("short") << u"好好学习"_qs;
    // A line of exactly 100 characters is still within the bound.
    QTest::newRow("exactly the bound") << QString(100, u'字');
    // 5000 lines of 90 characters come to 455000 characters in all, yet no single line exceeds
    // 100, so nothing may be cut.
    QTest::newRow("many lines, long in all") << (QString(90, u'字') + u'\n').repeated(5000);
    QTest::newRow("empty lines") << u"\n\n\n"_qs;
}

void TestLongText::linesWithinTheBoundAreShownAsTheyAre()
{
    QFETCH(QString, value);
    const ShownText shown = boundedForDisplay(value, 100);
    QVERIFY(!shown.bounded);
    QCOMPARE(shown.text, value);
}

void TestLongText::longLinesAreCutAndSaidToBe_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("linesShown"); // the window adds its note after them
    const QString a(150, u'甲');
    QTest::newRow("one long line") << a << QStringList{a.left(100) + u"……"_qs};
    QTest::newRow("long line among short ones")
        << (u"一\n"_qs + a + u"\n二"_qs) << QStringList{u"一"_qs, a.left(100) + u"……"_qs, u"二"_qs};
    QTest::newRow("a million characters") << QString(1'000'000, u'乙') << QStringList{QString(100, u'乙') + u"……"_qs};
    // The cut falls between the halves of a character beyond the basic plane: the whole character goes.
    const QString wide = QString(99, u'丙') + QString::fromUcs4(U"𠀀") + QString(50, u'丙');
    // The 99 plain characters fill positions 0 to 98, and the surrogate pair takes 99 and 100. A
    // cut at 100 would split the pair, so only the 99 characters stay.
    QTest::newRow("never half a character") << wide << QStringList{QString(99, u'丙') + u"……"_qs};
}

void TestLongText::longLinesAreCutAndSaidToBe()
{
    QFETCH(QString, value);
    QFETCH(QStringList, linesShown);
    const ShownText shown = boundedForDisplay(value, 100);
    QVERIFY(shown.bounded);
    QCOMPARE(shown.text.split(u'\n'), linesShown);
}

QTEST_GUILESS_MAIN(TestLongText)
#include "tst_longtext.moc"
