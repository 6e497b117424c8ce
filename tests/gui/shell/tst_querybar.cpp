/*
 * Tests the main window's query bar: five boxes for name, birthday, QQ, telephone and mobile, with
 * Command1 searching, Command2 clearing the boxes and Command3 reloading all records of the active
 * view. buildSearchQuery is first checked alone for the conditions it produces. Searches are then
 * run through the fixture to check which rows the active recordset keeps, which messages the
 * prompt shows, and that typed quotes or SQL text act only as values. Other tests cover views
 * without search, the layout of a found record's photo, a search during an edit, and box text
 * surviving view changes.
 */
#include "core/common/Settings.h"
#include "Jpeg.h"
#include "MainWindowFixture.h"

#include "core/browse/QueryBar.h"
#include "gui/views/ImageBox.h"

#include <QLineEdit>

using namespace mb;

namespace {
const QString kEmptyName = u"姓名不可为空"_qs;
const QString kNotFound = u"没有查到所需记录，请重新输入条件"_qs;

// Walks the kind's recordset from first to eof collecting names, then moves back to the first row,
// so calling it leaves the cursor there. It returns an empty list when there is no recordset or
// moveFirst fails.
QStringList names(MainWindowFixture& f, RecordKind kind)
{
    QStringList out;
    Recordset* rs = f.rs(kind);
    if (!rs || !rs->moveFirst())
        return out;
    while (!rs->eof()) {
        out << f.currentName(kind);
        (void)rs->moveNext();
    }
    (void)rs->moveFirst();
    return out;
}
} // namespace

class TestQueryBar : public QObject {
    Q_OBJECT
private slots:
    void queryIsBuiltPieceByPiece_data();
    void queryIsBuiltPieceByPiece();
    void emptyNameIsRefusedWhateverTheView_data();
    void emptyNameIsRefusedWhateverTheView();
    void searchFindsMatchingRows_data();
    void searchFindsMatchingRows();
    void searchLeavesTheOtherViewAlone();
    void campusAndNoneKinds();
    void resetEmptiesTheBoxesOnly();
    void allRecordsBringsTheTableBack();
    void allRecordsFailureIsReported();
    void foundRecordsPhotoIsLaidOutForItself();
    void searchDuringAnEditDropsItButKeepsTheMenus();
    void boxesKeepTheirTextAcrossViews();
};

void TestQueryBar::queryIsBuiltPieceByPiece_data()
{
    using Conditions = QList<Query::Condition>;
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("boxes"); // name, birthday, QQ, telephone, mobile
    QTest::addColumn<Conditions>("conditions");
    // The name always yields a condition, even when empty. Any other box yields one, in bar order,
    // only when it holds text. Values lose surrounding spaces only, so a box of three spaces
    // becomes an empty-text condition and "\ta " keeps its tab as "\ta".
    QTest::newRow("name only") << u"teacher"_qs << QStringList{u"王芳"_qs, {}, {}, {}, {}}
                               << Conditions{{u"姓名"_qs, u"王芳"_qs}};
    QTest::newRow("name trimmed") << u"class"_qs << QStringList{u"  李雷 "_qs, {}, {}, {}, {}}
                                  << Conditions{{u"姓名"_qs, u"李雷"_qs}};
    QTest::newRow("empty name is still a condition") << u"class"_qs << QStringList{{}, {}, {}, {}, {}}
                                                     << Conditions{{u"姓名"_qs, QString()}};
    QTest::newRow("name, QQ, telephone")
        << u"teacher"_qs << QStringList{u"王芳"_qs, {}, u"12345"_qs, u"010-1"_qs, {}}
        << Conditions{{u"姓名"_qs, u"王芳"_qs}, {u"QQ"_qs, u"12345"_qs}, {u"电话"_qs, u"010-1"_qs}};
    QTest::newRow("every box in the bar's order")
        << u"class"_qs << QStringList{u"a"_qs, u"1985-3-7"_qs, u"1"_qs, u"2"_qs, u"3"_qs}
        << Conditions{{u"姓名"_qs, u"a"_qs},
                      {u"生日"_qs, u"1985-3-7"_qs},
                      {u"QQ"_qs, u"1"_qs},
                      {u"电话"_qs, u"2"_qs},
                      {u"手机"_qs, u"3"_qs}};
    QTest::newRow("box of spaces compares with empty text")
        << u"teacher"_qs << QStringList{u"a"_qs, {}, {}, u"   "_qs, {}}
        << Conditions{{u"姓名"_qs, u"a"_qs}, {u"电话"_qs, QString()}};
    QTest::newRow("only spaces are trimmed") << u"teacher"_qs << QStringList{u"\ta "_qs, {}, {}, {}, {}}
                                             << Conditions{{u"姓名"_qs, u"\ta"_qs}};
    QTest::newRow("quotes are kept as typed") << u"teacher"_qs << QStringList{u"' or '1'='1"_qs, {}, {}, {}, {}}
                                              << Conditions{{u"姓名"_qs, u"' or '1'='1"_qs}};
}

