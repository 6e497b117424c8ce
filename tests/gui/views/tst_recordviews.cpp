/*
 * Tests the three record views (teacher, classmate and campus corner) through their widgets:
 * layout in twips, keyboard movement, how fields show and store the current row, and how photos
 * are measured, fitted and decoded. Most tests build a fresh AppState and a view by form number or
 * class, open the view's data control on a private copy of one seeded book with openOn, then move
 * through the recordset and check the controls. Moving rows is what refreshes the fields. A photo
 * may still be decoding off the window's thread after a move, so checks of the shown picture call
 * settle first. Keyboard tests enable the editable controls and activate the window before sending
 * keys.
 */
#include "RecordViews.h"
#include "TestPhotos.h"
#include "support/TestBook.h"

#include "core/storage/Adodc.h"
#include "core/storage/Recordset.h"
#include "gui/views/Form2.h"
#include "gui/views/Form3.h"
#include "gui/views/Form4.h"
#include "gui/views/ImageBox.h"
#include "core/common/Twips.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace mb;

namespace {

// Rows of a seeded book, in the order the views show them.
enum TeacherRow { TeacherFull, TeacherEmpty, TeacherDamagedPhoto, TeacherTurnedPhoto, TeacherLargePhoto };
// Both enums give 0-based positions in insertion order, as seed inserts the rows and moveTo counts
// them: SchoolWide holds the 300 x 200 photo and SchoolSmallTall the 100 x 160 one.
enum SchoolRow { SchoolWide, SchoolSmallTall };

// Made once per size: encoding the large one takes a while.
QByteArray photoOfPixels(QSize size)
{
    // Kept for the whole process, so every test and every copy of the book gets the same bytes for
    // a given size.
    static QHash<QString, QByteArray> made;
    // The key spells out the size, so {300, 200} is stored under "300x200".
    const QString key = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    // On a miss the encoded photo is inserted, and insert hands back an iterator to the new entry,
    // so one return serves both cases.
    auto it = made.find(key);
    if (it == made.end())
        it = made.insert(key, testphotos::jpeg(size));
    return it.value();
}

// Writes each row with its own prepared INSERT, binding values by 1-based position in column
// order. A failing QVERIFY returns from this helper only: the failure is recorded, but the caller
// goes on.
void insertRows(Database& db, const QString& table, const QStringList& columns, const QList<QVariantList>& rows)
{
    // Built side by side, so quoted column i lines up with placeholder i in the statement.
    QStringList names, marks;
    for (const QString& c : columns) {
        names << quoteIdentifier(c);
        marks << QStringLiteral("?");
    }
    // Prepared again for every row, so no bound value carries over from one row to the next.
    for (const QVariantList& row : rows) {
        Result<Statement> stmt = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                .arg(quoteIdentifier(table), names.join(u','), marks.join(u',')));
        // On failure the Result's own text is printed as the message.
        QVERIFY2(stmt, qPrintable(stmt.toString()));
        for (int i = 0; i < row.size(); ++i)
            QVERIFY(stmt->bind(i + 1, row[i]));
        // run is expected to succeed for each row: an INSERT returns no result rows to step
        // through.
        QVERIFY(stmt->run());
    }
}

// A book with teachers, classmates and campus corners whose photos have known natural sizes.
void seed(const TestBook& book)
{
    // The seeded book is written through a plain database connection, with no view involved.
    Database db = book.open();
    // A null QVariant stands for each empty column. The "nulls show empty" cases and the
    // stored-null checks rely on these.
    const QVariant null;
    // Rows go in TeacherRow order: the full record, the nearly empty one, a photo whose bytes are
    // not a decodable picture, the photo marked with an orientation (shown as 160 x 240 in the
    // fitting test), and the 3000 x 2000 photo.
    insertRows(
        db, QStringLiteral("teacher"),
        {u"姓名"_qs, u"性别"_qs, u"执教课程"_qs, u"生日"_qs, u"QQ"_qs, u"电话"_qs, u"手机"_qs, u"E-Mail"_qs,
         u"工作单位"_qs, u"家庭住址"_qs, u"语音留言"_qs, u"视频留言"_qs, u"恩师留言"_qs, u"备注"_qs, u"照片"_qs},
        {
            {u"张老师"_qs, u"女"_qs, u"数学"_qs, u"1985-03-07"_qs, u"12345"_qs, u"010-1234567"_qs, u"13800000000"_qs,
             u"zhang@example.com"_qs, u"第一中学"_qs, u"北京市海淀区"_qs, u"hello.wav"_qs, u"hi.avi"_qs,
             u"好好学习\n天天向上"_qs, u"班主任"_qs, photoOfPixels({300, 200})},
            {u"李老师"_qs, u"男"_qs, null, null, null, null, null, null, null, null, null, null, null, null, null},
            {u"王老师"_qs, u"不详"_qs, null, null, null, null, null, null, null, null, null, null, null, null,
             QByteArray("\xff\xd8\xff\xe0 damaged beyond repair")},
            {u"赵老师"_qs, null, null, u"1970-12-31"_qs, null, null, null, null, null, null, null, null, null, null,
             testphotos::withOrientation(photoOfPixels({240, 160}), 6)},
            {u"钱老师"_qs, null, null, null, null, null, null, null, null, null, null, null, null, null,
             photoOfPixels({3000, 2000})},
        });
    // In the first classmate row Text12 shows 同学赠言, Text13 shows 备注 and Text14 shows 人生格言. The
    // second row has a null photo and backs the "classmate without photo" case.
    insertRows(db, QStringLiteral("class"),
               {u"姓名"_qs, u"性别"_qs, u"学号"_qs, u"生日"_qs, u"QQ"_qs, u"电话"_qs, u"手机"_qs, u"E-Mail"_qs,
                u"最尊敬的人"_qs, u"家庭住址"_qs, u"语音留言"_qs, u"视频留言"_qs, u"同学赠言"_qs, u"人生格言"_qs,
                u"备注"_qs, u"照片"_qs},
               {
                   {u"陈同学"_qs, u"男"_qs, u"2001"_qs, u"2003-11-20"_qs, u"54321"_qs, u"021-7654321"_qs,
                    u"13900000000"_qs, u"chen@example.com"_qs, u"父亲"_qs, u"上海市"_qs, u"voice.mp3"_qs,
                    u"video.wmv"_qs, u"前程似锦"_qs, u"天道酬勤"_qs, u"班长"_qs, photoOfPixels({300, 200})},
                   {u"周同学"_qs, u"女"_qs, u"2002"_qs, null, null, null, null, null, null, null, null, null, null,
                    null, null, null},
               });
    // The second campus photo, 100 x 160, is both smaller and taller than the frame's width ratio,
    // so fitting enlarges it past the frame's height.
    insertRows(db, QStringLiteral("school"), {u"文字简介"_qs, u"照片"_qs},
               {
                   {u"图书馆\n建于1950年"_qs, photoOfPixels({300, 200})},
                   {u"操场"_qs, photoOfPixels({100, 160})},
               });
}

// Every test gets its own copy of one seeded book: seeding afresh each time would dominate the run.
std::unique_ptr<TestBook> seededBook()
{
    // Seeded once, on the first call; the static stays alive until the process ends so its file
    // can be copied again and again.
    static const std::unique_ptr<TestBook> original = [] {
        auto book = std::make_unique<TestBook>();
        seed(*book);
        return book;
    }();
    // Each copy is a fresh TestBook. Its own database file is removed first because QFile::copy
    // refuses to overwrite an existing file.
    auto copy = std::make_unique<TestBook>();
    const QString target = copy->paths().database();
    // qFatal ends the whole test run, not just this test, because no test can work without its
    // book.
    if (!QFile::remove(target) || !QFile::copy(original->paths().database(), target))
        qFatal("cannot copy the seeded book");
    return copy;
}

// Opens the view's data control on the book, using the view's own table, so the view shows that
// table's first row.
void openOn(RecordView& view, const TestBook& book)
{
    book.openAdodc(*view.adodc(), view.tableName());
}

// Waits until the view shows the current row's photo as it will stay: a large photo without a stored preview is
// decoded off the window's thread.
bool settle(RecordView& view)
{
    // Nothing to wait for when the photo was shown from its bytes or from a stored preview.
    if (!view.isPhotoPending())
        return true;
    // The spy is made before waiting so a signal sent during the wait is caught. After up to 10
    // seconds the view must also no longer be pending; a photoShown that leaves it pending still
    // fails.
    QSignalSpy shown(&view, &RecordView::photoShown);
    return shown.wait(10000) && !view.isPhotoPending();
}

