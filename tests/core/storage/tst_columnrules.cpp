/*
 * Table-driven checks of the column rules. parseDate reads a year-month-day text, storedValue
 * turns a value into the form a column keeps, readValue turns a stored value back, and checkValue
 * refuses a value with a Status that names the rule and the column. Each test has a _data function
 * that fills rows and a body that fetches one row, so QTest runs the body once per row. All four
 * tables share the three columns defined below: a sized text, a date and a memo.
 */
#include "core/storage/ColumnRules.h"

#include <QTest>

using namespace mb;

namespace {
// Text column with a size of 10; the checks table puts exactly ten characters at the limit and
// eleven past it.
const ColumnDef kName{u"姓名"_qs, ColumnType::Text, 10};
// Date column, the one whose values storedValue rewrites to the zero-padded year-month-day string
// and readValue returns as a QDate.
const ColumnDef kBirthday{u"生日"_qs, ColumnType::Date, 0};
// Memo column; the checks table accepts a 5000-character value on it.
const ColumnDef kNote{u"备注"_qs, ColumnType::Memo, 0};
} // namespace

class TestColumnRules : public QObject {
    Q_OBJECT
private slots:
    void datesAreReadAsTyped_data();
    void datesAreReadAsTyped();
    void valuesAreStoredInOneForm_data();
    void valuesAreStoredInOneForm();
    void storedDatesAreReadBack_data();
    void storedDatesAreReadBack();
    void checksNameTheColumnAndTheRule_data();
    void checksNameTheColumnAndTheRule();
};

void TestColumnRules::datesAreReadAsTyped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date"); // invalid: refused
    // Accepted forms: a four-digit year with one- or two-digit month and day, blanks around the
    // whole text ignored; 2000 is a leap year, so 29 February is valid.
    QTest::newRow("short form") << u"1985-3-7"_qs << QDate(1985, 3, 7);
    QTest::newRow("padded form") << u"1985-03-07"_qs << QDate(1985, 3, 7);
    QTest::newRow("blanks around") << u"  1985-3-7 "_qs << QDate(1985, 3, 7);
    QTest::newRow("leap day") << u"2000-2-29"_qs << QDate(2000, 2, 29);
    // Refused: a day past the month's end, a year that is zero or not four digits, a three-digit
    // part, a missing or extra part, a sign, non-ASCII digits, another separator, text after the
    // day, words and an empty text.
    QTest::newRow("impossible day") << u"1985-2-30"_qs << QDate();
    QTest::newRow("two-digit year") << u"85-3-7"_qs << QDate();
    QTest::newRow("five-digit year") << u"19850-3-7"_qs << QDate();
    QTest::newRow("year 0") << u"0000-1-1"_qs << QDate();
    QTest::newRow("three-digit month") << u"1985-003-7"_qs << QDate();
    QTest::newRow("month 13") << u"1985-13-7"_qs << QDate();
    QTest::newRow("three-digit day") << u"1985-3-007"_qs << QDate();
    QTest::newRow("no day") << u"1985-3-"_qs << QDate();
    QTest::newRow("a fourth part") << u"1985-3-7-1"_qs << QDate();
    QTest::newRow("sign in a part") << u"1985-+3-7"_qs << QDate();
    QTest::newRow("full-width digits") << u"１９８５-3-7"_qs << QDate();
    QTest::newRow("slashes") << u"1985/3/7"_qs << QDate();
    QTest::newRow("trailing text") << u"1985-3-7号"_qs << QDate();
    QTest::newRow("words") << u"明年春天"_qs << QDate();
    QTest::newRow("empty") << QString() << QDate();
}

void TestColumnRules::datesAreReadAsTyped()
{
    QFETCH(QString, text);
    QFETCH(QDate, date);
    // Seeded with a sentinel date so the test can tell whether a refused parse wrote through the
    // pointer.
    QDate parsed(1900, 1, 1);
    // parseDate returns true exactly for the rows whose expected date is valid.
    QCOMPARE(parseDate(text, &parsed), date.isValid());
    QCOMPARE(parsed, date.isValid() ? date : QDate(1900, 1, 1)); // a refused text leaves the date alone
}

void TestColumnRules::valuesAreStoredInOneForm_data()
{
    // Rows give a column, the value handed in and what storedValue must return; a null expected
    // value means the column is kept empty.
    QTest::addColumn<ColumnDef>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("stored");
    // On the date column, typed text and a QDate both end as the padded string, e.g. 1985-3-7
    // becomes 1985-03-07, while an empty, unparsable or null value ends null.
    QTest::newRow("typed date") << kBirthday << QVariant(u"1985-3-7"_qs) << QVariant(u"1985-03-07"_qs);
    QTest::newRow("date value") << kBirthday << QVariant(QDate(1985, 3, 7)) << QVariant(u"1985-03-07"_qs);
    QTest::newRow("emptied date") << kBirthday << QVariant(QString()) << QVariant();
    QTest::newRow("text that is no date") << kBirthday << QVariant(u"明年春天"_qs) << QVariant();
    QTest::newRow("null date") << kBirthday << QVariant() << QVariant();
    // Text and memo columns keep values unchanged, even one that looks like a date or has blanks
    // around it.
    QTest::newRow("text keeps its form") << kName << QVariant(u"1985-3-7"_qs) << QVariant(u"1985-3-7"_qs);
    QTest::newRow("memo keeps its form") << kNote << QVariant(u" 毕业快乐 "_qs) << QVariant(u" 毕业快乐 "_qs);
}

