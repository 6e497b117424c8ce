/*
 * Tests ClassDirectory, which holds people in pinyin name order and selects them by search, kind
 * and birthday filter. Also tests NameOrder, which defines that order through comparable sort
 * keys, and DirectoryModel, the item model showing a directory's selection. Test people are built
 * with person(), which derives each Person's search keys from the name and phone fields, so any
 * later change to those fields must remake the keys. The directory answers by index; names() and
 * label() turn indices and rows back into names or kind-and-rowid labels for comparison. The model
 * tests cover filtering, stable column sorts, persistent indexes across a sort, and reading row
 * text lazily in blocks.
 */
#include "core/people/ClassDirectory.h"
#include "core/people/DirectoryModel.h"
#include "core/people/NameOrder.h"
#include "core/people/PinyinKeys.h"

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
    // Keys are made from the name plus phone, mobile and QQ, which is what lets a search on a
    // number find a person. Phone and QQ are still empty at this point.
    p.keys = PinyinKeyMaker::shared().keys(name, {p.phone, p.mobile, p.qq});
    return p;
}

// Given out of pinyin order, so that an unsorted result shows.
QList<Person> samplePeople()
{
    return {
        person(PersonKind::Classmate, 1, u"张三"_qs, "1990-12-25", u"13900000001"_qs),
        person(PersonKind::Teacher, 1, u"王五"_qs, "1991-01-05"),
        person(PersonKind::Classmate, 2, u"安琪"_qs, ""),
        person(PersonKind::Classmate, 3, u"李四"_qs, "1992-12-03"),
        person(PersonKind::Teacher, 2, u"陈六"_qs, "1993-12-25"),
        person(PersonKind::Classmate, 4, u"赵七"_qs, "2000-02-29"),
        person(PersonKind::Classmate, 5, u"周八"_qs, "1995-12-21"),
    };
}

// The names of the people the directory numbers stand for.
QStringList names(const ClassDirectory& directory, const QList<int>& indices)
{
    // Each id is looked up in a fresh samplePeople() list. An id not found becomes "<nobody>", so
    // a wrong pick shows in the comparison instead of crashing.
    const QList<Person> people = samplePeople();
    QStringList out;
    for (int i : indices) {
        const auto p = std::find_if(people.cbegin(), people.cend(),
                                    [&](const Person& q) { return q.id() == directory.idAt(i); });
        out << (p == people.cend() ? u"<nobody>"_qs : p->name);
    }
    return out;
}

// For the column sorts: equal values in several columns, so that ties show whether they keep the model's order.
QList<Person> sortingPeople()
{
    // Sets the extra fields and then remakes the keys, since person() made them before the phone
    // was known.
    auto with = [](Person p, const QString& sex, const QString& phone, const QString& email) {
        p.sex = sex;
        p.phone = phone;
        p.email = email;
        p.keys = PinyinKeyMaker::shared().keys(p.name, {p.phone, p.mobile, p.qq});
        return p;
    };
    // Ties are built in. Two 王芳 (teacher 1 and classmate 3) share a name and the phone 010-9.
    // E-mails A@ and a@ differ only by case. 010-9 against 010-10 checks that numbers compare by
    // value.
    return {
        with(person(PersonKind::Classmate, 1, u"张三"_qs, "1990-12-25", u"13900000001"_qs), u"男"_qs, u"010-10"_qs,
             u"b@x.cn"_qs),
        with(person(PersonKind::Teacher, 1, u"王芳"_qs, "1991-01-05"), u"女"_qs, u"010-9"_qs, u"A@x.cn"_qs),
        with(person(PersonKind::Classmate, 2, u"安琪"_qs, ""), u"女"_qs, QString(), u"c@x.cn"_qs),
        with(person(PersonKind::Classmate, 3, u"王芳"_qs, "1985-06-01", u"13900000002"_qs), u"男"_qs, u"010-9"_qs,
             u"a@x.cn"_qs),
        with(person(PersonKind::Teacher, 2, u"陈六"_qs, "1993-12-25"), u"男"_qs, u"020-1"_qs, QString()),
    };
}

