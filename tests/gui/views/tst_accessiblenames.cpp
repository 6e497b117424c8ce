/*
 * Checks, through Qt's accessibility layer, that the application's windows can be used with a
 * screen reader and the keyboard. It covers how captions become accessible names, the names and
 * Label relations of record fields, query-bar boxes, photo frames and the directory table, and
 * that every visible input of each window is named and reachable with Tab. It also checks that the
 * photo frames show a visible focus mark. The helpers in the anonymous namespace read names and
 * Label relations from QAccessibleInterface and walk the accessible tree. Windows builds each
 * window over one TestBook with fake prompts and file dialogs, and several data-driven slots take
 * their rows from Windows::all so they cover the same windows.
 */
#include "RecordViews.h"
#include "FakeExchangeServices.h"
#include "FakeFileDialogs.h"
#include "FakePrompt.h"
#include "MainWindowFixture.h"
#include "TestPhotos.h"
#include "support/TestBook.h"

#include "core/people/DirectoryModel.h"
#include "core/storage/Adodc.h"
#include "core/storage/Recordset.h"
#include "gui/book/BookDialog.h"
#include "gui/exchange/ExchangeCommands.h"
#include "gui/exchange/RosterImportDialog.h"
#include "core/pages/Gathering.h"
#include "core/pages/PageBook.h"
#include "gui/intro/Form1.h"
#include "gui/pages/GatheringDialog.h"
#include "gui/pages/InviteDialog.h"
#include "gui/pages/PageFillWindow.h"
#include "gui/web/WebBookDialog.h"
#include "gui/people/DirectoryWindow.h"
#include "gui/platform/Accessibility.h"
#include "gui/views/Form2.h"
#include "gui/views/Form3.h"
#include "gui/views/Form4.h"
#include "gui/views/Form5.h"
#include "gui/views/ImageBox.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace mb;

namespace {

// Returns a visible marker instead of an empty string when Qt gives no interface, so a failed
// comparison shows that case apart from an object whose name is empty.
QString accessibleName(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

// What a screen reader is told labels the object.
QList<QObject*> labelledBy(QObject* object)
{
    QList<QObject*> labels;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        return labels;
    // relations() yields (interface, relation) pairs; only the QObject behind each labelling
    // interface is kept, so callers can compare it with widgets such as a QLabel.
    for (const auto& [other, relation] : iface->relations(QAccessible::Label))
        labels << other->object();
    return labels;
}

// Roles that take input or show data and so must carry a name of their own; buttons, labels and
// containers are not counted by the walk or by the input counts in the tests.
bool needsName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::Graphic:
    case QAccessible::Slider:
        return true;
    default:
        return false;
    }
}

// Every visible control under iface that takes input or shows data and has no name, as "class objectName".
void collectUnnamed(QAccessibleInterface* iface, QStringList& unnamed, int depth = 0)
{
    // The depth limit stops the recursion after 13 levels (0 to 12); an invisible interface ends
    // the walk for its whole branch, so hidden pages of a window are not reported.
    if (!iface || depth > 12 || iface->state().invisible)
        return;
    // A combo box is named by its current text on Linux; what it is for comes from its label or description.
    const bool said = iface->role() == QAccessible::ComboBox
                          ? !iface->relations(QAccessible::Label).isEmpty() ||
                                !iface->text(QAccessible::Description).trimmed().isEmpty()
                          : !iface->text(QAccessible::Name).trimmed().isEmpty();
    // Each entry reads like "QLineEdit Text3", from the class and objectName, or "role N" when the
    // interface has no QObject behind it.
    if (needsName(iface->role()) && !said) {
        QObject* o = iface->object();
        unnamed << (o ? QStringLiteral("%1 %2").arg(QString::fromLatin1(o->metaObject()->className()), o->objectName())
                      : QStringLiteral("role %1").arg(int(iface->role())));
    }
    // Table cells and list items are named by their text; the controls inside a window are what matters.
    if (iface->role() == QAccessible::Table || iface->role() == QAccessible::List)
        return;
    // Recurses into every child interface, one level deeper each time.
    for (int i = 0; i < iface->childCount(); ++i)
        collectUnnamed(iface->child(i), unnamed, depth + 1);
}