void TestColumnRules::valuesAreStoredInOneForm()
{
    QFETCH(ColumnDef, column);
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    const QVariant result = storedValue(column, value);
    // For an expected null only nullness is compared, so the type of a null result is left free; a
    // non-null result must match in type as well as value, so a QDate would not pass for the
    // string.
    QCOMPARE(result.isNull(), stored.isNull());
    if (!stored.isNull()) {
        QCOMPARE(result.metaType(), stored.metaType());
        QCOMPARE(result, stored);
    }
}

void TestColumnRules::storedDatesAreReadBack_data()
{
    // Rows give a column, a stored value and what readValue must return, compared by type as well
    // as value.
    QTest::addColumn<ColumnDef>("column");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("read");
    // A date column returns a QDate for both the padded form and a short hand-typed form, text
    // that is no date comes back as the stored string, and a text column never converts.
    QTest::newRow("ISO date") << kBirthday << QVariant(u"1985-03-07"_qs) << QVariant(QDate(1985, 3, 7));
    QTest::newRow("typed by hand") << kBirthday << QVariant(u"1985-3-7"_qs) << QVariant(QDate(1985, 3, 7));
    QTest::newRow("no date kept as stored") << kBirthday << QVariant(u"明年春天"_qs) << QVariant(u"明年春天"_qs);
    QTest::newRow("text column") << kName << QVariant(u"1985-03-07"_qs) << QVariant(u"1985-03-07"_qs);
}

void TestColumnRules::storedDatesAreReadBack()
{
    QFETCH(ColumnDef, column);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, read);
    const QVariant result = readValue(column, stored);
    QCOMPARE(result.metaType(), read.metaType());
    QCOMPARE(result, read);
    // Each row also checks that a null stored value reads back null for its column.
    QVERIFY(readValue(column, QVariant()).isNull());
}

void TestColumnRules::checksNameTheColumnAndTheRule_data()
{
    QTest::addColumn<ColumnDef>("column");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("refusal"); // empty: accepted
    // Size is counted in characters: ten fit the text column's size of 10, and eleven are refused.
    QTest::newRow("name at its size") << kName << QVariant(u"一二三四五六七八九十"_qs) << QString();
    // A refusal is matched as the start of Status::toString(): the code's name followed by name=
    // and the column's name.
    QTest::newRow("name too long") << kName << QVariant(u"一二三四五六七八九十一"_qs) << u"ValueTooLong name=姓名"_qs;
    // A character outside the BMP is one character, though it takes two UTF-16 units.
    QTest::newRow("wide characters counted once")
        << kName << QVariant(u"𠀀𠀁𠀂𠀃𠀄𠀅𠀆𠀇𠀈𠀉"_qs) << QString();
    // A null value passes a sized column; on the date column, typed text and a blank string pass,
    // while unparsable text, an impossible day or an invalid QDate are refused.
    QTest::newRow("null name") << kName << QVariant() << QString();
    QTest::newRow("typed date") << kBirthday << QVariant(u"1985-3-7"_qs) << QString();
    QTest::newRow("blank date") << kBirthday << QVariant(u"  "_qs) << QString();
    QTest::newRow("not a date") << kBirthday << QVariant(u"明年春天"_qs) << u"BadDate name=生日"_qs;
    QTest::newRow("impossible date") << kBirthday << QVariant(u"1985-2-30"_qs) << u"BadDate name=生日"_qs;
    QTest::newRow("invalid date value") << kBirthday << QVariant(QDate()) << u"BadDate name=生日"_qs;
    QTest::newRow("memo has no size") << kNote << QVariant(QString(5000, u'言')) << QString();
}

void TestColumnRules::checksNameTheColumnAndTheRule()
{
    QFETCH(ColumnDef, column);
    QFETCH(QVariant, value);
    QFETCH(QString, refusal);
    const Status s = checkValue(column, value);
    QCOMPARE(s.isOk(), refusal.isEmpty());
    // startsWith with an empty refusal is always true, so accepted rows are judged by isOk alone;
    // on failure the whole message is printed.
    QVERIFY2(s.toString().startsWith(refusal), qPrintable(s.toString()));
}

QTEST_GUILESS_MAIN(TestColumnRules)
#include "tst_columnrules.moc"