// A name as a person of this kind and rowid: "老师2", "同学1".
QString label(const DirectoryModel& model, int row)
{
    const std::optional<PersonId> id = model.who(row);
    if (!id)
        return u"<none>"_qs;
    return (id->kind == PersonKind::Teacher ? u"老师"_qs : u"同学"_qs) + QString::number(id->rowId);
}

QStringList modelLabels(const DirectoryModel& model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << label(model, row);
    return out;
}

QStringList modelNames(const DirectoryModel& model)
{
    QStringList out;
    // Reads the NameColumn display text, so this goes through the model's text path rather than
    // only its ids.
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
    void everySurnameHasAStandInReadAsIt();
    void selectCombinesSearchAndBirthdays_data();
    void selectCombinesSearchAndBirthdays();
    void modelFollowsQueryFilterAndDay();
    void modelShowsAPerson();
    void modelSortsByAColumn_data();
    void modelSortsByAColumn();
    void sortKeepsTheSelectionOnItsPerson();
    void modelReadsTextOnlyForTheRowsAskedFor();
    void typingAndDeletingFindsWhatAFreshSearchFinds();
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
    // Anna and anna compare equal, so they keep their input order, and both come before bob.
    QTest::newRow("Latin case is no difference: order given kept")
        << QStringList{u"bob"_qs, u"Anna"_qs, u"anna"_qs} << QStringList{u"Anna"_qs, u"anna"_qs, u"bob"_qs};
    // Digit runs compare by value: 3 comes before 12, where plain text order would put 12 first.
    QTest::newRow("numbers by value") << QStringList{u"张12"_qs, u"张3"_qs} << QStringList{u"张3"_qs, u"张12"_qs};
    // A name that is a prefix of another sorts first.
    QTest::newRow("shorter name first") << QStringList{u"王小明"_qs, u"王小"_qs} << QStringList{u"王小"_qs, u"王小明"_qs};
    // A first character is read as a surname: 曾 zeng (not ceng), 查 zha (not cha), 仇 qiu (not chou), 单 shan,
    // 解 xie; in a given name it keeps its everyday reading.
    QTest::newRow("surname readings")
        << QStringList{u"仇英"_qs, u"查良镛"_qs, u"曾国藩"_qs, u"阿斗"_qs, u"张三"_qs, u"单田芳"_qs, u"解缙"_qs,
                       u"陈曾"_qs, u"邵华"_qs, u"钱七"_qs, u"周八"_qs}
        << QStringList{u"阿斗"_qs, u"陈曾"_qs, u"钱七"_qs, u"仇英"_qs, u"单田芳"_qs, u"邵华"_qs, u"解缙"_qs,
                       u"曾国藩"_qs, u"查良镛"_qs, u"张三"_qs, u"周八"_qs};
    // 曾 as a surname reads as 增 does: the given names decide, and a name equal in reading comes after the one that
    // is written so.
    QTest::newRow("a surname among the characters of its reading")
        << QStringList{u"曾乙"_qs, u"增甲"_qs, u"曾甲"_qs, u"增乙"_qs} << QStringList{u"增甲"_qs, u"曾甲"_qs, u"增乙"_qs, u"曾乙"_qs};
    QTest::newRow("surname alone, then with a given name")
        << QStringList{u"曾国藩"_qs, u"曾"_qs, u"增"_qs} << QStringList{u"增"_qs, u"曾"_qs, u"曾国藩"_qs};
}