// Starts the walk at the window's own interface at depth 0; the list comes back empty when all
// controls are named, and also when the window has no interface.
QStringList unnamedControls(QWidget* window)
{
    QStringList unnamed;
    collectUnnamed(QAccessible::queryAccessibleInterface(window), unnamed);
    return unnamed;
}

// Row is zero-based: moveFirst, then moveNext row times, so row 2 means two moveNext calls. A
// failed QVERIFY records a failure and returns from this helper only.
void moveTo(RecordView& view, int row)
{
    Recordset* rs = view.adodc()->recordset();
    QVERIFY(rs->moveFirst());
    for (int i = 0; i < row; ++i)
        QVERIFY(rs->moveNext());
}

// Returns true at once when no photo is being decoded. Otherwise it waits up to 10 seconds for
// photoShown and then checks again that nothing is pending, so a signal while another decode is
// still queued gives false.
bool settle(RecordView& view)
{
    if (!view.isPhotoPending())
        return true;
    QSignalSpy shown(&view, &RecordView::photoShown);
    return shown.wait(10000) && !view.isPhotoPending();
}

} // namespace

// Each slot with a matching _data slot runs once per data row, with the row's columns read through
// QFETCH.
class TestAccessibleNames : public QObject {
    Q_OBJECT
private slots:
    void nameFromCaption_data();
    void nameFromCaption();
    void recordFieldsReadTheirLabels_data();
    void recordFieldsReadTheirLabels();
    void photoFrameSaysWhosePhoto();
    void queryBarBoxesReadTheirCaptions();
    void directoryTableTellsItsColumns();
    void everyInputOfEveryWindowIsNamed_data();
    void everyInputOfEveryWindowIsNamed();
    void everyInputTakesTheKeyboard_data();
    void everyInputTakesTheKeyboard();
    void focusIsVisibleOnThePhotoFrames_data();
    void focusIsVisibleOnThePhotoFrames();
};

// Expected results: a trailing colon, full-width or ASCII, and the spaces around it are dropped; a
// colon inside the caption stays; the access-key "&" goes while its parentheses stay; "&&" becomes
// one "&"; a null caption gives a null name.
void TestAccessibleNames::nameFromCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");
    QTest::newRow("full-width colon") << u"姓名："_qs << u"姓名"_qs;
    QTest::newRow("ascii colon") << u"书名:"_qs << u"书名"_qs;
    QTest::newRow("colon inside kept") << u"QQ/ICQ：号码："_qs << u"QQ/ICQ：号码"_qs;
    QTest::newRow("access key") << u"文件(&F)"_qs << u"文件(F)"_qs;
    QTest::newRow("doubled ampersand") << u"A && B："_qs << u"A & B"_qs;
    QTest::newRow("spaces around") << u"  E-Mail ： "_qs << u"E-Mail"_qs;
    QTest::newRow("no caption") << QString() << QString();
}

void TestAccessibleNames::nameFromCaption()
{
    QFETCH(QString, caption);
    QFETCH(QString, name);
    QCOMPARE(mb::nameFromCaption(caption), name);
}