// Moves to the row with this 0-based index from the first.
void moveTo(RecordView& view, int row)
{
    // Starts from the first row and steps forward, so moveTo(view, 0) only returns to the first
    // row. A failed move returns from this helper only.
    Recordset* rs = view.adodc()->recordset();
    QVERIFY(rs->moveFirst());
    for (int i = 0; i < row; ++i)
        QVERIFY(rs->moveNext());
}

// Reads the text of a line edit, memo or combo box. Any other widget, and a null one, gives an
// empty string, so a wrong name compares as empty.
QString textOf(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control))
        return memo->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentText();
    return {};
}

// The named control of the view that holds the focus (an editable combo box may pass it to its line edit).
QString focusedControl(const QWidget* view)
{
    // Climbs from the focus widget to the view's direct child. A combo box's inner line edit thus
    // reports "Combo1". Focus outside the view gives an empty name.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (w->parentWidget() == view)
            return w->objectName();
    }
    return {};
}

// findChild searches the whole tree, so Image1 inside the frame is found too. A missing name is
// warned about and returns null for the caller's QVERIFY to catch.
QWidget* control(const QWidget* view, const QString& name)
{
    auto* found = view->findChild<QWidget*>(name);
    if (!found)
        qWarning("no control %s", qPrintable(name));
    return found;
}

// Types text as key presses; characters without a key of their own arrive as text, as an input method gives them.
void typeText(QWidget* widget, const QString& text)
{
    // ASCII letters and digits are sent as real key clicks. Anything else, such as "-" in
    // "1990-12-1" or each character of "刘老师", goes as a Key_unknown event carrying the character
    // as text.
    for (QChar ch : text) {
        if (ch.unicode() < 128 && ch.isLetterOrNumber())
            QTest::keyClick(widget, char(ch.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Key events and focus changes need an active window, so every keyboard test calls this first; a
// failed wait returns from this helper only.
void showActive(QWidget& view)
{
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
}

// Turns a control list into object names so the order can be compared as a QStringList.
QStringList namesOf(const QList<QWidget*>& controls)
{
    QStringList names;
    for (const QWidget* c : controls)
        names << c->objectName();
    return names;
}

} // namespace

// Each slot ending in _data fills a table, and QTest runs the slot of the same name once per row
// of it.
class TestRecordViews : public QObject {
    Q_OBJECT
private slots:
    void windowProperties_data();
    void windowProperties();
    void controlLayout_data();
    void controlLayout();
    void captionLabels_data();
    void captionLabels();
    void titleLabels_data();
    void titleLabels();
    void fieldKinds_data();
    void fieldKinds();
    void startsReadOnly_data();
    void startsReadOnly();
    void tabOrder_data();
    void tabOrder();
    void enterChain_data();
    void enterChain();
    void enterInMemoStartsNewLine_data();
    void enterInMemoStartsNewLine();
    void enterWhileDisabledDoesNothing();

    void showsCurrentRow_data();
    void showsCurrentRow();
    void navigationShowsEachRow();
    void showingRowsStartsNoEdit();
    void typedTextIsStored_data();
    void typedTextIsStored();
    void textSetByCodeIsStored();
    void multiLineTextIsStored();
    void hugeMemoIsShownBoundedAndKeptWhole();

    void photoShownAndFitted_data();
    void photoShownAndFitted();
    void largePhotoDecodedSmall();
    void turnedPhotoShownUpright();
    void tooLargePhotoIsSaidSo();
    void photoFileLoading();

    void activationSwitchesRecordKind();
    void addPhotoButton();
};

// ---------------------------------------------------------------- layout

void TestRecordViews::windowProperties_data()
{
    // The record kind is stored as an int so it fits a test column, and is compared as an int.
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("clientTwips");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("kind");
    // Sizes are in twips and compared through twipsToPixels. The photo tests show 3000 twips as
    // 200 pixels, so 9750 x 5010 comes to 650 x 334 pixels.
    QTest::newRow("Form2") << 2 << u"恩师资料"_qs << QSize(9750, 5010) << u"teacher"_qs << int(RecordKind::Teacher);
    QTest::newRow("Form3") << 3 << u"同学资料"_qs << QSize(9630, 5010) << u"class"_qs << int(RecordKind::Classmate);
    QTest::newRow("Form4") << 4 << u"校园一角"_qs << QSize(6930, 4905) << u"school"_qs << int(RecordKind::Campus);
}

void TestRecordViews::windowProperties()
{
    QFETCH(int, form);
    QFETCH(QString, caption);
    QFETCH(QSize, clientTwips);
    QFETCH(QString, table);
    QFETCH(int, kind);
    // Each test gets its own AppState, so nothing set by one view's activation leaks into another
    // test.
    AppState state;
    auto view = makeView(form, state);
    // The object name follows the form number, as "Form2".
    QCOMPARE(view->objectName(), QStringLiteral("Form%1").arg(form));
    QCOMPARE(view->windowTitle(), caption);
    QCOMPARE(view->size(), twipsToPixels(clientTwips.width(), clientTwips.height()));
    QCOMPARE(view->tableName(), table);
    QCOMPARE(int(view->kind()), kind);
    // The data control exists but is not opened until the main window sets it up.
    QVERIFY(view->adodc());
    QCOMPARE(view->adodc()->objectName(), u"Adodc1"_qs);
    // A view made without a book has an Adodc1 with no connection string and a closed recordset.
    QVERIFY(view->adodc()->connectionString().isEmpty());
    QVERIFY(!view->adodc()->recordset()->isOpen());
}

void TestRecordViews::controlLayout_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("twips");

    // A constant table of expected controls: names are char16_t literals, class names are Latin-1
    // metaobject names, and rects are left, top, width and height in twips.
    struct Row {
        const char16_t* name;
        const char* className;
        QRect twips;
    };
    // Positions are relative to the view, except Image1, whose position is taken from the inside
    // of Picture1.
    const QList<Row> form2 = {
        {u"Text1", "QLineEdit", {1200, 840, 1695, 270}},        {u"Combo1", "QComboBox", {1200, 1200, 1695, 300}},
        {u"Text2", "QLineEdit", {1200, 1560, 1695, 270}},       {u"Text3", "QLineEdit", {1200, 1920, 1695, 270}},
        {u"Text4", "QLineEdit", {1200, 2280, 1695, 270}},       {u"Text5", "QLineEdit", {1200, 2640, 1695, 270}},
        {u"Text6", "QLineEdit", {1200, 3000, 1695, 270}},       {u"Text7", "QLineEdit", {1200, 3360, 1695, 270}},
        {u"Text8", "QLineEdit", {1200, 3720, 1695, 270}},       {u"Text9", "QLineEdit", {4320, 840, 1695, 270}},
        {u"Text10", "QLineEdit", {4320, 1200, 1695, 270}},      {u"Text11", "QLineEdit", {4320, 1560, 1695, 270}},
        {u"Text12", "QPlainTextEdit", {4320, 2040, 1695, 975}}, {u"Text13", "QPlainTextEdit", {4320, 3240, 1695, 1215}},
        {u"Picture1", "QFrame", {6120, 840, 3495, 3255}},       {u"Image1", "mb::ImageBox", {360, 240, 2535, 2775}},
        {u"Image2", "mb::ImageBox", {4200, 120, 1575, 615}},    {u"Command1", "QPushButton", {7560, 4200, 975, 255}},
        {u"Label2", "QLabel", {3600, 120, 2775, 375}},
    };
    const QList<Row> form3 = {
        {u"Text1", "QLineEdit", {1080, 840, 1695, 270}},
        {u"Combo1", "QComboBox", {1080, 1200, 1695, 300}},
        {u"Text2", "QLineEdit", {1080, 1560, 1695, 270}},
        {u"Text3", "QLineEdit", {1080, 1920, 1695, 270}},
        {u"Text4", "QLineEdit", {1080, 2280, 1695, 270}},
        {u"Text5", "QLineEdit", {1080, 2640, 1695, 270}},
        {u"Text6", "QLineEdit", {1080, 3000, 1695, 270}},
        {u"Text7", "QLineEdit", {1080, 3360, 1695, 270}},
        {u"Text8", "QLineEdit", {1080, 3720, 1695, 270}},
        {u"Text14", "QLineEdit", {1080, 4080, 1695, 270}},
        {u"Text9", "QLineEdit", {4200, 840, 1695, 270}},
        {u"Text10", "QLineEdit", {4200, 1200, 1695, 270}},
        {u"Text11", "QLineEdit", {4200, 1560, 1695, 270}},
        {u"Text12", "QPlainTextEdit", {4200, 1920, 1695, 1215}},
        {u"Text13", "QPlainTextEdit", {4200, 3240, 1695, 1215}},
        {u"Picture1", "QFrame", {6360, 1080, 3135, 3135}},
        {u"Image1", "mb::ImageBox", {120, 120, 2655, 2895}},
        {u"Image2", "mb::ImageBox", {5040, 240, 1095, 615}},
        {u"Command1", "QPushButton", {7320, 4320, 1455, 375}},
        {u"Label2", "QLabel", {3600, 120, 2775, 495}},
    };
    const QList<Row> form4 = {
        {u"Text1", "QPlainTextEdit", {120, 1080, 2655, 3735}}, {u"Picture1", "QFrame", {3000, 1080, 3855, 3255}},
        {u"Image1", "mb::ImageBox", {720, 120, 2655, 3015}},   {u"Image2", "mb::ImageBox", {1800, 120, 1815, 975}},
        {u"Command1", "QPushButton", {4440, 4440, 975, 375}},  {u"Label3", "QLabel", {1800, 120, 2775, 375}},
        {u"Label1", "QLabel", {840, 720, 1215, 255}},          {u"Label2", "QLabel", {4560, 720, 855, 255}},
    };
    // Adds one data row per control, named as "Form3 Text14", carrying the form number, name,
    // class name and twips rect.
    for (const auto& [form, rows] : {std::pair{2, form2}, std::pair{3, form3}, std::pair{4, form4}}) {
        for (const Row& r : rows) {
            const QString name = QString::fromUtf16(r.name);
            QTest::addRow("Form%d %s", form, qPrintable(name))
                << form << name << QString::fromLatin1(r.className) << r.twips;
        }
    }
}

void TestRecordViews::controlLayout()
{
    QFETCH(int, form);
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QRect, twips);
    AppState state;
    auto view = makeView(form, state);
    QWidget* c = control(view.get(), name);
    QVERIFY(c);
    // inherits checks the metaobject class name, such as "mb::ImageBox". On failure the message
    // gives the class actually found.
    QVERIFY2(c->inherits(className.toLatin1().constData()), c->metaObject()->className());
    // The expected pixel rect comes from the same twips conversion the views use.
    const QRect expected = twipsToPixels(twips.x(), twips.y(), twips.width(), twips.height());
    if (name == u"Image1") {
        // Placed relative to the inside of the frame, which contains and clips it.
        auto* frame = view->findChild<QFrame*>(u"Picture1"_qs);
        QVERIFY(frame->isAncestorOf(c));
        QCOMPARE(c->size(), expected.size());
        // Image1's top-left is the frame's contents top-left plus Image1's own twips offset, so
        // the frame's border does not shift it.
        QCOMPARE(c->mapTo(frame, QPoint(0, 0)), frame->contentsRect().topLeft() + expected.topLeft());
        // The widget holding Image1 fills exactly the frame's contents rect; that widget is what
        // clips a fitted photo larger than the frame.
        QCOMPARE(c->parentWidget()->geometry(), frame->contentsRect());
    } else if (c->font().pixelSize() > 20) {
        // A large title keeps its place and width; it may stand taller than laid out so that no glyph is cut.
        QCOMPARE(c->parentWidget(), view.get());
        // Only the title labels (29 pixels) take this branch; caption labels use the view's font
        // and must match their rect exactly.
        QCOMPARE(c->geometry().topLeft(), expected.topLeft());
        QCOMPARE(c->width(), expected.width());
        QVERIFY(c->height() >= expected.height());
        // Both lower bounds must hold: the laid-out height and the font's full line height.
        QVERIFY(c->height() >= c->fontMetrics().height());
    } else {
        QCOMPARE(c->parentWidget(), view.get());
        QCOMPARE(c->geometry(), expected);
    }
    // Image2 only measures the photo at its natural size and is never shown.
    if (name == u"Image2")
        QVERIFY(c->isHidden());
    // The button text is checked only for Command1, the add-photo button.
    if (name == u"Command1")
        QCOMPARE(qobject_cast<QPushButton*>(c)->text(), u"添加照片"_qs);
}

// Form2 and Form3 caption labels are array members named Label1_0 onwards; Form4's two captions
// are plain single labels.
void TestRecordViews::captionLabels_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");
    struct Row {
        const char16_t* caption;
        QRect twips;
    };
    const QList<Row> form2 = {
        {u"姓名：", {240, 960, 855, 375}},       {u"性别：", {240, 1320, 855, 375}},
        {u"执教课程：", {240, 1680, 975, 375}},  {u"生日：", {240, 2040, 855, 375}},
        {u"QQ/ICQ：", {240, 2400, 855, 375}},    {u"电话：", {240, 2760, 855, 375}},
        {u"手机：", {240, 3120, 855, 375}},      {u"E-Mail：", {240, 3480, 855, 375}},
        {u"工作单位：", {240, 3840, 975, 375}},  {u"家庭住址：", {3240, 960, 975, 375}},
        {u"语音留言：", {3240, 1320, 975, 375}}, {u"视频留言：", {3240, 1680, 1095, 375}},
        {u"恩师留言：", {3240, 2040, 975, 375}}, {u"备注：", {3240, 3000, 855, 375}},
        {u"照片：", {6120, 600, 855, 375}},
    };
    const QList<Row> form3 = {
        {u"姓名：", {120, 960, 855, 375}},       {u"性别：", {120, 1320, 855, 255}},
        {u"学号：", {120, 1680, 975, 255}},      {u"生日：", {120, 2040, 855, 255}},
        {u"QQ/ICQ：", {120, 2400, 855, 255}},    {u"电话：", {120, 2760, 855, 255}},
        {u"手机：", {120, 3120, 855, 375}},      {u"E-Mail：", {120, 3480, 855, 255}},
        {u"最尊敬的人：", {0, 3840, 1095, 255}}, {u"家庭住址：", {3120, 960, 975, 255}},
        {u"语音留言：", {3120, 1320, 975, 255}}, {u"视频留言：", {3120, 1680, 1095, 255}},
        {u"同学赠言：", {3120, 2040, 975, 375}}, {u"备注：", {3120, 3240, 855, 375}},
        {u"照片：", {6360, 840, 855, 375}},      {u"人生格言：", {0, 4200, 975, 255}},
    };
    // The index in each list is the array index, giving names such as "Label1_9" for the teacher's
    // 视频留言 caption.
    for (const auto& [form, rows] : {std::pair{2, form2}, std::pair{3, form3}}) {
        for (int i = 0; i < rows.size(); ++i) {
            QTest::addRow("Form%d Label1(%d)", form, i)
                << form << QStringLiteral("Label1_%1").arg(i) << QString::fromUtf16(rows[i].caption) << rows[i].twips;
        }
    }
    // Form4's captions share their rects with the controlLayout rows for Label1 and Label2.
    QTest::newRow("Form4 Label1") << 4 << u"Label1"_qs << u"文字简介"_qs << QRect(840, 720, 1215, 255);
    QTest::newRow("Form4 Label2") << 4 << u"Label2"_qs << u"校园风光"_qs << QRect(4560, 720, 855, 255);
}