void TestClassDirectory::namesInPinyinOrder()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    const NameOrder order;
    QStringList sorted;
    // sorted() returns positions into names, not the names themselves.
    for (int i : order.sorted(names))
        sorted << names[i];
    QCOMPARE(sorted, expected);
    // One by one, the comparison agrees with the sort keys.
    for (qsizetype i = 1; i < expected.size(); ++i)
        QVERIFY2(!order.lessThan(expected[i], expected[i - 1]), qPrintable(expected[i]));
    // Every pair, both ways: the comparison is the keys' order.
    for (const QString& a : names) {
        for (const QString& b : names) {
            // The expected sign from comparing the sort keys directly. compare() must return
            // exactly -1, 0 or 1 to match, for every ordered pair, including each name with
            // itself.
            const int byKeys = order.key(a) < order.key(b) ? -1 : order.key(b) < order.key(a) ? 1 : 0;
            QVERIFY2(order.compare(a, b) == byKeys, qPrintable(a + u' ' + b));
        }
    }
}

void TestClassDirectory::everySurnameHasAStandInReadAsIt()
{
    // The stand-in is the surname's place in pinyin order: it must read exactly as the search reads the surname.
    const QString surnames = surnamesReadOtherwise();
    // At least ten surnames whose surname reading differs from the everyday one are expected.
    QVERIFY(surnames.size() >= 10);
    for (QChar surname : surnames) {
        // For each such surname, surnameStandIn must give a character whose syllables equal
        // surnameReading, because that character decides the surname's place in the order.
        const QChar standIn = surnameStandIn(surname);
        QVERIFY2(!standIn.isNull(), qPrintable(QString(surname)));
        QCOMPARE(PinyinKeyMaker::shared().syllables(QString(standIn)), surnameReading(surname));
    }
    // A surname with no special reading, and a non-Chinese character, both get a null QChar.
    QVERIFY(surnameStandIn(u'王').isNull());
    QVERIFY(surnameStandIn(u'a').isNull());
}

void TestClassDirectory::selectCombinesSearchAndBirthdays_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<BirthdayFilter>("filter");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("expected");
    // Sample birthdays: 张三 and 陈六 on 12-25, 周八 on 12-21, 李四 on 12-03, 王五 on 01-05, 赵七 on 02-29,
    // and 安琪 none.
    const QDate december20(2023, 12, 20);
    QTest::newRow("everyone in pinyin order")
        << u""_qs << BirthdayFilter::None << december20
        << QStringList{u"安琪"_qs, u"陈六"_qs, u"李四"_qs, u"王五"_qs, u"张三"_qs, u"赵七"_qs, u"周八"_qs};
    // Without a birthday filter the result stays in pinyin order. "z" matches the three names
    // whose pinyin starts with z.
    QTest::newRow("search keeps pinyin order") << u"z"_qs << BirthdayFilter::None << december20
                                               << QStringList{u"张三"_qs, u"赵七"_qs, u"周八"_qs};
    // Numbers match the phone fields in the keys: "0001" is part of 张三's mobile 13900000001.
    QTest::newRow("search by mobile") << u"0001"_qs << BirthdayFilter::None << december20
                                      << QStringList{u"张三"_qs};
    // December birthdays by day: 3, 21, then 25 twice. The 25th tie is broken by pinyin order,
    // chen before zhang.
    QTest::newRow("this month by day, same day in pinyin order")
        << u""_qs << BirthdayFilter::ThisMonth << december20
        << QStringList{u"李四"_qs, u"周八"_qs, u"陈六"_qs, u"张三"_qs};
    QTest::newRow("this month and a search") << u"z"_qs << BirthdayFilter::ThisMonth << december20
                                             << QStringList{u"周八"_qs, u"张三"_qs};
    // From December 20: 周八 is 1 day away, 陈六 and 张三 are 5, and 王五 on 2024-01-05 is 16. 李四's 12-03
    // has passed and is left out. The list is ordered by days, with ties in pinyin order.
    QTest::newRow("coming days across the end of the year")
        << u""_qs << BirthdayFilter::ComingDays << december20
        << QStringList{u"周八"_qs, u"陈六"_qs, u"张三"_qs, u"王五"_qs};
    // From 2023-02-01, 赵七's 29 February is kept on 2023-02-28, the only birthday in the coming
    // days.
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
    const ClassDirectory directory(samplePeople());
    QCOMPARE(names(directory, directory.select(query, filter, today)), expected);
}