// Each row pairs a field's objectName with the objectName of its caption label and the expected
// accessible name.
void TestAccessibleNames::recordFieldsReadTheirLabels_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("name");
    struct Row {
        const char* field;
        int label;
        const char16_t* name;
    };
    const QList<Row> person = {
        {"Text1", 0, u"姓名"},      {"Combo1", 1, u"性别"},    {"Text3", 3, u"生日"},     {"Text4", 4, u"QQ/ICQ"},
        {"Text5", 5, u"电话"},      {"Text6", 6, u"手机"},     {"Text7", 7, u"E-Mail"},   {"Text9", 9, u"家庭住址"},
        {"Text10", 10, u"语音留言"}, {"Text11", 11, u"视频留言"}, {"Text13", 13, u"备注"},
    };
    // The eleven fields shared by the two person views make 22 rows; for example "Form3 Text4"
    // pairs Text4 with Label1_4. The rows after the loop cover captions that differ, and Text14 is
    // paired with Label1_15 because the numbers do not match there.
    for (int form : {2, 3}) {
        for (const Row& r : person) {
            QTest::addRow("Form%d %s", form, r.field) << form << QString::fromLatin1(r.field)
                                                      << QStringLiteral("Label1_%1").arg(r.label)
                                                      << QString::fromUtf16(r.name);
        }
    }
    // The fields whose captions differ between the two person views.
    QTest::newRow("Form2 Text2") << 2 << u"Text2"_qs << u"Label1_2"_qs << u"执教课程"_qs;
    QTest::newRow("Form2 Text8") << 2 << u"Text8"_qs << u"Label1_8"_qs << u"工作单位"_qs;
    QTest::newRow("Form2 Text12") << 2 << u"Text12"_qs << u"Label1_12"_qs << u"恩师留言"_qs;
    QTest::newRow("Form3 Text2") << 3 << u"Text2"_qs << u"Label1_2"_qs << u"学号"_qs;
    QTest::newRow("Form3 Text8") << 3 << u"Text8"_qs << u"Label1_8"_qs << u"最尊敬的人"_qs;
    QTest::newRow("Form3 Text12") << 3 << u"Text12"_qs << u"Label1_12"_qs << u"同学赠言"_qs;
    QTest::newRow("Form3 Text14") << 3 << u"Text14"_qs << u"Label1_15"_qs << u"人生格言"_qs;
    QTest::newRow("Form4 Text1") << 4 << u"Text1"_qs << u"Label1"_qs << u"文字简介"_qs;
}

void TestAccessibleNames::recordFieldsReadTheirLabels()
{
    QFETCH(int, form);
    QFETCH(QString, field);
    QFETCH(QString, label);
    QFETCH(QString, name);
    AppState state;
    auto view = makeView(form, state);
    // Control and caption are found by objectName in a view made by makeView with a fresh
    // AppState.
    auto* control = view->findChild<QWidget*>(field);
    auto* caption = view->findChild<QLabel*>(label);
    QVERIFY(control);
    QVERIFY(caption);
    // The caption on the screen is the label's, untouched; the name drops its colon.
    QVERIFY(caption->text().startsWith(name));
    // The buddy link is what sends the caption's mnemonic to the control.
    QCOMPARE(caption->buddy(), control);
    QCOMPARE(control->accessibleName(), name);
    QVERIFY(labelledBy(control).contains(caption));
    // A combo box is left out of this check because its accessible name can be its current text;
    // its embedded line edit is checked instead.
    if (!qobject_cast<QComboBox*>(control))
        QCOMPARE(accessibleName(control), name);
    // The text field inside the editable sex box is not a bare "edit text".
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        QVERIFY(combo->lineEdit());
        QCOMPARE(accessibleName(combo->lineEdit()), name);
    }
}