void TestRecordViews::captionLabels()
{
    QFETCH(int, form);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    AppState state;
    auto view = makeView(form, state);
    auto* label = view->findChild<QLabel*>(name);
    QVERIFY(label);
    QCOMPARE(label->text(), caption);
    QCOMPARE(label->geometry(), twipsToPixels(twips.x(), twips.y(), twips.width(), twips.height()));
    // Caption labels inherit the view's font, unlike the title labels with their own face and
    // size.
    QCOMPARE(label->font(), view->font());
    // The array members are also reachable by index.
    if (form == 2)
        QCOMPARE(static_cast<Form2*>(view.get())->Label1.indexOf(label), name.mid(7).toInt());
    // mid(7) drops the seven characters of "Label1_", so "Label1_12" gives 12, which must be the
    // label's place in the Label1 array.
    if (form == 3)
        QCOMPARE(static_cast<Form3*>(view.get())->Label1.indexOf(label), name.mid(7).toInt());
}

void TestRecordViews::titleLabels_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Form2") << 2 << u"Label2"_qs << u"老师资料编辑"_qs;
    QTest::newRow("Form3") << 3 << u"Label2"_qs << u"同学资料编辑"_qs;
    QTest::newRow("Form4") << 4 << u"Label3"_qs << u"校园风光编辑"_qs;
}