void TestQueryBar::queryIsBuiltPieceByPiece()
{
    QFETCH(QString, table);
    QFETCH(QStringList, boxes);
    QFETCH(QList<Query::Condition>, conditions);
    const Query query = buildSearchQuery(table, {boxes[0], boxes[1], boxes[2], boxes[3], boxes[4]});
    QCOMPARE(query.table(), table);
    QCOMPARE(query.conditions(), conditions);
}

void TestQueryBar::emptyNameIsRefusedWhateverTheView_data()
{
    QTest::addColumn<QString>("open");
    QTest::newRow("no view") << QString();
    QTest::newRow("teacher") << u"mnuteacher"_qs;
    QTest::newRow("campus") << u"mnusign"_qs;
}

// With any view or none, a search with an empty name and a filled QQ box shows one warning, and an
// open teacher recordset stays on the whole table.
void TestQueryBar::emptyNameIsRefusedWhateverTheView()
{
    QFETCH(QString, open);
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"王芳"_qs}, {u"QQ"_qs, u"1"_qs}});
    if (!open.isEmpty())
        f.w().findChild<QAction*>(open)->trigger();
    f.w().Text4->setText(u"1"_qs);
    f.w().Command1->click();
    QCOMPARE(f.prompt.messages().size(), 1);
    QCOMPARE(f.prompt.messages()[0].text, kEmptyName);
    QCOMPARE(f.prompt.messages()[0].title, u"警告"_qs);
    QCOMPARE(f.prompt.messages()[0].icon, Prompt::Icon::Warning);
    if (open == u"mnuteacher"_qs)
        QVERIFY(f.rs(RecordKind::Teacher)->source().isWholeTable());
}

void TestQueryBar::searchFindsMatchingRows_data()
{
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("found");
    // Names match after trimming and regardless of Latin case. Birthdays match as dates, so
    // 1985-3-7 finds the stored 1985-03-07, and a birthday that is not a date finds nothing. A
    // name of spaces is searched as empty text and gets the not-found notice, not the empty-name
    // warning. Names holding quotes or SQL text find nothing.
    QTest::newRow("name") << QStringList{u"王芳"_qs, {}, {}, {}, {}} << QStringList{u"王芳"_qs};
    QTest::newRow("name with spaces around") << QStringList{u" 王芳  "_qs, {}, {}, {}, {}}
                                             << QStringList{u"王芳"_qs};
    QTest::newRow("latin name in other case") << QStringList{u"li lei"_qs, {}, {}, {}, {}}
                                              << QStringList{u"Li Lei"_qs};
    QTest::newRow("name and birthday") << QStringList{u"王芳"_qs, u"1985-3-7"_qs, {}, {}, {}}
                                       << QStringList{u"王芳"_qs};
    QTest::newRow("birthday padded") << QStringList{u"王芳"_qs, u"1985-03-07"_qs, {}, {}, {}}
                                     << QStringList{u"王芳"_qs};
    QTest::newRow("birthday not a date") << QStringList{u"王芳"_qs, u"三月"_qs, {}, {}, {}} << QStringList{};
    QTest::newRow("name and mobile") << QStringList{u"王芳"_qs, {}, {}, {}, u"139"_qs} << QStringList{u"王芳"_qs};
    QTest::newRow("wrong mobile") << QStringList{u"王芳"_qs, {}, {}, {}, u"138"_qs} << QStringList{};
    QTest::newRow("name of spaces") << QStringList{u"   "_qs, {}, {}, {}, {}} << QStringList{};
    QTest::newRow("quote or true") << QStringList{u"' or '1'='1"_qs, {}, {}, {}, {}} << QStringList{};
    QTest::newRow("drop table") << QStringList{u"张'; drop table teacher; --"_qs, {}, {}, {}, {}}
                                << QStringList{};
}