void TestAccessibleNames::photoFrameSaysWhosePhoto()
{
    AppState state;
    TestBook book;
    // Three records: one with a small photo, one without a photo, and one with a large photo. The
    // large photo lets the frame be checked before settle returns.
    book.insert(u"class"_qs, {{u"姓名"_qs, u"陈同学"_qs}, {u"照片"_qs, testphotos::jpeg({300, 200})}});
    book.insert(u"class"_qs, {{u"姓名"_qs, u"周同学"_qs}});
    book.insert(u"class"_qs, {{u"姓名"_qs, u"林同学"_qs}, {u"照片"_qs, testphotos::jpeg({2400, 1600})}});
    Form3 view(state);
    book.openAdodc(*view.adodc(), view.tableName());
    auto frameName = [&] { return accessibleName(view.Picture1); };

    // Image1 must report the Graphic role so that collectUnnamed and the input counts treat it as
    // needing a name.
    QAccessibleInterface* image = QAccessible::queryAccessibleInterface(view.Image1);
    QVERIFY(image);
    QCOMPARE(image->role(), QAccessible::Graphic);

    moveTo(view, 0);
    QVERIFY(settle(view));
    QCOMPARE(frameName(), u"照片：陈同学"_qs);
    QCOMPARE(accessibleName(view.Image1), u"照片：陈同学"_qs);
    moveTo(view, 1);
    // A record without a photo has nothing to decode, so its name is checked without settle.
    QCOMPARE(frameName(), u"照片：无"_qs);
    QCOMPARE(accessibleName(view.Image1), u"照片：无"_qs);
    // A photo still being decoded is already the person's.
    moveTo(view, 2);
    QCOMPARE(frameName(), u"照片：林同学"_qs);
    QVERIFY(settle(view));
    QCOMPARE(frameName(), u"照片：林同学"_qs);
    // A name typed in an edit is the name said.
    moveTo(view, 0);
    // The frame's name follows Text1 as it is edited; once Text1 is cleared, the name is the
    // caption alone, without a colon.
    view.Text1->setText(u"陈小明"_qs);
    QCOMPARE(frameName(), u"照片：陈小明"_qs);
    view.Text1->clear();
    QCOMPARE(frameName(), u"照片"_qs);

    // The frame is labelled by its caption.
    QVERIFY(labelledBy(view.Picture1).contains(view.Label1[14]));
}

void TestAccessibleNames::queryBarBoxesReadTheirCaptions()
{
    // The query-bar boxes belong to the main window built by the fixture.
    MainWindowFixture f;
    MDIForm1& w = f.w();
    const std::pair<QLineEdit*, const char16_t*> boxes[] = {
        {w.Text2, u"姓名"}, {w.Text3, u"生日"}, {w.Text4, u"QQ/ICQ"}, {w.Text5, u"电话"}, {w.Text6, u"手机"}};
    for (const auto& [box, name] : boxes) {
        QVERIFY(box);
        QCOMPARE(accessibleName(box), QString::fromUtf16(name));
        const QList<QObject*> labels = labelledBy(box);
        // Exactly one label may name each box, so a second relation would make the screen reader
        // announce two captions.
        QCOMPARE(labels.size(), 1);
        auto* label = qobject_cast<QLabel*>(labels.first());
        QVERIFY(label);
        // The label that names the box stands just left of it.
        QVERIFY(label->geometry().right() <= box->geometry().left() + 2);
        QVERIFY(box->geometry().left() - label->geometry().left() < 70);
    }
}

void TestAccessibleNames::directoryTableTellsItsColumns()
{
    TestBook book;
    book.insert(u"class"_qs, {{u"姓名"_qs, u"陈同学"_qs}, {u"手机"_qs, u"13900000000"_qs}});
    // One record is inserted, so after reload with an empty argument the table has a row, and the
    // window is shown before its interface is queried.
    DirectoryWindow window(book.session());
    QVERIFY(window.reload({}));
    window.show();
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(window.table);
    QVERIFY(table);
    // Without a table interface, screen readers cannot ask for column descriptions, so the checks
    // below need it.
    QVERIFY(table->tableInterface());
    QCOMPARE(table->text(QAccessible::Name), u"通讯录"_qs);
    QAbstractItemModel* model = window.table->model();
    QVERIFY(model->columnCount() >= 3);
    // The accessible column count must match the model's, and each column's description must equal
    // its horizontal header text.
    QCOMPARE(table->tableInterface()->columnCount(), model->columnCount());
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString header = model->headerData(c, Qt::Horizontal).toString();
        QVERIFY(!header.isEmpty());
        QCOMPARE(table->tableInterface()->columnDescription(c), header);
    }
    QCOMPARE(accessibleName(window.searchBox), u"查找"_qs);
    // The search box needs a non-empty description besides its name.
    QVERIFY(!window.searchBox->accessibleDescription().isEmpty());
}

