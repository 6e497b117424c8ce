/*
 * Checks the birthday helpers with table-driven cases. parseStoredBirthday turns stored text into
 * a date. nextBirthday gives the next day a birthday is kept from a given day. birthdaysThisMonth
 * and upcomingBirthdays pick positions out of a list of parsed birthdays. The list helpers are fed
 * through stored(), so their results are positions in the input list, invalid dates included. The
 * expected lists check both which entries are picked and in what order. Every case passes today
 * explicitly, so no result depends on the clock.
 */
#include "core/people/Birthdays.h"

#include <QTest>

using namespace mb;

namespace {

QDate d(const char* iso)
{
    const QDate date = QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
    // A malformed table date aborts the whole run. Otherwise a typo would become an invalid date
    // that could pass as an expected "no birthday".
    if (!date.isValid())
        qFatal("bad date in a test table: %s", iso);
    return date;
}

// Birthdays as stored: an entry that is not a date stays in the list as an invalid date, as the directory keeps it.
QList<QDate> stored(const QStringList& texts)
{
    QList<QDate> out;
    // One output per input, in input order, so the indices the helpers return are positions in
    // texts.
    for (const QString& t : texts)
        out << parseStoredBirthday(t);
    return out;
}

} // namespace

class TestBirthdays : public QObject {
    Q_OBJECT
private slots:
    void storedText_data();
    void storedText();
    void nextBirthday_data();
    void nextBirthday();
    void thisMonth_data();
    void thisMonth();
    void comingDays_data();
    void comingDays();
};

void TestBirthdays::storedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected"); // invalid: no birthday
    // Only text with a four-digit year and two-digit month and day that names a real calendar date
    // parses. Every other row below gives an invalid date: for example, 2001 is not a leap year,
    // so 2001-02-29 names no day.
    QTest::newRow("ISO date") << u"1990-05-17"_qs << d("1990-05-17");
    QTest::newRow("29 February of a leap year") << u"2000-02-29"_qs << d("2000-02-29");
    QTest::newRow("empty") << u""_qs << QDate();
    QTest::newRow("29 February of another year") << u"2001-02-29"_qs << QDate();
    QTest::newRow("month 13") << u"1990-13-01"_qs << QDate();
    QTest::newRow("30 February") << u"1990-02-30"_qs << QDate();
    QTest::newRow("single-digit fields") << u"1990-5-7"_qs << QDate();
    QTest::newRow("other separators") << u"1990/05/17"_qs << QDate();
    QTest::newRow("time appended") << u"1990-05-17T08:00"_qs << QDate();
    QTest::newRow("text") << u"不详"_qs << QDate();
    QTest::newRow("a letter among the digits") << u"1990-0a-17"_qs << QDate();
    QTest::newRow("a sign in the year") << u"+990-05-17"_qs << QDate();
    QTest::newRow("full-width digits") << u"１９９０-05-17"_qs << QDate();
    QTest::newRow("year zero") << u"0000-01-01"_qs << QDate();
    QTest::newRow("day zero") << u"1990-05-00"_qs << QDate();
}

void TestBirthdays::storedText()
{
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    QCOMPARE(parseStoredBirthday(text), expected);
}

void TestBirthdays::nextBirthday_data()
{
    QTest::addColumn<QDate>("birthday");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("later this year") << d("1990-08-01") << d("2023-05-10") << d("2023-08-01");
    // A birthday that falls today gives today's date, not next year's.
    QTest::newRow("today") << d("1990-05-10") << d("2023-05-10") << d("2023-05-10");
    QTest::newRow("yesterday: next year") << d("1990-05-09") << d("2023-05-10") << d("2024-05-09");
    QTest::newRow("across the end of the year") << d("1990-01-01") << d("2023-12-31") << d("2024-01-01");
    // A 29 February birthday is kept on 28 February in a common year. From 2023-03-01 that day has
    // passed, so the next is 2024-02-29. From 2024-03-01 the leap day has passed, and it falls to
    // 2025-02-28.
    QTest::newRow("29 February, common year: 28 February") << d("2000-02-29") << d("2023-01-10") << d("2023-02-28");
    QTest::newRow("29 February kept today in a common year") << d("2000-02-29") << d("2023-02-28") << d("2023-02-28");
    QTest::newRow("29 February after it was kept: the leap year") << d("2000-02-29") << d("2023-03-01")
                                                                  << d("2024-02-29");
    QTest::newRow("29 February in a leap year") << d("2000-02-29") << d("2024-02-28") << d("2024-02-29");
    QTest::newRow("29 February passed in a leap year") << d("2000-02-29") << d("2024-03-01") << d("2025-02-28");
    QTest::newRow("28 February is not moved") << d("1999-02-28") << d("2024-02-28") << d("2024-02-28");
}

void TestBirthdays::nextBirthday()
{
    QFETCH(QDate, birthday);
    QFETCH(QDate, today);
    QFETCH(QDate, expected);
    QCOMPARE(mb::nextBirthday(birthday, today), expected);
}