void TestRecordViews::titleLabels()
{
    QFETCH(int, form);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    AppState state;
    auto view = makeView(form, state);
    auto* label = view->findChild<QLabel*>(name);
    QVERIFY(label);
    QCOMPARE(label->text(), caption);
    // The face name is compared as set; it does not depend on which fonts the system has.
    QCOMPARE(label->font().family(), u"宋体"_qs);
    // 21.75 points at the 96 dots an inch the form is laid out for, whatever the screen's or the desktop's font
    // resolution.
    QCOMPARE(label->font().pixelSize(), 29);
    // Not bold and not italic, so only the family, the pixel size and the colour set the titles
    // apart.
    QCOMPARE(label->font().weight(), QFont::Normal);
    QVERIFY(!label->font().italic());
    // Title text is drawn in the window-text colour of the label's own palette, red 128, green 64,
    // blue 0.
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(128, 64, 0));
}

// Form4 has one memo, no single-line fields and no combo box.
void TestRecordViews::fieldKinds_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QStringList>("singleLine");
    QTest::addColumn<QStringList>("multiLine");
    QTest::newRow("Form2") << 2
                           << QStringList{u"Text1"_qs, u"Text2"_qs, u"Text3"_qs, u"Text4"_qs,  u"Text5"_qs, u"Text6"_qs,
                                          u"Text7"_qs, u"Text8"_qs, u"Text9"_qs, u"Text10"_qs, u"Text11"_qs}
                           << QStringList{u"Text12"_qs, u"Text13"_qs};
    QTest::newRow("Form3") << 3 << QStringList{u"Text1"_qs, u"Text2"_qs,  u"Text3"_qs,  u"Text4"_qs,
                                               u"Text5"_qs, u"Text6"_qs,  u"Text7"_qs,  u"Text8"_qs,
                                               u"Text9"_qs, u"Text10"_qs, u"Text11"_qs, u"Text14"_qs}
                           << QStringList{u"Text12"_qs, u"Text13"_qs};
    QTest::newRow("Form4") << 4 << QStringList{} << QStringList{u"Text1"_qs};
}

void TestRecordViews::fieldKinds()
{
    QFETCH(int, form);
    QFETCH(QStringList, singleLine);
    QFETCH(QStringList, multiLine);
    AppState state;
    auto view = makeView(form, state);
    for (const QString& name : singleLine) {
        auto* edit = view->findChild<QLineEdit*>(name);
        QVERIFY2(edit, qPrintable(name));
        // Fields are empty before any book is opened.
        QVERIFY(edit->text().isEmpty());
        // No length limit of its own worth the name: the column sizes bound what is stored.
        QVERIFY(edit->maxLength() >= 32767);
    }
    for (const QString& name : multiLine) {
        auto* memo = view->findChild<QPlainTextEdit*>(name);
        QVERIFY2(memo, qPrintable(name));
        QVERIFY(memo->toPlainText().isEmpty());
        // Memos always show a vertical scroll bar and never a horizontal one, so long lines wrap.
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // tabChangesFocus makes Tab move to the next control instead of typing a tab character.
        QVERIFY(memo->tabChangesFocus());
    }
    auto* combo = view->findChild<QComboBox*>(u"Combo1"_qs);
    if (form == 4) {
        QVERIFY(!combo);
        return;
    }
    QVERIFY(combo);
    // Editable, so a value outside the two items can be shown and typed, as the "不详" and "未知"
    // cases need.
    QVERIFY(combo->isEditable());
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), u"男"_qs);
    QCOMPARE(combo->itemText(1), u"女"_qs);
    // No item is picked at first; the text stays empty until a row is shown.
    QVERIFY(combo->currentText().isEmpty());
}

// The names are the exact order editableControls returns. Form4's frame is the only one left
// enabled and focusable, since it is also in Form4's tab order.
void TestRecordViews::startsReadOnly_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QStringList>("editable");
    QTest::addColumn<bool>("frameEnabled");
    QTest::newRow("Form2") << 2 << QStringList{u"Text1"_qs,  u"Text2"_qs,  u"Text3"_qs,  u"Text4"_qs,  u"Text5"_qs,
                                               u"Text6"_qs,  u"Text7"_qs,  u"Text8"_qs,  u"Text9"_qs,  u"Text10"_qs,
                                               u"Text11"_qs, u"Text12"_qs, u"Text13"_qs, u"Combo1"_qs, u"Command1"_qs}
                           << false;
    QTest::newRow("Form3") << 3 << QStringList{u"Text1"_qs,  u"Text2"_qs,  u"Text3"_qs,  u"Text4"_qs,
                                               u"Text5"_qs,  u"Text6"_qs,  u"Text7"_qs,  u"Text8"_qs,
                                               u"Text9"_qs,  u"Text10"_qs, u"Text11"_qs, u"Text12"_qs,
                                               u"Text13"_qs, u"Text14"_qs, u"Combo1"_qs, u"Command1"_qs}
                           << false;
    QTest::newRow("Form4") << 4 << QStringList{u"Text1"_qs, u"Command1"_qs} << true;
}

void TestRecordViews::startsReadOnly()
{
    QFETCH(int, form);
    QFETCH(QStringList, editable);
    QFETCH(bool, frameEnabled);
    AppState state;
    auto view = makeView(form, state);
    // Compared in order, not as a set, so adding or moving a control changes the expected list.
    const QList<QWidget*> controls = view->editableControls();
    QCOMPARE(namesOf(controls), editable);
    for (QWidget* c : controls)
        QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));

    // Switching on must reach every control in the list, as the edit cycle relies on.
    view->setEditableControlsEnabled(true);
    for (QWidget* c : controls)
        QVERIFY2(c->isEnabled(), qPrintable(c->objectName()));
    // The frame is never switched by the edit cycle.
    QCOMPARE(view->Picture1->isEnabled(), frameEnabled);
    // The frame takes focus exactly when it is enabled: yes in Form4, no in the others.
    QCOMPARE(view->Picture1->focusPolicy() != Qt::NoFocus, frameEnabled);
    view->setEditableControlsEnabled(false);
    for (QWidget* c : controls)
        QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
    // Switching off leaves the frame as it was too.
    QCOMPARE(view->Picture1->isEnabled(), frameEnabled);
}

// ---------------------------------------------------------------- keyboard

void TestRecordViews::tabOrder_data()
{
    // The tab order differs from the Enter chain: Form2 tabs to Text2 before Combo1, and Form3
    // tabs backwards from Text13 to Text1, then to Text14 and Command1.
    QTest::addColumn<int>("form");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("Form2") << 2 << QStringList{u"Text1"_qs,  u"Text2"_qs,  u"Combo1"_qs, u"Text3"_qs,  u"Text4"_qs,
                                               u"Text5"_qs,  u"Text6"_qs,  u"Text7"_qs,  u"Text8"_qs,  u"Text9"_qs,
                                               u"Text10"_qs, u"Text11"_qs, u"Text12"_qs, u"Text13"_qs, u"Command1"_qs};
    QTest::newRow("Form3") << 3 << QStringList{u"Text13"_qs, u"Text12"_qs, u"Text11"_qs, u"Text10"_qs,
                                               u"Text9"_qs,  u"Text8"_qs,  u"Text7"_qs,  u"Text6"_qs,
                                               u"Text5"_qs,  u"Text4"_qs,  u"Text3"_qs,  u"Combo1"_qs,
                                               u"Text2"_qs,  u"Text1"_qs,  u"Text14"_qs, u"Command1"_qs};
    QTest::newRow("Form4") << 4 << QStringList{u"Text1"_qs, u"Picture1"_qs, u"Command1"_qs};
}

void TestRecordViews::tabOrder()
{
    QFETCH(int, form);
    QFETCH(QStringList, order);
    AppState state;
    auto view = makeView(form, state);
    // Controls start disabled, and disabled widgets cannot take focus, so they are switched on
    // first.
    view->setEditableControlsEnabled(true);
    showActive(*view);
    // The first name is focused by code; every later one must be reached by Tab alone.
    control(view.get(), order.first())->setFocus();
    QStringList visited{focusedControl(view.get())};
    for (int i = 1; i < order.size(); ++i) {
        // Tab is sent to whichever widget holds focus, which for the combo box is its line edit.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focusedControl(view.get());
    }
    QCOMPARE(visited, order);
}

void TestRecordViews::enterChain_data()
{
    // Each chain ends on the first memo, Text12. Enter is never pressed there, since Enter in a
    // memo starts a new line instead of moving.
    QTest::addColumn<int>("form");
    QTest::addColumn<QStringList>("chain");
    QTest::newRow("Form2") << 2 << QStringList{u"Text1"_qs,  u"Combo1"_qs, u"Text2"_qs, u"Text3"_qs, u"Text4"_qs,
                                               u"Text5"_qs,  u"Text6"_qs,  u"Text7"_qs, u"Text8"_qs, u"Text9"_qs,
                                               u"Text10"_qs, u"Text11"_qs, u"Text12"_qs};
    QTest::newRow("Form3") << 3 << QStringList{u"Text1"_qs, u"Combo1"_qs, u"Text2"_qs,  u"Text3"_qs, u"Text4"_qs,
                                               u"Text5"_qs, u"Text6"_qs,  u"Text7"_qs,  u"Text8"_qs, u"Text14"_qs,
                                               u"Text9"_qs, u"Text10"_qs, u"Text11"_qs, u"Text12"_qs};
}