// The windows a person reaches from the menus, each made as the main window makes it, over one book.
struct Windows {
    // The members are shared by every window that make builds. A test declares its window after
    // its Windows object, so the window is destroyed first, while the book, fakes and folder still
    // exist.
    AppState state;
    TestBook book;
    FakePrompt prompt;
    FakeFileDialogs dialogs;
    FakeSaveDialogs saveDialogs;
    QTemporaryDir folder;

    // Fourteen names; "printing BookDialog" builds the same dialog as "BookDialog" with the
    // printing flag set.
    static QStringList all()
    {
        return {u"Form2"_qs,      u"Form3"_qs,           u"Form4"_qs,           u"Form1"_qs,
                u"Form5"_qs,      u"BookDialog"_qs,      u"printing BookDialog"_qs, u"DirectoryWindow"_qs,
                u"RosterImportDialog"_qs, u"ContactExportDialog"_qs, u"InviteDialog"_qs,
                u"PageFillWindow"_qs, u"GatheringDialog"_qs, u"WebBookDialog"_qs};
    }

    // Returns nullptr for an unknown name or when any setup step fails, so the caller's QVERIFY(w)
    // fails instead of testing a half-built window.
    std::unique_ptr<QWidget> make(const QString& window)
    {
        if (window == u"Form2" || window == u"Form3" || window == u"Form4") {
            // The last character picks the view: "Form3" gives 3.
            auto view = makeView(window.right(1).toInt(), state);
            book.openAdodc(*view->adodc(), view->tableName());
            return view;
        }
        if (window == u"Form1")
            return std::make_unique<Form1>(folder.path(), prompt, dialogs);
        if (window == u"Form5")
            return std::make_unique<Form5>();
        // endsWith matches both book-dialog names, and startsWith(u"printing") sets the flag only
        // for the printing one.
        if (window.endsWith(u"BookDialog"))
            return std::make_unique<BookDialog>(BookOptions{}, window.startsWith(u"printing"), dialogs);
        if (window == u"DirectoryWindow") {
            auto directory = std::make_unique<DirectoryWindow>(book.session());
            if (!directory->reload({}))
                return nullptr;
            return directory;
        }
        if (window == u"RosterImportDialog") {
            // With a file read: the column boxes of the preview are there too.
            const QString csv = folder.filePath(u"roster.csv"_qs);
            QFile file(csv);
            if (!file.open(QIODevice::WriteOnly))
                return nullptr;
            file.write("姓名,手机\n陈同学,13900000000\n");
            file.close();
            auto roster = std::make_unique<RosterImportDialog>(book.session(), PersonKind::Classmate, prompt,
                                                               dialogs, saveDialogs);
            if (!roster->loadFile(csv))
                return nullptr;
            return roster;
        }
        if (window == u"ContactExportDialog")
            return std::make_unique<ContactExportDialog>(book.session(), prompt, saveDialogs);
        if (window == u"WebBookDialog") {
            auto web = std::make_unique<WebBookDialog>(web::WebOptions{});
            // The password boxes take input only once protection is chosen.
            web->protect->setChecked(true);
            return web;
        }
        if (window == u"InviteDialog") {
            // A classmate is inserted first so that loadClassmates has a row to list.
            book.insert(u"class"_qs, {{u"姓名"_qs, u"陈同学"_qs}});
            auto invite = std::make_unique<InviteDialog>(book.session(), prompt, saveDialogs);
            if (!invite->loadClassmates())
                return nullptr;
            return invite;
        }
        if (window == u"PageFillWindow") {
            pages::PageContent content;
            content.name = u"陈同学"_qs;
            // The page file lies in the temporary folder, and the window gets a fixed code, the
            // content with a name set, and a scratch directory of its own.
            return std::make_unique<PageFillWindow>(folder.filePath(u"陈同学.mbpage"_qs), u"23456789"_qs, content,
                                                    std::make_unique<QTemporaryDir>(), prompt, dialogs);
        }
        if (window == u"GatheringDialog") {
            // A page filled in and brought back: its changes are listed too.
            const qint64 row = book.insert(u"class"_qs, {{u"姓名"_qs, u"陈同学"_qs}});
            Result<QList<pages::Invitation>> made =
                pages::invite(book.session(), {{row, {}}}, folder.path(), {pages::kMinIterations});
            auto scratch = std::make_unique<QTemporaryDir>();
            // On an early return, the scratch directory made just above is destroyed with its
            // unique_ptr.
            if (!made)
                return nullptr;
            Result<pages::PageContent> page = pages::openPage(made->first().file, made->first().code, scratch->path());
            if (!page)
                return nullptr;
            page->values.insert(u"QQ"_qs, u"10001"_qs);
            if (!pages::savePage(made->first().file, made->first().code, page.value()))
                return nullptr;
            Result<pages::GatheringPlan> plan = pages::planGathering(book.session(), folder.path(), scratch->path());
            if (!plan)
                return nullptr;
            auto gathering = std::make_unique<GatheringDialog>(book.session(), prompt, std::move(plan.value()),
                                                               std::move(scratch));
            // Selecting the first page fills in its change list before the window is checked.
            gathering->selectPage(0);
            return gathering;
        }
        return nullptr;
    }
};