void TestClassDirectory::modelFollowsQueryFilterAndDay()
{
    DirectoryModel model;
    // The tester checks the model's structural rules on every change and reports failures through
    // QTest.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);
    // A new model's day is the current date. The tests set it explicitly before filtering so the
    // results are fixed.
    QCOMPARE(model.today(), QDate::currentDate());

    model.setToday(QDate(2023, 12, 20));
    model.setPeople(samplePeople());
    QCOMPARE(model.rowCount(), 7);
    QCOMPARE(model.columnCount(), int(DirectoryModel::ColumnCount));

    // Counts full resets: the changed query below gives one, and repeating it gives none.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setQuery(u"zs"_qs);
    QCOMPARE(modelNames(model), QStringList{u"张三"_qs});
    model.setQuery(u"zs"_qs);
    QCOMPARE(resets.size(), 1); // the same text again filters nothing

    model.setQuery(u""_qs);
    model.setBirthdayFilter(BirthdayFilter::ComingDays);
    QCOMPARE(modelNames(model), (QStringList{u"周八"_qs, u"陈六"_qs, u"张三"_qs, u"王五"_qs}));
    // Row 0 is 周八, one day after December 20. Row 3 is 王五, whose next birthday falls in the
    // following year.
    QCOMPARE(model.index(0, 0).data(DirectoryModel::DaysToBirthdayRole).toInt(), 1);
    QCOMPARE(model.index(3, 0).data(DirectoryModel::NextBirthdayRole).toDate(), QDate(2024, 1, 5));

    // Another day filters again.
    model.setToday(QDate(2024, 1, 1));
    // From 2024-01-01 only 王五's 01-05 is in the coming days. January is also his month, so both
    // filters give him alone.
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
    model.setPeople(samplePeople());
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
    // Five days from December 20 to 张三's December 25.
    QCOMPARE(model.index(0, 0).data(DirectoryModel::DaysToBirthdayRole).toInt(), 5);
    QCOMPARE(model.personAt(0)->name, u"张三"_qs);
    QVERIFY(!model.personAt(1));

    model.setQuery(u"wangwu"_qs);
    QCOMPARE(model.index(0, DirectoryModel::KindColumn).data().toString(), u"老师"_qs);
    // The birthday column shows the date without leading zeros: 1991-01-05 appears as 1991-1-5.
    QCOMPARE(model.index(0, DirectoryModel::BirthdayColumn).data().toString(), u"1991-1-5"_qs);
    model.setQuery(u"anqi"_qs);
    // With no birthday the column text is empty, and the days role is an invalid QVariant rather
    // than 0.
    QCOMPARE(model.index(0, DirectoryModel::BirthdayColumn).data().toString(), QString());
    QVERIFY(!model.index(0, 0).data(DirectoryModel::DaysToBirthdayRole).isValid());
}

