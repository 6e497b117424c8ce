// The class directory as a person uses it: opened from the tools menu of the shown main window, filtered by typing
// and by the buttons beside the box, a chosen row shown in its record view, and the list following the book.
#include "Jpeg.h"
#include "MainWindowFixture.h"

#include "core/people/DirectoryModel.h"
#include "gui/commands/ToolsController.h"
#include "gui/people/DirectoryWindow.h"
#include "gui/views/ChildWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QButtonGroup>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QTableView>

using namespace mb;

namespace {

void addPeople(MainWindowFixture& f)
{
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"单田芳"_qs}, {u"生日"_qs, u"1960-01-10"_qs}, {u"手机"_qs, u"13800006234"_qs}});
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"欧阳修"_qs}, {u"生日"_qs, u"1970-12-28"_qs}});
    f.insert(u"class"_qs, {{u"姓名"_qs, u"王小明"_qs}, {u"生日"_qs, u"2005-12-05"_qs}, {u"QQ"_qs, u"987654"_qs}});
    f.insert(u"class"_qs, {{u"姓名"_qs, u"李华"_qs}, {u"生日"_qs, u"2004-02-29"_qs}});
    f.insert(u"class"_qs, {{u"姓名"_qs, u"Anna Schmidt"_qs}});
}

DirectoryWindow* openDirectory(MainWindowFixture& f)
{
    f.w().tools().actionDirectory->trigger();
    return f.w().directoryWindow();
}

// Types into the box one character at a time, as the text grows under a person's fingers.
void typeInto(QLineEdit* box, const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(box, c.toLatin1());
        else
            box->insert(QString(c)); // an input method hands over whole characters
    }
}

QStringList names(DirectoryWindow* d)
{
    QStringList out;
    auto* model = d->table->model();
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->index(row, DirectoryModel::NameColumn).data().toString();
    return out;
}

// The text in a column of the row showing this name, or "<absent>".
QString cellOf(DirectoryWindow* d, const QString& name, int column)
{
    auto* model = d->table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, DirectoryModel::NameColumn).data().toString() == name)
            return model->index(row, column).data().toString();
    }
    return u"<absent>"_qs;
}

void clickHeader(DirectoryWindow* d, int column)
{
    QHeaderView* header = d->table->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                             header->height() / 2));
}

} // namespace

class TestDirectory : public QObject {
    Q_OBJECT
private slots:
    void opensFromTheToolsMenuWithEveryone();
    void typingAndButtonsFilter_data();
    void typingAndButtonsFilter();
    void choosingARowShowsThatPerson_data();
    void choosingARowShowsThatPerson();
    void choosingDuringAnEditKeepsWhatWasTyped();
    void theListFollowsTheBook();
    void searchKeysFollowEverySave();
    void photosShowAsSmallPictures();
    void shownTextFollowsTheBook();
    void clickingAColumnSortsIt();
};

void TestDirectory::opensFromTheToolsMenuWithEveryone()
{
    MainWindowFixture f;
    addPeople(f);
    DirectoryWindow* d = openDirectory(f);
    QVERIFY(d);
    QCOMPARE(f.w().mdiArea()->activeSubWindow()->widget(), d);
    QVERIFY(d->isVisible());
    QCOMPARE(d->windowTitle(), u"通讯录"_qs);
    // Pinyin order, the surname 单 read as shan (after ou); the Chinese collation puts Latin names after the Chinese
    // ones.
    QCOMPARE(names(d), (QStringList{u"李华"_qs, u"欧阳修"_qs, u"单田芳"_qs, u"王小明"_qs, u"Anna Schmidt"_qs}));
    QCOMPARE(d->countLabel->text(), u"共 5 人"_qs);
    const auto* model = d->table->model();
    QStringList headers;
    for (int c = 0; c < model->columnCount(); ++c)
        headers << model->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{u"身份"_qs, u"姓名"_qs, u"性别"_qs, u"生日"_qs, u"电话"_qs, u"手机"_qs, u"QQ"_qs,
                                   u"E-Mail"_qs}));
    // Opening it again brings the same window forward.
    f.w().tools().actionDirectory->trigger();
    QCOMPARE(f.w().directoryWindow(), d);
    QVERIFY(f.prompt.shown.isEmpty());
}