void TestAccessibleNames::everyInputOfEveryWindowIsNamed_data()
{
    QTest::addColumn<QString>("window");
    for (const QString& w : Windows::all())
        QTest::newRow(qPrintable(w)) << w;
}

void TestAccessibleNames::everyInputOfEveryWindowIsNamed()
{
    QFETCH(QString, window);
    Windows windows;
    std::unique_ptr<QWidget> w = windows.make(window);
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Counts visible child widgets with a role that needs a name; this count uses QWidget
    // children, while unnamedControls walks the accessible tree.
    int inputs = 0;
    for (QWidget* child : w->findChildren<QWidget*>()) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(child);
        if (iface && child->isVisible() && needsName(iface->role()))
            ++inputs;
    }
    // Each window has controls to check: an empty walk would prove nothing.
    QVERIFY2(inputs > 0, qPrintable(window));
    const QStringList unnamed = unnamedControls(w.get());
    QVERIFY2(unnamed.isEmpty(), qPrintable(u"without a name: "_qs + unnamed.join(u", "_qs)));
    // The mapping combo boxes are found by an objectName beginning with "mapping"; the two CSV
    // columns give two boxes, and each box's description is its column header followed by a fixed
    // word.
    if (window == u"RosterImportDialog") {
        const QList<QComboBox*> mappings = w->findChildren<QComboBox*>(QRegularExpression(u"^mapping"_qs));
        QCOMPARE(mappings.size(), 2);
        QCOMPARE(mappings[0]->accessibleDescription(), u"姓名 存入"_qs);
        QCOMPARE(mappings[1]->accessibleDescription(), u"手机 存入"_qs);
    }
}

// Uses the same rows as the naming test, so both tests cover the same windows.
void TestAccessibleNames::everyInputTakesTheKeyboard_data()
{
    everyInputOfEveryWindowIsNamed_data();
}