void TestRecordViews::enterChain()
{
    QFETCH(int, form);
    QFETCH(QStringList, chain);
    AppState state;
    auto view = makeView(form, state);
    view->setEditableControlsEnabled(true);
    showActive(*view);
    auto* combo = view->findChild<QComboBox*>(u"Combo1"_qs);
    // Set beforehand so the later check can prove Enter in the combo box left its text alone.
    combo->setEditText(u"女"_qs);

    // Checks each link by focusing one control, pressing Return and expecting the next name, so
    // one broken link fails alone.
    for (int i = 0; i + 1 < chain.size(); ++i) {
        QWidget* from = control(view.get(), chain[i]);
        from->setFocus();
        QCOMPARE(focusedControl(view.get()), chain[i]);
        auto* edit = qobject_cast<QLineEdit*>(from);
        // Only line edits have returnPressed to spy on; the combo box link is checked by focus
        // alone.
        std::unique_ptr<QSignalSpy> returnPressed;
        if (edit)
            returnPressed = std::make_unique<QSignalSpy>(edit, &QLineEdit::returnPressed);

        // Sent to the focus widget itself, so a combo box gets it through its line edit as a
        // person's key would.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(focusedControl(view.get()), chain[i + 1]);
        // The key is not consumed: the field itself still got it.
        if (edit)
            QCOMPARE(returnPressed->count(), 1);
    }
    // Enter in the combo box left its text and its items as they were.
    QCOMPARE(combo->currentText(), u"女"_qs);
    // Still two items: Enter did not add the typed text as a new item.
    QCOMPARE(combo->count(), 2);

    // Keypad Enter moves as well; other keys are left to the field.
    control(view.get(), u"Text1"_qs)->setFocus();
    // Keypad Enter carries the keypad modifier and must move like Return, from Text1 to Combo1.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(focusedControl(view.get()), u"Combo1"_qs);
    control(view.get(), u"Text2"_qs)->setFocus();
    // A letter key stays in Text2, so only the Enter keys move focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
    QCOMPARE(focusedControl(view.get()), u"Text2"_qs);
}

void TestRecordViews::enterInMemoStartsNewLine_data()
{
    // Lists every memo of the three forms, each with its form number.
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("name");
    QTest::newRow("Form2 Text12") << 2 << u"Text12"_qs;
    QTest::newRow("Form2 Text13") << 2 << u"Text13"_qs;
    QTest::newRow("Form3 Text12") << 3 << u"Text12"_qs;
    QTest::newRow("Form3 Text13") << 3 << u"Text13"_qs;
    QTest::newRow("Form4 Text1") << 4 << u"Text1"_qs;
}

// In a memo, Return inserts a line break, and focus stays in the memo.
void TestRecordViews::enterInMemoStartsNewLine()
{
    QFETCH(int, form);
    QFETCH(QString, name);
    AppState state;
    auto view = makeView(form, state);
    view->setEditableControlsEnabled(true);
    showActive(*view);
    auto* memo = view->findChild<QPlainTextEdit*>(name);
    memo->setFocus();
    // Key clicks for "ab", then Return, then "c", must give "ab\nc".
    typeText(memo, u"ab"_qs);
    QTest::keyClick(memo, Qt::Key_Return);
    typeText(memo, u"c"_qs);
    QCOMPARE(memo->toPlainText(), u"ab\nc"_qs);
    QCOMPARE(focusedControl(view.get()), name);
}

// Without the edit cycle the fields stay disabled: Return and typing in Text1 must not move focus,
// change the shown name or start an edit.
void TestRecordViews::enterWhileDisabledDoesNothing()
{
    AppState state;
    auto book = seededBook();
    Form2 view(state);
    openOn(view, *book);
    showActive(view);
    // Focus is recorded first; whatever held it must still hold it after the keys.
    QWidget* focusBefore = QApplication::focusWidget();
    QTest::keyClick(view.Text1, Qt::Key_Return);
    typeText(view.Text1, u"x"_qs);
    QCOMPARE(QApplication::focusWidget(), focusBefore);
    QCOMPARE(view.Text1->text(), u"张老师"_qs);
    // EditMode None: the keys did not open an edit on the current row.
    QCOMPARE(view.adodc()->recordset()->editMode(), Recordset::EditMode::None);
}

// ---------------------------------------------------------------- binding

void TestRecordViews::showsCurrentRow_data()
{
    // Names and texts pair by index; texts are as shown, not as stored.
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("texts");
    // The stored 1985-03-07 shows as 1985-3-7: month and day lose their leading zeros. 1970-12-31
    // has no zeros to drop and stays as stored.
    QTest::newRow("teacher, every field")
        << 2 << int(TeacherFull)
        << QStringList{u"Text1"_qs, u"Combo1"_qs, u"Text2"_qs, u"Text3"_qs,  u"Text4"_qs,  u"Text5"_qs,  u"Text6"_qs,
                       u"Text7"_qs, u"Text8"_qs,  u"Text9"_qs, u"Text10"_qs, u"Text11"_qs, u"Text12"_qs, u"Text13"_qs}
        << QStringList{u"张老师"_qs,
                       u"女"_qs,
                       u"数学"_qs,
                       u"1985-3-7"_qs,
                       u"12345"_qs,
                       u"010-1234567"_qs,
                       u"13800000000"_qs,
                       u"zhang@example.com"_qs,
                       u"第一中学"_qs,
                       u"北京市海淀区"_qs,
                       u"hello.wav"_qs,
                       u"hi.avi"_qs,
                       u"好好学习\n天天向上"_qs,
                       u"班主任"_qs};
    // Null columns show as empty text, while the combo box still shows the row's 男.
    QTest::newRow("teacher, nulls show empty")
        << 2 << int(TeacherEmpty) << QStringList{u"Text1"_qs, u"Combo1"_qs, u"Text3"_qs, u"Text12"_qs, u"Text10"_qs}
        << QStringList{u"李老师"_qs, u"男"_qs, QString(), QString(), QString()};
    // 不详 is not one of the combo box's items but is shown as its text all the same.
    QTest::newRow("teacher, value outside the items")
        << 2 << int(TeacherDamagedPhoto) << QStringList{u"Text1"_qs, u"Combo1"_qs}
        << QStringList{u"王老师"_qs, u"不详"_qs};
    // The null gender of this row empties the combo box text left from any earlier row.
    QTest::newRow("teacher, two-digit month and day")
        << 2 << int(TeacherTurnedPhoto) << QStringList{u"Text3"_qs, u"Combo1"_qs}
        << QStringList{u"1970-12-31"_qs, QString()};
    // Text13 shows 备注 (班长) and Text14 shows 人生格言 (天道酬勤), so the field numbers do not follow the
    // column order.
    QTest::newRow("classmate, every field")
        << 3 << 0 << QStringList{u"Text1"_qs,  u"Combo1"_qs, u"Text2"_qs,  u"Text3"_qs,  u"Text4"_qs,
                                 u"Text5"_qs,  u"Text6"_qs,  u"Text7"_qs,  u"Text8"_qs,  u"Text9"_qs,
                                 u"Text10"_qs, u"Text11"_qs, u"Text12"_qs, u"Text13"_qs, u"Text14"_qs}
        << QStringList{u"陈同学"_qs,   u"男"_qs,          u"2001"_qs,        u"2003-11-20"_qs,
                       u"54321"_qs,    u"021-7654321"_qs, u"13900000000"_qs, u"chen@example.com"_qs,
                       u"父亲"_qs,     u"上海市"_qs,      u"voice.mp3"_qs,   u"video.wmv"_qs,
                       u"前程似锦"_qs, u"班长"_qs,        u"天道酬勤"_qs};
    // A null motto shows empty in Text14.
    QTest::newRow("classmate, second row") << 3 << 1 << QStringList{u"Text1"_qs, u"Combo1"_qs, u"Text14"_qs}
                                           << QStringList{u"周同学"_qs, u"女"_qs, QString()};
    // A line break in stored text reaches the memo unchanged.
    QTest::newRow("campus") << 4 << int(SchoolWide) << QStringList{u"Text1"_qs}
                            << QStringList{u"图书馆\n建于1950年"_qs};
    QTest::newRow("campus, second row") << 4 << int(SchoolSmallTall) << QStringList{u"Text1"_qs}
                                        << QStringList{u"操场"_qs};
}