void TestClassDirectory::modelSortsByAColumn_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected"); // kind and rowid of each row
    const Qt::SortOrder up = Qt::AscendingOrder;
    const Qt::SortOrder down = Qt::DescendingOrder;
    // The model's own order: 安琪 陈六 王芳(老师1) 王芳(同学3) 张三.
    QTest::newRow("own order") << -1 << up << QString()
                               << QStringList{u"同学2"_qs, u"老师2"_qs, u"老师1"_qs, u"同学3"_qs, u"同学1"_qs};
    // Names are reversed, but teacher 1 still precedes classmate 3 as in the own order: ties are
    // not reversed by a descending sort.
    QTest::newRow("name descending, equal names keep their order")
        << int(DirectoryModel::NameColumn) << down << QString()
        << QStringList{u"同学1"_qs, u"老师1"_qs, u"同学3"_qs, u"老师2"_qs, u"同学2"_qs};
    QTest::newRow("kind: teachers first") << int(DirectoryModel::KindColumn) << up << QString()
                                          << QStringList{u"老师2"_qs, u"老师1"_qs, u"同学2"_qs, u"同学3"_qs, u"同学1"_qs};
    // No birthday (安琪) sorts first. The rest go by full date from 1985-06-01 up to 1993-12-25, so
    // the year counts, not only month and day.
    QTest::newRow("birthday: none first, then by the whole date")
        << int(DirectoryModel::BirthdayColumn) << up << QString()
        << QStringList{u"同学2"_qs, u"同学3"_qs, u"同学1"_qs, u"老师1"_qs, u"老师2"_qs};
    // Males 陈六, 王芳 (classmate) and 张三, then females 安琪 and 王芳 (teacher), each group in the own
    // order.
    QTest::newRow("sex in pinyin order: 男 before 女") << int(DirectoryModel::SexColumn) << up << QString()
                                                       << QStringList{u"老师2"_qs, u"同学3"_qs, u"同学1"_qs, u"同学2"_qs,
                                                                      u"老师1"_qs};
    // Empty phone first, then 010-9 twice (teacher 1 before classmate 3), then 010-10 because 9 <
    // 10 by value, then 020-1.
    QTest::newRow("phone: empty first, numbers by value") << int(DirectoryModel::PhoneColumn) << up << QString()
                                                         << QStringList{u"同学2"_qs, u"老师1"_qs, u"同学3"_qs,
                                                                        u"同学1"_qs, u"老师2"_qs};
    // Descending: c, then b, then A and a as a tie in the own order, and the empty e-mail last.
    QTest::newRow("e-mail descending, Latin case no difference")
        << int(DirectoryModel::EmailColumn) << down << QString()
        << QStringList{u"同学2"_qs, u"同学1"_qs, u"老师1"_qs, u"同学3"_qs, u"老师2"_qs};
    // "wf" keeps only the two 王芳. Descending by mobile puts classmate 3's number before teacher
    // 1's empty one.
    QTest::newRow("mobile, within a search") << int(DirectoryModel::MobileColumn) << down << u"wf"_qs
                                             << QStringList{u"同学3"_qs, u"老师1"_qs};
}

void TestClassDirectory::modelSortsByAColumn()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    DirectoryModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setPeople(sortingPeople());
    // A column of -1 means no column sort, which is the model's own pinyin order.
    model.sort(column, order);
    model.setQuery(query); // a new search keeps the column's order
    QCOMPARE(modelLabels(model), expected);
    // Every row shows its own person's text, whatever the order.
    const QList<Person> people = sortingPeople();
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto p = std::find_if(people.cbegin(), people.cend(),
                                    [&](const Person& q) { return q.id() == *model.who(row); });
        // Each row's text must belong to the person who() names for that row, so text follows its
        // person through the reorder.
        QCOMPARE(model.index(row, DirectoryModel::EmailColumn).data().toString(), p->email);
        QCOMPARE(model.index(row, DirectoryModel::NameColumn).data().toString(), p->name);
    }
    // Back to the model's own order.
    model.sort(-1);
    model.setQuery(QString());
    QCOMPARE(modelLabels(model), (QStringList{u"同学2"_qs, u"老师2"_qs, u"老师1"_qs, u"同学3"_qs, u"同学1"_qs}));
}