void TestQueryBar::searchFindsMatchingRows()
{
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, found);
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"王芳"_qs}, {u"生日"_qs, u"1985-03-07"_qs}, {u"手机"_qs, u"139"_qs}});
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"Li Lei"_qs}});
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"张三"_qs}});
    f.w().mnuteacher->trigger();
    QLineEdit* box[] = {f.w().Text2, f.w().Text3, f.w().Text4, f.w().Text5, f.w().Text6};
    for (int i = 0; i < 5; ++i)
        box[i]->setText(boxes[i]);
    f.w().Command1->click();

    QCOMPARE(names(f, RecordKind::Teacher), found);
    // A search that finds no row shows one information notice; a search that finds rows shows
    // nothing.
    if (found.isEmpty()) {
        QCOMPARE(f.prompt.messages().size(), 1);
        QCOMPARE(f.prompt.messages()[0].text, kNotFound);
        QCOMPARE(f.prompt.messages()[0].title, u"提示"_qs);
        QCOMPARE(f.prompt.messages()[0].icon, Prompt::Icon::Information);
    } else {
        QVERIFY(f.prompt.shown.isEmpty());
    }
    QCOMPARE(f.column(u"teacher"_qs, u"姓名"_qs).size(), 3); // nothing harmed
}

// A teacher search replaces only the teacher recordset, and the classmate view keeps both its
// rows. The found set has one row, so next reports the bottom.
void TestQueryBar::searchLeavesTheOtherViewAlone()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"王芳"_qs}});
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"张三"_qs}});
    f.insert(u"class"_qs, {{u"姓名"_qs, u"王芳"_qs}});
    f.insert(u"class"_qs, {{u"姓名"_qs, u"李四"_qs}});
    f.w().mnustudent->trigger();
    f.w().mnuteacher->trigger();
    f.w().Text2->setText(u"张三"_qs);
    f.w().Command1->click();
    QCOMPARE(names(f, RecordKind::Teacher), QStringList{u"张三"_qs});
    QCOMPARE(names(f, RecordKind::Classmate), (QStringList{u"王芳"_qs, u"李四"_qs}));

    // Navigation then moves within the rows found.
    f.w().mnunext->trigger();
    QCOMPARE(f.prompt.messages().last().text, u"记录已经到达底部"_qs);
}

// With no view, search and all records are silent. In the campus view search also does nothing and
// keeps the whole table, while all records requeries it: a row inserted afterwards raises the
// count to 2.
void TestQueryBar::campusAndNoneKinds()
{
    MainWindowFixture f;
    f.insert(u"school"_qs, {{u"文字简介"_qs, u"操场"_qs}});
    f.w().Text2->setText(u"操场"_qs);
    f.w().Command1->click(); // no view: nothing
    f.w().Command3->click();
    QVERIFY(f.prompt.shown.isEmpty());

    f.w().mnusign->trigger();
    f.w().Command1->click(); // campus: search does nothing, says nothing
    QVERIFY(f.prompt.shown.isEmpty());
    QVERIFY(f.rs(RecordKind::Campus)->source().isWholeTable());
    f.insert(u"school"_qs, {{u"文字简介"_qs, u"图书馆"_qs}});
    f.w().Command3->click(); // all records reloads table school
    QCOMPARE(f.rs(RecordKind::Campus)->recordCount(), 2);
}

// Command2 empties all five boxes but leaves the filtered recordset showing only 张三.
void TestQueryBar::resetEmptiesTheBoxesOnly()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"王芳"_qs}});
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"张三"_qs}});
    f.w().mnuteacher->trigger();
    f.w().Text2->setText(u"张三"_qs);
    f.w().Command1->click();
    for (QLineEdit* b : {f.w().Text2, f.w().Text3, f.w().Text4, f.w().Text5, f.w().Text6})
        b->setText(u"x"_qs);
    f.w().Command2->click();
    for (QLineEdit* b : {f.w().Text2, f.w().Text3, f.w().Text4, f.w().Text5, f.w().Text6})
        QVERIFY(b->text().isEmpty());
    QCOMPARE(names(f, RecordKind::Teacher), QStringList{u"张三"_qs});
}

// The search for an absent name leaves zero rows, and next and pre on that empty set add the
// bottom and top messages after the not-found notice. Command3 restores both rows and leaves the
// name box text untouched.
void TestQueryBar::allRecordsBringsTheTableBack()
{
    MainWindowFixture f;
    f.insert(u"class"_qs, {{u"姓名"_qs, u"甲"_qs}});
    f.insert(u"class"_qs, {{u"姓名"_qs, u"乙"_qs}});
    f.w().mnustudent->trigger();
    f.w().Text2->setText(u"丙"_qs);
    f.w().Command1->click();
    QCOMPARE(f.rs(RecordKind::Classmate)->recordCount(), 0);
    f.w().mnunext->trigger();
    f.w().mnupre->trigger();
    QCOMPARE(f.prompt.messages().size(), 3); // not found, bottom, top
    f.w().Command3->click();
    QCOMPARE(names(f, RecordKind::Classmate), (QStringList{u"甲"_qs, u"乙"_qs}));
    QCOMPARE(f.w().Text2->text(), u"丙"_qs);
}