void TestBirthdays::thisMonth_data()
{
    QTest::addColumn<QStringList>("birthdays");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QList<int>>("expected");

    const QStringList february{u"2000-02-29"_qs, u"1999-02-01"_qs, u""_qs,          u"2001-03-01"_qs,
                               u"1990-02-15"_qs, u"1985-01-31"_qs, u"2002-02-01"_qs, u"1990-02-30"_qs};
    // In the February list, positions 1 and 6 are on the 1st (kept in the given order), 4 is on
    // the 15th and 0 on the 29th. Position 2 is empty, 7 is 30 February and so invalid, and 3 and
    // 5 are in other months.
    QTest::newRow("February of a leap year: by day, ties as given") << february << d("2024-02-10")
                                                                    << QList<int>{1, 6, 4, 0};
    // Picks by the birthday's month and orders by day of month, not by days from today. On
    // 2023-02-28 the same four come back, including the ones already passed and the 29th.
    QTest::newRow("February of a common year keeps 29 February") << february << d("2023-02-28")
                                                                  << QList<int>{1, 6, 4, 0};
    QTest::newRow("a month's last day, not the next month's first") << february << d("2023-01-31")
                                                                     << QList<int>{5};
    // Only today's month counts. 15 December picks 1991-12-01 (position 2), then 1990-12-31
    // (position 1). January's position 0 is left out although it is near.
    QTest::newRow("December only, not January")
        << QStringList{u"1990-01-02"_qs, u"1990-12-31"_qs, u"1991-12-01"_qs} << d("2023-12-15") << QList<int>{2, 1};
    QTest::newRow("nobody") << QStringList{u"1990-06-01"_qs, u""_qs} << d("2023-07-01") << QList<int>{};
}

void TestBirthdays::thisMonth()
{
    QFETCH(QStringList, birthdays);
    QFETCH(QDate, today);
    QFETCH(QList<int>, expected);
    QCOMPARE(birthdaysThisMonth(stored(birthdays), today), expected);
}

void TestBirthdays::comingDays_data()
{
    QTest::addColumn<QStringList>("birthdays");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QList<UpcomingBirthday>>("expected");

    // From 2023-12-20 with a 30-day window: 12-20 is today (0 days), 12-31 is 11 days, and 01-05
    // is 11 + 5 = 16. 01-19 is exactly 30 and is kept, while 01-20 at 31 is dropped. 12-19 passed
    // yesterday, so it is a year away. Results are sorted by days, each given as position, date
    // and days.
    QTest::newRow("across the end of the year, both ends of the 30 days")
        << QStringList{u"1990-01-05"_qs, u"1980-12-20"_qs, u"1970-12-19"_qs, u"1995-01-19"_qs, u"1995-01-20"_qs,
                       u""_qs, u"1999-12-31"_qs}
        << d("2023-12-20")
        << QList<UpcomingBirthday>{{1, d("2023-12-20"), 0},
                                   {6, d("2023-12-31"), 11},
                                   {0, d("2024-01-05"), 16},
                                   {3, d("2024-01-19"), 30}};
    // 2023-02-10 to 2023-02-28 is 18 days. In the leap year below, the 29th itself is 19 days
    // away.
    QTest::newRow("29 February in a common year: 28 February")
        << QStringList{u"2000-02-29"_qs, u"2001-03-01"_qs} << d("2023-02-10")
        << QList<UpcomingBirthday>{{0, d("2023-02-28"), 18}, {1, d("2023-03-01"), 19}};
    QTest::newRow("29 February in a leap year")
        << QStringList{u"2000-02-29"_qs, u"2001-03-01"_qs} << d("2024-02-10")
        << QList<UpcomingBirthday>{{0, d("2024-02-29"), 19}, {1, d("2024-03-01"), 20}};
    QTest::newRow("29 February kept on 28 February and then gone")
        << QStringList{u"2000-02-29"_qs} << d("2023-03-01") << QList<UpcomingBirthday>{};
    QTest::newRow("equal dates keep the order given")
        << QStringList{u"1990-03-05"_qs, u"1991-03-04"_qs, u"1992-03-05"_qs} << d("2023-03-01")
        << QList<UpcomingBirthday>{{1, d("2023-03-04"), 3}, {0, d("2023-03-05"), 4}, {2, d("2023-03-05"), 4}};
    QTest::newRow("nobody") << QStringList{u""_qs, u"bad"_qs} << d("2023-03-01") << QList<UpcomingBirthday>{};
}

void TestBirthdays::comingDays()
{
    QFETCH(QStringList, birthdays);
    QFETCH(QDate, today);
    QFETCH(QList<UpcomingBirthday>, expected);
    // The window is 30 days and includes its far end, as the first row shows.
    QCOMPARE(upcomingBirthdays(stored(birthdays), today, 30), expected);
}

QTEST_GUILESS_MAIN(TestBirthdays)
#include "tst_birthdays.moc"