void TestClassDirectory::sortKeepsTheSelectionOnItsPerson()
{
    DirectoryModel model;
    model.setPeople(sortingPeople());
    // 张三 is the last row in pinyin order and the first by descending name.
    const QPersistentModelIndex picked = model.index(4, DirectoryModel::PhoneColumn);
    QCOMPARE(label(model, picked.row()), u"同学1"_qs);
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    model.sort(DirectoryModel::NameColumn, Qt::DescendingOrder);
    // A sort is one layoutChanged, not a reset, so the persistent index follows 张三 from row 4 to
    // row 0 and keeps its column.
    QCOMPARE(layouts.size(), 1);
    QCOMPARE(picked.row(), 0);
    QCOMPARE(picked.column(), int(DirectoryModel::PhoneColumn));
    QCOMPARE(label(model, picked.row()), u"同学1"_qs);
}

void TestClassDirectory::modelReadsTextOnlyForTheRowsAskedFor()
{
    // 同学1 … 同学1000: numbers by value put rowid n in row n - 1.
    QList<Person> people;
    for (int i = 1; i <= 1000; ++i) {
        // Names run from 同学1 to 同学1000 with birthday 2000-01-01. Mobiles are 1390000 followed by i
        // zero-padded to four digits, e.g. 13900000001.
        Person p = person(PersonKind::Classmate, i, u"同学%1"_qs.arg(i), "2000-01-01");
        p.mobile = u"1390000%1"_qs.arg(i, 4, 10, QLatin1Char('0'));
        people << p;
    }
    // 同学500 left out of the text: gone from the book after the directory was read.
    QList<Person> texts = people;
    // Position 499 holds rowid 500.
    texts.removeAt(499);
    // handedOut() counts the people the source has given the model so far.
    auto source = std::make_shared<ListPersonTexts>(texts);
    DirectoryModel model;
    model.setDirectory(ClassDirectory(people), source);
    QCOMPARE(model.rowCount(), 1000);
    // Setting the directory reads no text.
    QCOMPARE(source->handedOut(), 0);
    // What the model holds answers without a read.
    QCOMPARE(model.index(700, 0).data(DirectoryModel::RowIdRole).toLongLong(), 701);
    QCOMPARE(model.index(700, DirectoryModel::BirthdayColumn).data().toString(), u"2000-1-1"_qs);
    QCOMPARE(model.index(700, DirectoryModel::KindColumn).data().toString(), u"同学"_qs);
    QCOMPARE(source->handedOut(), 0);

    // One row asked for reads its block, and the rest of the block then costs nothing.
    QCOMPARE(model.index(130, DirectoryModel::NameColumn).data().toString(), u"同学131"_qs);
    // Row 130 lies in the block starting at row 128, as the loop below assumes. The whole block is
    // handed out at once.
    QCOMPARE(source->handedOut(), DirectoryModel::kReadBlock);
    for (int row = 128; row < 128 + DirectoryModel::kReadBlock; ++row)
        QCOMPARE(model.index(row, DirectoryModel::MobileColumn).data().toString(), people[row].mobile);
    QCOMPARE(source->handedOut(), DirectoryModel::kReadBlock);

    // Someone gone shows empty, and is not read again on every paint.
    QCOMPARE(model.index(499, DirectoryModel::NameColumn).data().toString(), QString());
    // The count after the gone row was asked for once; asking again for another column must not
    // raise it.
    const qsizetype afterGone = source->handedOut();
    QCOMPARE(model.index(499, DirectoryModel::MobileColumn).data().toString(), QString());
    QCOMPARE(source->handedOut(), afterGone);

    // Scrolling through everything keeps only a few screenfuls, each row still showing its own person.
    model.sort(DirectoryModel::NameColumn, Qt::DescendingOrder);
    for (int row = 0; row < model.rowCount(); ++row) {
        const qint64 rowId = model.who(row)->rowId;
        // A descending name sort, with numbers by value, puts rowid 1000 in row 0, so row r holds
        // rowid 1000 - r.
        QCOMPARE(rowId, 1000 - row);
        const QString name = model.index(row, DirectoryModel::NameColumn).data().toString();
        QCOMPARE(name, rowId == 500 ? QString() : u"同学%1"_qs.arg(rowId));
        // The read text kept stays within kKeptTexts while all 1000 rows are visited.
        QVERIFY(model.keptTexts() <= DirectoryModel::kKeptTexts);
    }
    // A search then a new directory: the kept text goes with the old one.
    model.setQuery(u"同学12"_qs);
    QCOMPARE(modelNames(model).size(), 11); // 12, 120-129
    // The new people include rowid 12 under a new name. Showing 新名字 proves the old directory's
    // 同学12 text was dropped, not reused because the id matched.
    model.setPeople({person(PersonKind::Classmate, 12, u"新名字"_qs, "")});
    model.setQuery(QString());
    QCOMPARE(modelNames(model), QStringList{u"新名字"_qs});
}