void TestDirectory::typingAndButtonsFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kind");     // button object name
    QTest::addColumn<QString>("birthday"); // button object name
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("part of a name") << u"小明"_qs << u"kindAll"_qs << u"birthdayAny"_qs << QStringList{u"王小明"_qs};
    QTest::newRow("initials") << u"wxm"_qs << u"kindAll"_qs << u"birthdayAny"_qs << QStringList{u"王小明"_qs};
    QTest::newRow("surname reading") << u"shantf"_qs << u"kindAll"_qs << u"birthdayAny"_qs
                                     << QStringList{u"单田芳"_qs};
    QTest::newRow("digits of a number") << u"6234"_qs << u"kindAll"_qs << u"birthdayAny"_qs
                                        << QStringList{u"单田芳"_qs};
    QTest::newRow("latin, any case") << u"SCHMIDT"_qs << u"kindAll"_qs << u"birthdayAny"_qs
                                     << QStringList{u"Anna Schmidt"_qs};
    // Pinyin order reads the surname 单 as shan, after ou.
    QTest::newRow("teachers only") << QString() << u"kindTeachers"_qs << u"birthdayAny"_qs
                                   << QStringList{u"欧阳修"_qs, u"单田芳"_qs};
    QTest::newRow("classmates, query") << u"o"_qs << u"kindClassmates"_qs << u"birthdayAny"_qs << QStringList{};
    QTest::newRow("this month") << QString() << u"kindAll"_qs << u"birthdayThisMonth"_qs
                                << QStringList{u"王小明"_qs, u"欧阳修"_qs};
    QTest::newRow("next 30 days, across the year") << QString() << u"kindAll"_qs << u"birthdayComing"_qs
                                                   << QStringList{u"欧阳修"_qs, u"单田芳"_qs};
    QTest::newRow("nothing matches") << u"zzzz"_qs << u"kindAll"_qs << u"birthdayAny"_qs << QStringList{};
}

void TestDirectory::typingAndButtonsFilter()
{
    QFETCH(QString, typed);
    QFETCH(QString, kind);
    QFETCH(QString, birthday);
    QFETCH(QStringList, expected);
    MainWindowFixture f;
    addPeople(f);
    DirectoryWindow* d = openDirectory(f);
    QVERIFY(d);
    d->setToday(QDate(2023, 12, 20));
    typeInto(d->searchBox, typed);
    d->findChild<QAbstractButton*>(kind)->click();
    d->findChild<QAbstractButton*>(birthday)->click();
    QCOMPARE(names(d), expected);
    QCOMPARE(d->countLabel->text(), u"共 %1 人"_qs.arg(expected.size()));
}

void TestDirectory::choosingARowShowsThatPerson_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fromTheBox"); // Enter right after typing, else Enter on the row in the list
    QTest::newRow("teacher") << u"欧阳"_qs << int(RecordKind::Teacher) << u"欧阳修"_qs << false;
    QTest::newRow("classmate") << u"lihua"_qs << int(RecordKind::Classmate) << u"李华"_qs << false;
    QTest::newRow("enter in the box") << u"wxm"_qs << int(RecordKind::Classmate) << u"王小明"_qs << true;
}