// The view is opened on its own copy of the seeded book, then moved to the wanted row before the
// fields are read.
void TestRecordViews::showsCurrentRow()
{
    QFETCH(int, form);
    QFETCH(int, row);
    QFETCH(QStringList, names);
    QFETCH(QStringList, texts);
    AppState state;
    auto book = seededBook();
    auto view = makeView(form, state);
    openOn(*view, *book);
    moveTo(*view, row);
    // Each named control must show its paired text.
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(textOf(control(view.get(), names[i])), texts[i]);
}

// Moving the recordset alone refreshes the fields: no activation or fitting call is made.
void TestRecordViews::navigationShowsEachRow()
{
    AppState state;
    auto book = seededBook();
    Form2 view(state);
    openOn(view, *book);
    Recordset* rs = view.adodc()->recordset();
    const QStringList names{u"张老师"_qs, u"李老师"_qs, u"王老师"_qs, u"赵老师"_qs, u"钱老师"_qs};
    QCOMPARE(view.Text1->text(), names.first());
    for (int i = 1; i < names.size(); ++i) {
        QVERIFY(rs->moveNext());
        QCOMPARE(view.Text1->text(), names[i]);
    }
    // Past the end nothing is shown; back on the last row it is shown again.
    QVERIFY(rs->moveNext());
    QVERIFY(rs->eof());
    QVERIFY(view.Text1->text().isEmpty());
    QVERIFY(!view.Image1->hasPicture());
    // movePrevious from EOF lands back on the last row.
    QVERIFY(rs->movePrevious());
    QCOMPARE(view.Text1->text(), names.last());
    QVERIFY(rs->moveFirst());
    // After the trip back to the first row its date is shown again in display form, along with its
    // photo.
    QCOMPARE(view.Text3->text(), u"1985-3-7"_qs);
    QVERIFY(view.Image1->hasPicture());
}

// Showing rows must not be mistaken for editing them, even where the shown date differs from the
// stored one.
void TestRecordViews::showingRowsStartsNoEdit()
{
    AppState state;
    auto book = seededBook();
    Form2 view(state);
    openOn(view, *book);
    Recordset* rs = view.adodc()->recordset();
    for (int i = 0; i < 4; ++i) {
        QVERIFY(rs->moveNext());
        QCOMPARE(rs->editMode(), Recordset::EditMode::None);
    }
    // refresh reopens the rows, and still no edit may start.
    QVERIFY(view.adodc()->refresh());
    QCOMPARE(rs->editMode(), Recordset::EditMode::None);
    // Nothing was written back: the stored birthday kept its form.
    QCOMPARE(book->column(u"teacher"_qs, u"生日"_qs).first().toString(), u"1985-03-07"_qs);
}

// Each row gives the field, the text typed, and the column value expected after update. An empty
// typed text means the field is only cleared, which must store null.
void TestRecordViews::typedTextIsStored_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("name") << 2 << u"Text1"_qs << u"刘老师"_qs << u"teacher"_qs << u"姓名"_qs << QVariant(u"刘老师"_qs);
    QTest::newRow("birthday as typed") << 2 << u"Text3"_qs << u"1990-12-1"_qs << u"teacher"_qs << u"生日"_qs
                                       << QVariant(u"1990-12-01"_qs);
    QTest::newRow("emptied field stores null")
        << 2 << u"Text4"_qs << QString() << u"teacher"_qs << u"QQ"_qs << QVariant();
    QTest::newRow("emptied birthday stores null")
        << 2 << u"Text3"_qs << QString() << u"teacher"_qs << u"生日"_qs << QVariant();
    QTest::newRow("combo typed outside items")
        << 2 << u"Combo1"_qs << u"未知"_qs << u"teacher"_qs << u"性别"_qs << QVariant(u"未知"_qs);
    QTest::newRow("combo item typed") << 2 << u"Combo1"_qs << u"男"_qs << u"teacher"_qs << u"性别"_qs
                                      << QVariant(u"男"_qs);
    QTest::newRow("teacher message") << 2 << u"Text12"_qs << u"毕业快乐"_qs << u"teacher"_qs << u"恩师留言"_qs
                                     << QVariant(u"毕业快乐"_qs);
    QTest::newRow("motto") << 3 << u"Text14"_qs << u"学无止境"_qs << u"class"_qs << u"人生格言"_qs
                           << QVariant(u"学无止境"_qs);
    QTest::newRow("student number") << 3 << u"Text2"_qs << u"2099"_qs << u"class"_qs << u"学号"_qs
                                    << QVariant(u"2099"_qs);
    QTest::newRow("campus text") << 4 << u"Text1"_qs << u"新教学楼"_qs << u"school"_qs << u"文字简介"_qs
                                 << QVariant(u"新教学楼"_qs);
}

void TestRecordViews::typedTextIsStored()
{
    QFETCH(int, form);
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QVariant, stored);
    AppState state;
    auto book = seededBook();
    auto view = makeView(form, state);
    openOn(*view, *book);
    view->setEditableControlsEnabled(true);
    showActive(*view);

    // A combo box gets keys through its line edit, so typing targets that while the text is read
    // from the combo box.
    QWidget* c = control(view.get(), name);
    QWidget* target = c;
    if (auto* combo = qobject_cast<QComboBox*>(c))
        target = combo->lineEdit();
    target->setFocus();
    // Ctrl+A then Delete clears the field with keys, so the view sees the change the way a person
    // makes it.
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(target, Qt::Key_Delete);
    QVERIFY(textOf(c).isEmpty());
    // Nothing is typed for the emptied cases; the cleared field alone must store null.
    if (!typed.isEmpty())
        typeText(target, typed);
    QCOMPARE(textOf(c), typed);

    // The typed text is in the row before anything else happens: the main window's confirm only calls Update.
    QVERIFY(view->adodc()->recordset()->update());
    // After openOn the current row is the first, so the first value of the column is the one
    // written.
    QCOMPARE(book->column(table, column).first(), stored);
    // The saved row is shown again, dates in their display form.
    if (column == u"生日" && !typed.isEmpty())
        QCOMPARE(textOf(c), u"1990-12-1"_qs);
    else
        QCOMPARE(textOf(c), typed);
    // Other rows are untouched.
    QCOMPARE(book->column(table, column).size() > 1, true);
    // The second teacher still has its seeded name.
    if (table == u"teacher")
        QCOMPARE(book->column(table, u"姓名"_qs).at(1), QVariant(u"李老师"_qs));
}

// Text set by code, with no key events, must be written when the row is updated, as key-typed text
// is.
void TestRecordViews::textSetByCodeIsStored()
{
    // The attachment of a voice file puts the file name into the field by code; it must reach the row too.
    AppState state;
    auto book = seededBook();
    Form3 view(state);
    openOn(view, *book);
    view.setEditableControlsEnabled(true);
    view.Text10->setText(u"farewell.wav"_qs);
    view.Text11->setText(u"farewell.avi"_qs);
    QVERIFY(view.adodc()->recordset()->update());
    QCOMPARE(book->column(u"class"_qs, u"语音留言"_qs).first(), QVariant(u"farewell.wav"_qs));
    QCOMPARE(book->column(u"class"_qs, u"视频留言"_qs).first(), QVariant(u"farewell.avi"_qs));
}