void TestClassDirectory::typingAndDeletingFindsWhatAFreshSearchFinds()
{
    // Keystrokes try only what the query before found, and deleting goes back to what was found: the rows are
    // always what the directory itself selects for the query, kind and filter.
    QList<Person> people = samplePeople();
    people << person(PersonKind::Classmate, 6, u"王小明"_qs, "1990-12-26", u"13900006234"_qs)
           << person(PersonKind::Teacher, 3, u"汪晓敏"_qs, "", u"+86 139 0000 0001"_qs)
           << person(PersonKind::Classmate, 7, u"Wang'an"_qs, "1991-12-30")
           << person(PersonKind::Classmate, 8, u"张12"_qs, "", u"13800000000"_qs)
           << person(PersonKind::Teacher, 4, u"李1390"_qs, "1980-12-24");
    DirectoryModel model;
    model.setToday(QDate(2023, 12, 20));
    model.setPeople(people);
    const ClassDirectory& directory = model.directory();
    QStringList typed;
    // Each query is typed one character at a time, then deleted back to empty. typed therefore
    // holds every prefix twice and ends on an empty query.
    for (const QString& query : {u"wangxm"_qs, u"+86139"_qs, u"'w"_qs, u"王小"_qs, u"13900006"_qs, u"1390"_qs, u"12"_qs}) {
        for (qsizetype n = 1; n <= query.size(); ++n)
            typed << query.left(n);
        for (qsizetype n = query.size() - 1; n >= 0; --n)
            typed << query.left(n);
    }
    int filtered = 0;
    // Round 0 shows everyone unfiltered, round 1 teachers only, and round 2 uses the coming-days
    // filter.
    for (int round = 0; round < 3; ++round) {
        const std::optional<PersonKind> kind =
            round == 1 ? std::optional<PersonKind>(PersonKind::Teacher) : std::nullopt;
        const BirthdayFilter filter = round == 2 ? BirthdayFilter::ComingDays : BirthdayFilter::None;
        model.setKind(kind);
        model.setBirthdayFilter(filter);
        for (const QString& query : std::as_const(typed)) {
            model.setQuery(query);
            QList<int> rows;
            for (int row = 0; row < model.rowCount(); ++row)
                rows << int(directory.indexOf(*model.who(row)));
            QCOMPARE(rows, directory.select(query, filter, model.today(), kind));
            // The search itself against each person's keys one by one.
            const PersonQuery q(query);
            QList<int> matched;
            for (int i = 0; i < directory.size(); ++i) {
                // Brute force: each person is checked alone against the query and kind, with no
                // narrowing from the previous keystroke.
                if ((!kind || directory.kindAt(i) == *kind) && q.matches(directory.keysAt(i)))
                    matched << i;
            }
            QCOMPARE(directory.matching(q, kind), matched);
            filtered += rows.size() < directory.size() ? 1 : 0;
        }
    }
    // Over three rounds, more than one typed list's worth of runs must show fewer than everyone,
    // so the queries really filter.
    QVERIFY(filtered > typed.size()); // the queries find some, not everyone
}

QTEST_GUILESS_MAIN(TestClassDirectory)
#include "tst_classdirectory.moc"