void TestDirectory::choosingARowShowsThatPerson()
{
    QFETCH(QString, typed);
    QFETCH(int, kind);
    QFETCH(QString, name);
    QFETCH(bool, fromTheBox);
    MainWindowFixture f;
    addPeople(f);
    DirectoryWindow* d = openDirectory(f);
    typeInto(d->searchBox, typed);
    QCOMPARE(names(d), QStringList{name});
    if (fromTheBox) {
        QTest::keyClick(d->searchBox, Qt::Key_Return);
    } else {
        // Down into the list, then Enter on the row.
        QTest::keyClick(d->searchBox, Qt::Key_Down);
        QCOMPARE(d->table->currentIndex().row(), 0);
        QTest::keyClick(d->table, Qt::Key_Return);
    }
    RecordView* v = f.w().view(RecordKind(kind));
    QVERIFY(v);
    QCOMPARE(f.w().mdiArea()->activeSubWindow()->widget(), v);
    QCOMPARE(f.w().state().recordKind, RecordKind(kind));
    QCOMPARE(f.currentName(RecordKind(kind)), name);
    QCOMPARE(v->findChild<QLineEdit*>(u"Text1"_qs)->text(), name);
}

void TestDirectory::choosingDuringAnEditKeepsWhatWasTyped()
{
    MainWindowFixture f;
    addPeople(f);
    f.w().mnustudent->trigger();
    // The classmate view shows only a search's result.
    f.w().Text2->setText(u"王小明"_qs);
    f.w().Command1_Click();
    QCOMPARE(f.rs(RecordKind::Classmate)->recordCount(), 1);
    f.w().mnurepair->trigger();
    RecordView* v = f.w().view(RecordKind::Classmate);
    v->findChild<QLineEdit*>(u"Text5"_qs)->setText(u"010-1234"_qs);

    DirectoryWindow* d = openDirectory(f);
    typeInto(d->searchBox, u"lihua"_qs);
    // Showing 李华 needs every record again: the user is asked first, and says save.
    f.prompt.answers.enqueue(Prompt::Answer::Yes);
    d->chooseRow(0);
    QCOMPARE(f.prompt.questions().size(), 1);
    QCOMPARE(f.prompt.questions().first().text, u"是否保存对当前记录的修改？"_qs);
    QCOMPARE(f.currentName(RecordKind::Classmate), u"李华"_qs);
    QCOMPARE(f.menuState(), kBrowsing);
    QCOMPARE(f.column(u"class"_qs, u"电话"_qs).first().toString(), u"010-1234"_qs);

    // Cancel keeps the edit and the record where they are.
    f.w().mnurepair->trigger();
    v->findChild<QLineEdit*>(u"Text5"_qs)->setText(u"020-5678"_qs);
    f.w().Text2->setText(u"李华"_qs);
    f.w().Command1_Click(); // a search reads the set again, and the pending change goes with it
    f.w().mnurepair->trigger();
    v->findChild<QLineEdit*>(u"Text5"_qs)->setText(u"020-5678"_qs);
    d->searchBox->setText(u"wxm"_qs);
    f.prompt.answers.enqueue(Prompt::Answer::Cancel);
    d->chooseRow(0);
    QCOMPARE(f.currentName(RecordKind::Classmate), u"李华"_qs);
    QCOMPARE(f.menuState(), kEditing);
    QCOMPARE(v->findChild<QLineEdit*>(u"Text5"_qs)->text(), u"020-5678"_qs);
}

void TestDirectory::theListFollowsTheBook()
{
    MainWindowFixture f;
    addPeople(f);
    DirectoryWindow* d = openDirectory(f);
    f.w().mnustudent->trigger();
    // Added.
    f.w().mnuadd->trigger();
    f.w().view(RecordKind::Classmate)->findChild<QLineEdit*>(u"Text1"_qs)->setText(u"张三"_qs);
    f.w().mnuok->trigger();
    QVERIFY(names(d).contains(u"张三"_qs));
    d->searchBox->setText(u"zs"_qs);
    QCOMPARE(names(d), QStringList{u"张三"_qs});
    // Changed.
    f.w().mnurepair->trigger();
    f.w().view(RecordKind::Classmate)->findChild<QLineEdit*>(u"Text1"_qs)->setText(u"曾小贤"_qs);
    f.w().mnuok->trigger();
    QCOMPARE(names(d), QStringList{});
    d->searchBox->setText(u"zengxx"_qs);
    QCOMPARE(names(d), QStringList{u"曾小贤"_qs});
    // Deleted.
    f.prompt.answers.enqueue(Prompt::Answer::Yes);
    f.w().mnudel->trigger();
    QCOMPARE(names(d), QStringList{});
    QCOMPARE(d->countLabel->text(), u"共 0 人"_qs);
}