void TestAccessibleNames::everyInputTakesTheKeyboard()
{
    QFETCH(QString, window);
    Windows windows;
    std::unique_ptr<QWidget> w = windows.make(window);
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Where the record views show a record they are read only: their fields are enabled by the edit commands.
    if (auto* view = qobject_cast<RecordView*>(w.get()))
        view->setEditableControlsEnabled(true);
    // Every control reached by Tab, from the window's first one round to it again.
    QSet<QWidget*> reached;
    // Follows the focus chain from the widget after the window until it comes back to the window,
    // keeping widgets that accept Tab; the limit of 1000 ends the walk if the chain never returns.
    QWidget* first = w->nextInFocusChain();
    for (QWidget* at = first; at && at != w.get(); at = at->nextInFocusChain()) {
        if (at->focusPolicy() & Qt::TabFocus)
            reached.insert(at);
        if (reached.size() > 1000)
            break;
    }
    QStringList unreachable;
    for (QWidget* child : w->findChildren<QWidget*>()) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(child);
        // Hidden, disabled and non-input controls are skipped, and so are Graphic ones, which need
        // a name but not the keyboard.
        if (!iface || !child->isVisible() || !child->isEnabled() || !needsName(iface->role()) ||
            iface->role() == QAccessible::Graphic)
            continue;
        // A control that hands its focus to another (the editable combo box's line edit) counts through it.
        QWidget* taker = child->focusProxy() ? child->focusProxy() : child;
        // Tab stops at one radio button of a group; the arrow keys move between them.
        const bool groupReached = qobject_cast<QRadioButton*>(child) &&
                                  std::any_of(reached.begin(), reached.end(), [child](QWidget* r) {
                                      return qobject_cast<QRadioButton*>(r) && r->parentWidget() == child->parentWidget();
                                  });
        // A control counts as reached through itself, its focus proxy, a reached parent, or a
        // reached radio button with the same parent.
        if (!reached.contains(taker) && !reached.contains(child->parentWidget()) && !groupReached)
            unreachable << QStringLiteral("%1 %2").arg(QString::fromLatin1(child->metaObject()->className()),
                                                       child->objectName());
    }
    QVERIFY2(unreachable.isEmpty(), qPrintable(u"not reached with Tab: "_qs + unreachable.join(u", "_qs)));

    // A dialog is answered with Enter (its default button) and left with Escape.
    if (auto* dialog = qobject_cast<QDialog*>(w.get())) {
        // A dialog needs some push button marked default so that Enter answers it.
        const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        QVERIFY2(std::any_of(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isDefault(); }),
                 qPrintable(window + u" has no default button"_qs));
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        // Escape goes to the focused widget, or to the dialog if nothing has focus; the dialog
        // must then be hidden and report Rejected.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    }
}

// Only these two views are checked, and each is looked up for a frame named Picture1.
void TestAccessibleNames::focusIsVisibleOnThePhotoFrames_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("Form4") << u"Form4"_qs;
    QTest::newRow("Form5") << u"Form5"_qs;
}

void TestAccessibleNames::focusIsVisibleOnThePhotoFrames()
{
    QFETCH(QString, window);
    Windows windows;
    std::unique_ptr<QWidget> w = windows.make(window);
    QVERIFY(w);
    auto* frame = w->findChild<QFrame*>(u"Picture1"_qs);
    QVERIFY(frame);
    QVERIFY(frame->focusPolicy() & Qt::TabFocus);
    // As it looks without the focus (it may take the focus as soon as its window is shown).
    const int style = frame->frameStyle();
    const QRect inside = frame->contentsRect();
    const QColor border = frame->palette().color(QPalette::WindowText);
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    frame->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(frame->hasFocus());
    // Marked: a plain line in the highlight colour, the inside where it was.
    QCOMPARE(frame->frameStyle(), int(QFrame::Box | QFrame::Plain));
    QCOMPARE(frame->palette().color(QPalette::WindowText), frame->palette().color(QPalette::Active, QPalette::Highlight));
    QVERIFY(frame->palette().color(QPalette::WindowText) != border);
    QCOMPARE(frame->contentsRect(), inside);
    // Leaving gives the frame back as it was.
    w->findChild<QPushButton*>(u"Command1"_qs)->setEnabled(true);
    w->findChild<QPushButton*>(u"Command1"_qs)->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(!frame->hasFocus());
    QCOMPARE(frame->frameStyle(), style);
    QCOMPARE(frame->palette().color(QPalette::WindowText), border);
    QCOMPARE(frame->contentsRect(), inside);
}

// QTEST_MAIN supplies main(); the moc include is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_MAIN(TestAccessibleNames)
#include "tst_accessiblenames.moc"