// A memo of a million characters on one line would take the text control minutes to lay out: it shows the start
// of the line with a note, cannot be changed in the view, and stays whole in the book when the row is saved.
void TestRecordViews::hugeMemoIsShownBoundedAndKeptWhole()
{
    // Uses a book of its own rather than a seeded copy, since it needs a row with a huge memo.
    AppState state;
    TestBook book;
    QString memo;
    // Appends numbered sentences until the text holds at least one million characters.
    for (int i = 0; memo.size() < 1'000'000; ++i)
        memo += u"第%1句话，"_qs.arg(i);
    // The first row carries the huge memo and a short two-line remark; the second a short memo.
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"长留言"_qs}, {u"恩师留言"_qs, memo}, {u"备注"_qs, u"短\n备注"_qs}});
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"短留言"_qs}, {u"恩师留言"_qs, u"一句"_qs}});
    Form2 view(state);
    openOn(view, book);
    view.setEditableControlsEnabled(true);

    const QString shown = view.Text12->toPlainText();
    // Shown text stays under 5000 characters, begins with the first 4000 of the memo, and ends
    // with a note giving the memo's full length.
    QVERIFY2(shown.size() < 5000, qPrintable(QString::number(shown.size())));
    QVERIFY(shown.startsWith(memo.left(4000)));
    QVERIFY2(shown.contains(u"这一项共 %1 个字"_qs.arg(memo.size())), qPrintable(shown.right(100)));
    // While cut short the memo cannot be edited, so a save cannot write the shortened text back.
    QVERIFY(view.Text12->isReadOnly());
    QCOMPARE(view.Text13->toPlainText(), u"短\n备注"_qs); // other memos as they are
    // The remark memo on the same row keeps its full text and stays editable.
    QVERIFY(!view.Text13->isReadOnly());

    // Another field changed and the row saved: the memo in the book is the whole memo still.
    view.Text1->setText(u"改了名"_qs);
    view.Text12->setPlainText(u"不该存下"_qs); // as code could; a person cannot type into it
    // The update must change the name yet keep the whole memo, even though the control's text was
    // replaced by code.
    QVERIFY(view.adodc()->recordset()->update());
    QCOMPARE(book.column(u"teacher"_qs, u"姓名"_qs).first(), QVariant(u"改了名"_qs));
    QCOMPARE(book.column(u"teacher"_qs, u"恩师留言"_qs).first().toString(), memo);

    // The next row's memo fits: shown whole and editable again.
    moveTo(view, 1);
    // Moving to a row whose memo fits gives the whole memo and ends the read-only state.
    QCOMPARE(view.Text12->toPlainText(), u"一句"_qs);
    QVERIFY(!view.Text12->isReadOnly());
}

// A new row added through the recordset starts empty, takes typed text including a line break, and
// is saved with update.
void TestRecordViews::multiLineTextIsStored()
{
    AppState state;
    auto book = seededBook();
    Form2 view(state);
    openOn(view, *book);
    Recordset* rs = view.adodc()->recordset();
    QVERIFY(rs->addNew());
    // A new row shows empty fields and the photo of no record.
    QVERIFY(view.Text1->text().isEmpty());
    QVERIFY(view.Text12->toPlainText().isEmpty());
    QVERIFY(!view.Image1->hasPicture());
    view.setEditableControlsEnabled(true);
    showActive(view);
    view.Text1->setFocus();
    typeText(view.Text1, u"孙老师"_qs);
    view.Text13->setFocus();
    typeText(view.Text13, u"第一行"_qs);
    // Return inside the memo inserts a line break, which is stored as "\n".
    QTest::keyClick(view.Text13, Qt::Key_Return);
    typeText(view.Text13, u"第二行"_qs);
    QVERIFY(rs->update());
    // last() is the new row, added after the five seeded teachers.
    QCOMPARE(book->column(u"teacher"_qs, u"姓名"_qs).last(), QVariant(u"孙老师"_qs));
    QCOMPARE(book->column(u"teacher"_qs, u"备注"_qs).last(), QVariant(u"第一行\n第二行"_qs));
    // Untouched fields of the new row stay null.
    QVERIFY(book->column(u"teacher"_qs, u"QQ"_qs).last().isNull());
    // After saving, the view shows the saved row again.
    QCOMPARE(view.Text1->text(), u"孙老师"_qs);
}

// ---------------------------------------------------------------- photos

void TestRecordViews::photoShownAndFitted_data()
{
    // Natural sizes are in twips at 15 a pixel, so 300 x 200 pixels give 4500 x 3000. The fitted
    // width is always 3000 twips and the height keeps the ratio: 3000 × 3000 / 4500 = 2000. Left
    // and top are half the difference between the frame's laid-out size and the fit. In Form2's
    // 3495 x 3255 frame that gives (3495 − 3000) / 2 = 247.5 and (3255 − 2000) / 2 = 627.5.
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QSizeF>("natural");
    QTest::addColumn<QRectF>("fitted"); // left, top, width, height in twips

    QTest::newRow("teacher 4500 x 3000") << 2 << int(TeacherFull) << true << QSizeF(4500, 3000)
                                         << QRectF(247.5, 627.5, 3000, 2000);
    // Without a photo the natural size is 0 x 0, the height is 0 and the top is half the frame:
    // 3255 / 2 = 1627.5.
    QTest::newRow("teacher without photo")
        << 2 << int(TeacherEmpty) << false << QSizeF(0, 0) << QRectF(247.5, 1627.5, 3000, 0);
    QTest::newRow("teacher damaged photo")
        << 2 << int(TeacherDamagedPhoto) << false << QSizeF(0, 0) << QRectF(247.5, 1627.5, 3000, 0);
    // Stored 240 x 160 pixels with a quarter turn: shown 160 x 240 pixels, 2400 x 3600 twips.
    QTest::newRow("teacher turned photo")
        << 2 << int(TeacherTurnedPhoto) << true << QSizeF(2400, 3600) << QRectF(247.5, -622.5, 3000, 4500);
    // 3000 x 2000 pixels measure 45000 x 30000 twips and fit to the same 3000 x 2000 as the small
    // photo.
    QTest::newRow("teacher large photo") << 2 << int(TeacherLargePhoto) << true << QSizeF(45000, 30000)
                                         << QRectF(247.5, 627.5, 3000, 2000);
    // Form3's frame is 3135 square: (3135 − 3000) / 2 = 67.5 and (3135 − 2000) / 2 = 567.5.
    QTest::newRow("classmate 4500 x 3000") << 3 << 0 << true << QSizeF(4500, 3000) << QRectF(67.5, 567.5, 3000, 2000);
    QTest::newRow("classmate without photo") << 3 << 1 << false << QSizeF(0, 0) << QRectF(67.5, 1567.5, 3000, 0);
    QTest::newRow("campus 4500 x 3000") << 4 << int(SchoolWide) << true << QSizeF(4500, 3000)
                                        << QRectF(427.5, 627.5, 3000, 2000);
    // 1500 x 2400 fits to 3000 × 2400 / 1500 = 4800 high, taller than Form4's 3255 frame, so the
    // top is (3255 − 4800) / 2 = −772.5 and the frame clips it.
    QTest::newRow("campus 1500 x 2400") << 4 << int(SchoolSmallTall) << true << QSizeF(1500, 2400)
                                        << QRectF(427.5, -772.5, 3000, 4800);
}

void TestRecordViews::photoShownAndFitted()
{
    QFETCH(int, form);
    QFETCH(int, row);
    QFETCH(bool, shown);
    QFETCH(QSizeF, natural);
    QFETCH(QRectF, fitted);
    AppState state;
    auto book = seededBook();
    auto view = makeView(form, state);
    openOn(*view, *book);
    moveTo(*view, row);
    // Activation is what fits the photo; moving alone does not.
    view->Form_Activate();
    // The large photo has no stored preview, so it is decoded off the window's thread and must be
    // waited for.
    QVERIFY(settle(*view));

    QCOMPARE(view->Image1->hasPicture(), shown);
    QCOMPARE(view->Image2->hasPicture(), shown);
    // hasPicture and a non-null picture must agree, in both directions.
    QCOMPARE(!view->Image1->picture().isNull(), shown);
    const PhotoFit& fit = view->photoMeasurements();
    QCOMPARE(fit.naturalWidth, natural.width());
    QCOMPARE(fit.naturalHeight, natural.height());
    QCOMPARE(fit.targetWidth, fitted.width());
    QCOMPARE(fit.targetHeight, fitted.height());
    QCOMPARE(double(fit.left), fitted.left());
    QCOMPARE(double(fit.top), fitted.top());
    // Image2 measures the photo at its natural size.
    QCOMPARE(view->Image2->size(), QSize(twipsToPixels(natural.width()), twipsToPixels(natural.height())));
    // Image2 is resized to the natural size yet stays hidden.
    QVERIFY(view->Image2->isHidden());
    // The twips fit is turned into the pixel rect Image1 must occupy inside the frame.
    const QRect inFrame(twipsToPixels(fitted.left()), twipsToPixels(fitted.top()), twipsToPixels(fitted.width()),
                        twipsToPixels(fitted.height()));
    QCOMPARE(view->Image1->geometry(), inFrame);

    // The next view of the same row, after moving away and back, gives the same result.
    Recordset* rs = view->adodc()->recordset();
    // Steps away and back: to the next row and back when one exists, else from EOF to the last
    // row, which is this one.
    if (rs->moveNext() && !rs->eof())
        QVERIFY(rs->movePrevious());
    else
        QVERIFY(rs->moveLast());
    // Fitting again without activation must land on the same rect and picture.
    view->fitPhoto();
    QCOMPARE(view->Image1->geometry(), inFrame);
    QCOMPARE(view->Image1->hasPicture(), shown);
}