void TestDirectory::searchKeysFollowEverySave()
{
    MainWindowFixture f;
    addPeople(f);
    // The first open makes the key table; the directory is closed again before the edits.
    QVERIFY(openDirectory(f));
    QVERIFY(frameOf(f.w().directoryWindow())->close());
    auto keyOf = [&f](const QString& name) {
        Result<Database> db = Database::open(f.dir.filePath(u"gm.mdb"_qs), defaultDatabasePassword());
        if (!db)
            return u"<no book>"_qs;
        Result<Statement> q = db->prepare(u"SELECT syllables FROM mb_person_key WHERE name = ?"_qs);
        if (!q || !q->bind(1, name))
            return u"<no query>"_qs;
        Result<bool> row = q->step();
        return row && row.value() ? q->column(0).toString() : QString();
    };
    f.w().mnustudent->trigger();
    f.w().mnuadd->trigger();
    f.w().view(RecordKind::Classmate)->findChild<QLineEdit*>(u"Text1"_qs)->setText(u"曾小贤"_qs);
    f.w().mnuok->trigger();
    QVERIFY2(keyOf(u"曾小贤"_qs).contains(u"zeng"_qs), qPrintable(keyOf(u"曾小贤"_qs)));
    f.prompt.answers.enqueue(Prompt::Answer::Yes);
    f.w().mnudel->trigger();
    QCOMPARE(keyOf(u"曾小贤"_qs), QString());
}

void TestDirectory::photosShowAsSmallPictures()
{
    MainWindowFixture f;
    f.insert(u"class"_qs, {{u"姓名"_qs, u"有照片"_qs}, {u"照片"_qs, makeJpeg(300, 200)}});
    f.insert(u"class"_qs, {{u"姓名"_qs, u"坏照片"_qs}, {u"照片"_qs, QByteArray("not a picture")}});
    f.insert(u"class"_qs, {{u"姓名"_qs, u"没照片"_qs}});
    DirectoryWindow* d = openDirectory(f);
    auto* model = d->table->model();
    auto pictureOf = [&](const QString& name) {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex cell = model->index(row, DirectoryModel::NameColumn);
            if (cell.data().toString() == name)
                return cell.data(Qt::DecorationRole).value<QImage>();
        }
        return QImage();
    };
    // Asked for when drawn, made off the window's thread, then shown.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    for (const QString& name : {u"有照片"_qs, u"坏照片"_qs, u"没照片"_qs})
        (void)pictureOf(name);
    QTRY_VERIFY(!pictureOf(u"有照片"_qs).isNull());
    const QImage picture = pictureOf(u"有照片"_qs);
    QVERIFY(picture.width() <= 28 && picture.height() <= 28);
    QCOMPARE(picture.width(), 28); // a wide photo fills the width, aspect kept
    QTRY_COMPARE(changed.size(), 3); // every one was answered, with or without a picture
    QVERIFY(pictureOf(u"坏照片"_qs).isNull());
    QVERIFY(pictureOf(u"没照片"_qs).isNull());
}

