#include "core/people/ClassDirectory.h"
#include "core/people/DirectoryModel.h"
#include "core/people/NameOrder.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace mb;

namespace {

Person person(PersonKind kind, qint64 rowId, const QString& name, const char* birthday, const QString& mobile = {})
{
    Person p;
    p.kind = kind;
    p.rowId = rowId;
    p.name = name;
    p.birthday = parseStoredBirthday(QString::fromLatin1(birthday));
    p.mobile = mobile;
    p.keys = PinyinKeyMaker::shared().keys(name, {p.phone, p.mobile, p.qq});
    return p;
}

// Given out of pinyin order, so that an unsorted result shows.
ClassDirectory sampleDirectory()
{
    return ClassDirectory({
        person(PersonKind::Classmate, 1, u"张三"_qs, "1990-12-25", u"13900000001"_qs),
        person(PersonKind::Teacher, 1, u"王五"_qs, "1991-01-05"),
        person(PersonKind::Classmate, 2, u"安琪"_qs, ""),
        person(PersonKind::Classmate, 3, u"李四"_qs, "1992-12-03"),
        person(PersonKind::Teacher, 2, u"陈六"_qs, "1993-12-25"),
        person(PersonKind::Classmate, 4, u"赵七"_qs, "2000-02-29"),
        person(PersonKind::Classmate, 5, u"周八"_qs, "1995-12-21"),
    });
}

QStringList names(const ClassDirectory& directory, const QList<int>& indices)
{
    QStringList out;
    for (int i : indices)
        out << directory.at(i).name;
    return out;
}

QStringList modelNames(const DirectoryModel& model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, DirectoryModel::NameColumn).data().toString();
    return out;
}

} // namespace

class TestClassDirectory : public QObject {
    Q_OBJECT
private slots:
    void namesInPinyinOrder_data();
    void namesInPinyinOrder();
    void selectCombinesSearchAndBirthdays_data();
    void selectCombinesSearchAndBirthdays();
    void modelFollowsQueryFilterAndDay();
    void modelShowsAPerson();
};

void TestClassDirectory::namesInPinyinOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("surnames") << QStringList{u"周八"_qs, u"张三"_qs, u"赵七"_qs, u"王五"_qs, u"李四"_qs, u"陈六"_qs,
                                             u"安琪"_qs}
                              << QStringList{u"安琪"_qs, u"陈六"_qs, u"李四"_qs, u"王五"_qs, u"张三"_qs, u"赵七"_qs,
                                             u"周八"_qs};
    QTest::newRow("same surname, by the given name")
        << QStringList{u"王小明"_qs, u"王阿"_qs, u"王大"_qs} << QStringList{u"王阿"_qs, u"王大"_qs, u"王小明"_qs};
    QTest::newRow("Latin case is no difference: order given kept")
        << QStringList{u"bob"_qs, u"Anna"_qs, u"anna"_qs} << QStringList{u"Anna"_qs, u"anna"_qs, u"bob"_qs};
    QTest::newRow("numbers by value") << QStringList{u"张12"_qs, u"张3"_qs} << QStringList{u"张3"_qs, u"张12"_qs};
    QTest::newRow("shorter name first") << QStringList{u"王小明"_qs, u"王小"_qs} << QStringList{u"王小"_qs, u"王小明"_qs};
}

void TestClassDirectory::namesInPinyinOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    const NameOrder order;
    QStringList sorted;
    for (int i : order.sorted(names))
        sorted << names[i];
    QCOMPARE(sorted, expected);
    // One by one, the comparison agrees with the sort keys.
    for (qsizetype i = 1; i < expected.size(); ++i)
        QVERIFY2(!order.lessThan(expected[i], expected[i - 1]), qPrintable(expected[i]));
}

void TestClassDirectory::selectCombinesSearchAndBirthdays_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<BirthdayFilter>("filter");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("expected");
    const QDate december20(2023, 12, 20);
    QTest::newRow("everyone in pinyin order")
        << u""_qs << BirthdayFilter::None << december20
        << QStringList{u"安琪"_qs, u"陈六"_qs, u"李四"_qs, u"王五"_qs, u"张三"_qs, u"赵七"_qs, u"周八"_qs};
    QTest::newRow("search keeps pinyin order") << u"z"_qs << BirthdayFilter::None << december20
                                               << QStringList{u"张三"_qs, u"赵七"_qs, u"周八"_qs};
    QTest::newRow("search by mobile") << u"0001"_qs << BirthdayFilter::None << december20
                                      << QStringList{u"张三"_qs};
    QTest::newRow("this month by day, same day in pinyin order")
        << u""_qs << BirthdayFilter::ThisMonth << december20
        << QStringList{u"李四"_qs, u"周八"_qs, u"陈六"_qs, u"张三"_qs};
    QTest::newRow("this month and a search") << u"z"_qs << BirthdayFilter::ThisMonth << december20
                                             << QStringList{u"周八"_qs, u"张三"_qs};
    QTest::newRow("coming days across the end of the year")
        << u""_qs << BirthdayFilter::ComingDays << december20
        << QStringList{u"周八"_qs, u"陈六"_qs, u"张三"_qs, u"王五"_qs};
    QTest::newRow("coming days: 29 February in a common year")
        << u""_qs << BirthdayFilter::ComingDays << QDate(2023, 2, 1) << QStringList{u"赵七"_qs};
    QTest::newRow("coming days and a search finding nobody")
        << u"wx"_qs << BirthdayFilter::ComingDays << december20 << QStringList{};
}