// The decoded picture is bounded by the shown size, not by the photo's pixels.
void TestRecordViews::largePhotoDecodedSmall()
{
    AppState state;
    auto book = seededBook();
    Form2 view(state);
    openOn(view, *book);
    moveTo(view, TeacherLargePhoto);
    // fitPhoto is called directly here, with no activation, before waiting for the decode.
    view.fitPhoto();
    QVERIFY(settle(view));
    QVERIFY(!view.Image1->picture().isNull());
    // 3000 x 2000 pixels are measured, but only what fits the 200 x 133 pixel display is decoded.
    QCOMPARE(view.Image2->naturalSize(), QSize(3000, 2000));
    QVERIFY(view.Image1->picture().width() <= 200 * view.devicePixelRatio());
    // The height bound is 134 rather than 133 because 2000 × 200 / 3000 is 133.3, which may round
    // up.
    QVERIFY(view.Image1->picture().height() <= 134 * view.devicePixelRatio());
    QCOMPARE(view.Image1->size(), QSize(200, 133));
}

// The orientation mark must be applied: the picture comes out taller than wide, with the stored
// left edge on top.
void TestRecordViews::turnedPhotoShownUpright()
{
    AppState state;
    auto book = seededBook();
    Form2 view(state);
    openOn(view, *book);
    moveTo(view, TeacherTurnedPhoto);
    const QImage picture = view.Image1->picture();
    QVERIFY(picture.height() > picture.width());
    // The blue left third of the stored picture is on top once turned.
    const QColor top = picture.pixelColor(picture.width() / 2, 2);
    const QColor bottom = picture.pixelColor(picture.width() / 2, picture.height() - 3);
    // Loose thresholds leave room for JPEG colour loss while still telling blue from red.
    QVERIFY2(top.blue() > 150 && top.red() < 80, qPrintable(top.name()));
    QVERIFY2(bottom.red() > 150 && bottom.blue() < 80, qPrintable(bottom.name()));
}

// A small progressive JPEG claiming 10950 x 10950 pixels would take hundreds of megabytes to decode: the view says
// the photo is too large to show instead, and shows the next photo as usual.
void TestRecordViews::tooLargePhotoIsSaidSo()
{
    // Three rows: a photo whose header claims 10950 x 10950, a small valid progressive photo, and
    // bytes that are no picture.
    AppState state;
    TestBook book;
    const QByteArray huge = testphotos::claimingSize(testphotos::progressiveJpeg({96, 64}), 10950, 10950);
    // Guards against the helper returning nothing, which would make the first row a plain broken
    // photo.
    QVERIFY(!huge.isEmpty());
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"大照片"_qs}, {u"照片"_qs, huge}});
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"小照片"_qs}, {u"照片"_qs, testphotos::progressiveJpeg({96, 64})}});
    book.insert(u"teacher"_qs, {{u"姓名"_qs, u"坏照片"_qs}, {u"照片"_qs, QByteArray("\xff\xd8 no picture")}});
    Form2 view(state);
    openOn(view, book);
    auto* note = view.findChild<QLabel*>(u"photoNote"_qs);
    QVERIFY(note);
    // The note's text is fixed before any row is looked at.
    QCOMPARE(note->text(), u"照片太大，无法显示"_qs);

    moveTo(view, 0);
    // isVisibleTo checks visibility relative to the view, which works although the view is never
    // shown.
    QVERIFY(note->isVisibleTo(&view));
    QVERIFY(view.Image1->picture().isNull());
    moveTo(view, 1);
    QVERIFY(!note->isVisibleTo(&view));
    // The small progressive photo is measured as usual and hides the note.
    QCOMPARE(view.Image2->naturalSize(), QSize(96, 64));
    moveTo(view, 2); // no picture at all is not a photo too large
    QVERIFY(!note->isVisibleTo(&view));
    QVERIFY(view.Image1->picture().isNull());
}

// Loads a picked file into a campus view without writing it to the row.
void TestRecordViews::photoFileLoading()
{
    AppState state;
    auto book = seededBook();
    Form4 view(state);
    openOn(view, *book);
    view.fitPhoto();
    // The first campus row's 300 x 200 photo is measured before the file replaces it.
    QCOMPARE(view.Image2->naturalSize(), QSize(300, 200));

    QTemporaryDir dir;
    const QString path = dir.filePath(u"新照片.jpg"_qs);
    // The file gets a non-ASCII name inside a temporary folder, so loading goes by a path with
    // such characters.
    QVERIFY(testphotos::marked({240, 120}).save(path, "JPEG"));

    // Picked photo: both images show it; fitted like any other (4000 x 2000 twips is not a whole pixel size,
    // 3600 x 1800 is: 3000 x 1500 at 427.5, 877.5).
    QVERIFY(view.loadPhotoFile(path));
    // The loaded photo is fitted like a stored one; the existing note gives the numbers.
    view.fitPhoto();
    QCOMPARE(view.Image2->naturalSize(), QSize(240, 120));
    QCOMPARE(view.photoMeasurements().targetHeight, 1500.0);
    QCOMPARE(double(view.photoMeasurements().left), 427.5);
    QCOMPARE(double(view.photoMeasurements().top), 877.5);
    // The stored photo is unchanged: only the confirm command writes the column.
    QCOMPARE(view.adodc()->recordset()->editMode(), Recordset::EditMode::None);

    // A file that cannot be loaded leaves the photo as it was.
    QVERIFY(!view.loadPhotoFile(dir.filePath(u"missing.jpg"_qs)));
    // A folder path is refused like a missing file.
    QVERIFY(!view.loadPhotoFile(dir.path()));
    // After both refusals the picked 240 x 120 photo is still measured and shown.
    QCOMPARE(view.Image2->naturalSize(), QSize(240, 120));
    QVERIFY(view.Image1->hasPicture());

    // The next row shown brings the stored photo back.
    QVERIFY(view.adodc()->recordset()->moveNext());
    // Moving to the next row replaces the picked photo with that row's stored 100 x 160.
    QCOMPARE(view.Image2->naturalSize(), QSize(100, 160));
}

// ---------------------------------------------------------------- activation and button

void TestRecordViews::activationSwitchesRecordKind()
{
    // The three views share one AppState; activating a view sets its record kind there, and it
    // starts at None.
    AppState state;
    auto book = seededBook();
    Form2 teacher(state);
    Form3 classmate(state);
    Form4 campus(state);
    openOn(teacher, *book);
    openOn(classmate, *book);
    openOn(campus, *book);
    QCOMPARE(state.recordKind, RecordKind::None);

    teacher.Form_Activate();
    QCOMPARE(state.recordKind, RecordKind::Teacher);
    // Activation also fits the current photo: 3000 x 2000 twips give 200 x 133 pixels.
    QCOMPARE(teacher.Image1->size(), QSize(200, 133));
    classmate.Form_Activate();
    QCOMPARE(state.recordKind, RecordKind::Classmate);
    campus.Form_Activate();
    QCOMPARE(state.recordKind, RecordKind::Campus);
    teacher.Form_Activate();
    QCOMPARE(state.recordKind, RecordKind::Teacher);

    // Activation re-fits whatever Image2 measures: a photo shown without fitting is fitted on the next activation.
    QVERIFY(teacher.adodc()->recordset()->moveNext()); // no photo
    // Moving to a row without a photo leaves Image1 at the old fit until the view is activated
    // again.
    QCOMPARE(teacher.Image1->size(), QSize(200, 133));
    classmate.Form_Activate();
    teacher.Form_Activate();
    // The refit after activating the classmate view and then this one gives the empty photo's
    // height of 0.
    QCOMPARE(teacher.Image1->size(), QSize(200, 0));
    // Activation hands no photo to an edit.
    for (const RecordView* v : {static_cast<RecordView*>(&teacher), static_cast<RecordView*>(&classmate),
                                static_cast<RecordView*>(&campus)})
        QVERIFY(v->chosenPhoto().isEmpty());
}

// The button only asks for a photo while the editable controls are enabled: a click while disabled
// emits nothing, and one enabled click emits once.
void TestRecordViews::addPhotoButton()
{
    AppState state;
    Form3 view(state);
    QSignalSpy requested(&view, &RecordView::addPhotoRequested);
    showActive(view);
    QTest::mouseClick(view.Command1, Qt::LeftButton);
    QCOMPARE(requested.count(), 0);
    view.setEditableControlsEnabled(true);
    QTest::mouseClick(view.Command1, Qt::LeftButton);
    QCOMPARE(requested.count(), 1);
}

// QTEST_MAIN provides main, which creates the application object and runs every slot; the moc
// include is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestRecordViews)
#include "tst_recordviews.moc"