void TestDirectory::shownTextFollowsTheBook()
{
    MainWindowFixture f;
    addPeople(f);
    DirectoryWindow* d = openDirectory(f);
    // Every row drawn once, so the list holds their text when the book changes.
    QCOMPARE(cellOf(d, u"王小明"_qs, DirectoryModel::QqColumn), u"987654"_qs);
    QCOMPARE(cellOf(d, u"王小明"_qs, DirectoryModel::MobileColumn), QString());
    typeInto(d->searchBox, u"wxm"_qs);
    d->chooseRow(0);
    QCOMPARE(f.currentName(RecordKind::Classmate), u"王小明"_qs);

    // Changed in its view: the row shows the new number and is found by it.
    f.w().mnurepair->trigger();
    f.w().view(RecordKind::Classmate)->findChild<QLineEdit*>(u"Text6"_qs)->setText(u"13912345678"_qs);
    f.w().mnuok->trigger();
    QCOMPARE(cellOf(d, u"王小明"_qs, DirectoryModel::MobileColumn), u"13912345678"_qs);
    d->searchBox->setText(u"1234567"_qs);
    QCOMPARE(names(d), QStringList{u"王小明"_qs});

    // Deleted: gone, and every other row still shows its own person's text.
    f.prompt.answers.enqueue(Prompt::Answer::Yes);
    f.w().mnudel->trigger();
    d->searchBox->clear();
    QCOMPARE(names(d), (QStringList{u"李华"_qs, u"欧阳修"_qs, u"单田芳"_qs, u"Anna Schmidt"_qs}));
    QCOMPARE(cellOf(d, u"单田芳"_qs, DirectoryModel::MobileColumn), u"13800006234"_qs);
    QCOMPARE(cellOf(d, u"李华"_qs, DirectoryModel::BirthdayColumn), u"2004-2-29"_qs);
    QCOMPARE(cellOf(d, u"欧阳修"_qs, DirectoryModel::KindColumn), u"老师"_qs);
    QCOMPARE(cellOf(d, u"Anna Schmidt"_qs, DirectoryModel::QqColumn), QString());
}

void TestDirectory::clickingAColumnSortsIt()
{
    MainWindowFixture f;
    addPeople(f);
    DirectoryWindow* d = openDirectory(f);
    d->setToday(QDate(2023, 12, 20));
    // Birthdays: none first, then by date; a second click turns the order round.
    clickHeader(d, DirectoryModel::BirthdayColumn);
    QCOMPARE(names(d), (QStringList{u"Anna Schmidt"_qs, u"单田芳"_qs, u"欧阳修"_qs, u"李华"_qs, u"王小明"_qs}));
    clickHeader(d, DirectoryModel::BirthdayColumn);
    QCOMPARE(names(d), (QStringList{u"王小明"_qs, u"李华"_qs, u"欧阳修"_qs, u"单田芳"_qs, u"Anna Schmidt"_qs}));
    QCOMPARE(d->countLabel->text(), u"共 5 人"_qs);
    // A column only the book holds, ascending again as a new column: the empty ones keep pinyin order among
    // themselves.
    clickHeader(d, DirectoryModel::QqColumn);
    QCOMPARE(d->table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(names(d), (QStringList{u"李华"_qs, u"欧阳修"_qs, u"单田芳"_qs, u"Anna Schmidt"_qs, u"王小明"_qs}));
    // Typing keeps the column's order.
    typeInto(d->searchBox, u"x"_qs);
    QCOMPARE(names(d), (QStringList{u"欧阳修"_qs, u"王小明"_qs}));

    // Enter on the first row shows that person.
    QTest::keyClick(d->searchBox, Qt::Key_Down);
    QTest::keyClick(d->table, Qt::Key_Return);
    QCOMPARE(f.w().mdiArea()->activeSubWindow()->widget(), f.w().view(RecordKind::Teacher));
    QCOMPARE(f.currentName(RecordKind::Teacher), u"欧阳修"_qs);

    // A birthday filter puts its own order back.
    d->searchBox->clear();
    d->findChild<QAbstractButton*>(u"birthdayComing"_qs)->click();
    QCOMPARE(names(d), (QStringList{u"欧阳修"_qs, u"单田芳"_qs}));
    QCOMPARE(d->table->horizontalHeader()->sortIndicatorSection(), -1);
}

QTEST_MAIN(TestDirectory)
#include "tst_directory.moc"