void TestClassDirectory::selectCombinesSearchAndBirthdays()
{
    QFETCH(QString, query);
    QFETCH(BirthdayFilter, filter);
    QFETCH(QDate, today);
    QFETCH(QStringList, expected);
    const ClassDirectory directory = sampleDirectory();
    QCOMPARE(names(directory, directory.select(query, filter, today)), expected);
}

void TestClassDirectory::modelFollowsQueryFilterAndDay()
{
    DirectoryModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.today(), QDate::currentDate());

    model.setToday(QDate(2023, 12, 20));
    model.setDirectory(sampleDirectory());
    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(model.columnCount(), int(DirectoryModel::ColumnCount));

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setQuery(u"zs"_qs);
    QCOMPARE(modelNames(model), QStringList{u"张三"_qs});
    model.setQuery(u"zs"_qs);
    QCOMPARE(resets.size(), 1); // the same text again filters nothing

    model.setQuery(u""_qs);
    model.setBirthdayFilter(BirthdayFilter::ComingDays);
    QCOMPARE(modelNames(model), (QStringList{u"周八"_qs, u"陈六"_qs, u"张三"_qs, u"王五"_qs}));
    QCOMPARE(model.index(0, 0).data(DirectoryModel::DaysToBirthdayRole).toInt(), 1);
    QCOMPARE(model.index(3, 0).data(DirectoryModel::NextBirthdayRole).toDate(), QDate(2024, 1, 5));

    // Another day filters again.
    model.setToday(QDate(2024, 1, 1));
    QCOMPARE(modelNames(model), QStringList{u"王五"_qs});
    model.setBirthdayFilter(BirthdayFilter::ThisMonth);
    QCOMPARE(modelNames(model), QStringList{u"王五"_qs});
    model.setBirthdayFilter(BirthdayFilter::None);
    QCOMPARE(model.rowCount(), 7);
}

void TestClassDirectory::modelShowsAPerson()
{
    DirectoryModel model;
    model.setToday(QDate(2023, 12, 20));
    model.setDirectory(sampleDirectory());
    model.setQuery(u"zhangsan"_qs);
    QCOMPARE(model.rowCount(), 1);
    const QStringList headers{u"身份"_qs, u"姓名"_qs, u"性别"_qs, u"生日"_qs, u"电话"_qs, u"手机"_qs, u"QQ"_qs, u"E-Mail"_qs};
    QStringList shown;
    QStringList titles;
    for (int c = 0; c < model.columnCount(); ++c) {
        shown << model.index(0, c).data().toString();
        titles << model.headerData(c, Qt::Horizontal).toString();
    }
    QCOMPARE(titles, headers);
    QCOMPARE(shown, (QStringList{u"同学"_qs, u"张三"_qs, u""_qs, u"1990-12-25"_qs, u""_qs, u"13900000001"_qs, u""_qs,
                                 u""_qs}));
    QCOMPARE(model.index(0, 0).data(DirectoryModel::KindRole).toInt(), int(PersonKind::Classmate));
    QCOMPARE(model.index(0, 0).data(DirectoryModel::RowIdRole).toLongLong(), 1);
    QCOMPARE(model.index(0, 0).data(DirectoryModel::DaysToBirthdayRole).toInt(), 5);
    QCOMPARE(model.personAt(0)->name, u"张三"_qs);
    QCOMPARE(model.personAt(1), nullptr);

    model.setQuery(u"wangwu"_qs);
    QCOMPARE(model.index(0, DirectoryModel::KindColumn).data().toString(), u"老师"_qs);
    QCOMPARE(model.index(0, DirectoryModel::BirthdayColumn).data().toString(), u"1991-1-5"_qs);
    model.setQuery(u"anqi"_qs);
    QCOMPARE(model.index(0, DirectoryModel::BirthdayColumn).data().toString(), QString());
    QVERIFY(!model.index(0, 0).data(DirectoryModel::DaysToBirthdayRole).isValid());
}

QTEST_GUILESS_MAIN(TestClassDirectory)
#include "tst_classdirectory.moc"