// Each record's photo in its own proportions, whichever record was shown before: the frame 第一个 gives it.
void TestQueryBar::foundRecordsPhotoIsLaidOutForItself()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"方照片"_qs}, {u"照片"_qs, makeJpeg(300, 300)}});
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"竖照片"_qs}, {u"照片"_qs, makeJpeg(200, 300)}});
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"无照片"_qs}});
    f.w().mnuteacher->trigger();
    RecordView* v = f.w().view(RecordKind::Teacher);
    // Moving to the first row of the single-row found set lays out the same record again, and the
    // resulting frame is the reference for that photo.
    auto frameAfterFirst = [&] {
        f.w().mnufirst->trigger();
        return v->Image1->geometry();
    };
    // Square, then tall, then none, then square after none.
    for (const QString& name : {u"竖照片"_qs, u"无照片"_qs, u"方照片"_qs}) {
        f.w().Text2->setText(name);
        f.w().Command1->click();
        QCOMPARE(f.currentName(RecordKind::Teacher), name);
        QCOMPARE(v->Image1->hasPicture(), name != u"无照片");
        const QRect found = v->Image1->geometry();
        // The photo-less record has no picture, so its frame is not compared.
        if (v->Image1->hasPicture())
            QCOMPARE(found, frameAfterFirst());
    }
    // 全部记录 from the tall photo shows the square one square.
    f.w().Text2->setText(u"竖照片"_qs);
    f.w().Command1->click();
    const QRect tall = v->Image1->geometry();
    // Command3 reloads all rows and makes the square-photo record current. Its frame must differ
    // from the tall one and match a fresh layout.
    f.w().Command3->click();
    QCOMPARE(f.currentName(RecordKind::Teacher), u"方照片"_qs);
    const QRect square = v->Image1->geometry();
    QVERIFY(square != tall);
    QCOMPARE(square, frameAfterFirst());
    QVERIFY(f.prompt.shown.isEmpty());
}

// The class table is dropped through a second Database handle that lives only in this block, so
// Command3 cannot reload the classmate view. The result is one error message, and the program is
// not ended.
void TestQueryBar::allRecordsFailureIsReported()
{
    MainWindowFixture f;
    f.w().mnustudent->trigger();
    {
        Result<Database> db = Database::open(f.dir.filePath(u"gm.mdb"_qs), defaultDatabasePassword());
        QVERIFY(db->exec(u"DROP TABLE class"_qs).isOk());
    }
    f.w().Command3->click();
    QCOMPARE(f.prompt.messages().size(), 1);
    QCOMPARE(f.prompt.messages()[0].title, u"错误"_qs);
    QCOMPARE(f.programEnded, 0);
}

// A search during an add drops the pending record, so the table keeps only 王芳 and the recordset
// leaves edit mode. The menus still stay in the editing state, and the name box stays enabled.
void TestQueryBar::searchDuringAnEditDropsItButKeepsTheMenus()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"王芳"_qs}});
    f.w().mnuteacher->trigger();
    f.w().mnuadd->trigger();
    f.w().view(RecordKind::Teacher)->findChild<QLineEdit*>(u"Text1"_qs)->setText(u"新老师"_qs);
    f.w().Text2->setText(u"王芳"_qs);
    f.w().Command1->click();
    QCOMPARE(f.menuState(), kEditing);
    QVERIFY(f.w().view(RecordKind::Teacher)->findChild<QLineEdit*>(u"Text1"_qs)->isEnabled());
    QCOMPARE(f.rs(RecordKind::Teacher)->editMode(), Recordset::EditMode::None);
    QCOMPARE(f.column(u"teacher"_qs, u"姓名"_qs), QVariantList{u"王芳"_qs});
}

// The query bar boxes are members of the main window, so opening the student and campus views
// after typing keeps their text.
void TestQueryBar::boxesKeepTheirTextAcrossViews()
{
    MainWindowFixture f;
    f.w().mnuteacher->trigger();
    f.w().Text2->setText(u"王芳"_qs);
    f.w().Text6->setText(u"139"_qs);
    f.w().mnustudent->trigger();
    f.w().mnusign->trigger();
    QCOMPARE(f.w().Text2->text(), u"王芳"_qs);
    QCOMPARE(f.w().Text6->text(), u"139"_qs);
}

QTEST_MAIN(TestQueryBar)
#include "tst_querybar.moc"
