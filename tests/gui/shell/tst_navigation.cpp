/*
 * Drives the main window through MainWindowFixture to check record navigation: first, previous,
 * next and last move the active view's recordset, and going past either end is reported through
 * the prompt. Each test builds a fresh fixture, inserts rows, opens a view from the menu, fires
 * menu actions or toolbar buttons, then inspects the current name, the recorded messages and the
 * view's widgets. The data-driven case fires toolbar keys in order and expects the final current
 * row and the exact sequence of end messages. The other tests cover missing views, several open
 * views, photo fitting and moves made during an edit.
 */
#include "Jpeg.h"
#include "MainWindowFixture.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

using namespace mb;

namespace {
// Whole message lists are compared against these, so they must match the shown text exactly.
const QString kBottom = u"记录已经到达底部"_qs;
const QString kTop = u"记录已经到达顶部"_qs;

// Keeps only the texts of the recorded messages, in the order shown, so a whole sequence can be
// checked with one QCOMPARE.
QStringList texts(const FakePrompt& p)
{
    QStringList out;
    for (const FakePrompt::Shown& s : p.messages())
        out << s.text;
    return out;
}
} // namespace

class TestNavigation : public QObject {
    Q_OBJECT
private slots:
    void movesAndEndMessages_data();
    void movesAndEndMessages();
    void endMessageIsANotice();
    void nothingHappensWithoutAView();
    void movesTheViewActivatedLast();
    void photoIsFittedAfterEveryMove();
    void moveDuringAnEditSavesFirstOrStays();
};

// Only next on the last row and pre on the first row produce messages, and first and last never
// do. With one row, next, pre, next gives kBottom, kTop, kBottom and the row stays A. On the empty
// set, first and last stay silent while next and pre still report both ends.
void TestNavigation::movesAndEndMessages_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("currentAfter");
    QTest::addColumn<QStringList>("messages");
    const QStringList abc{u"A"_qs, u"B"_qs, u"C"_qs};
    QTest::newRow("next on the last row") << abc << QStringList{u"last"_qs, u"next"_qs} << u"C"_qs
                                          << QStringList{kBottom};
    QTest::newRow("previous on the first row") << abc << QStringList{u"pre"_qs} << u"A"_qs << QStringList{kTop};
    QTest::newRow("first and last never speak") << abc
                                                << QStringList{u"first"_qs, u"last"_qs, u"last"_qs, u"first"_qs}
                                                << u"A"_qs << QStringList{};
    QTest::newRow("through the middle") << abc << QStringList{u"next"_qs, u"next"_qs, u"pre"_qs} << u"B"_qs
                                        << QStringList{};
    QTest::newRow("one row") << QStringList{u"A"_qs}
                             << QStringList{u"next"_qs, u"pre"_qs, u"next"_qs} << u"A"_qs
                             << QStringList{kBottom, kTop, kBottom};
    QTest::newRow("empty set") << QStringList{} << QStringList{u"first"_qs, u"next"_qs, u"pre"_qs, u"last"_qs}
                               << u"<none>"_qs << QStringList{kBottom, kTop};
}

void TestNavigation::movesAndEndMessages()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, commands);
    QFETCH(QString, currentAfter);
    QFETCH(QStringList, messages);
    MainWindowFixture f;
    // Rows go in before the view opens, and the first row is current once it does, as the pre-on-A
    // case shows.
    for (const QString& n : rows)
        f.insert(u"teacher"_qs, {{u"姓名"_qs, n}});
    f.w().mnuteacher->trigger();
    for (const QString& c : commands)
        f.w().toolbarButton(c)->trigger();
    QCOMPARE(f.currentName(RecordKind::Teacher), currentAfter);
    QCOMPARE(texts(f.prompt), messages);
    // The view shows the current row.
    if (currentAfter != u"<none>"_qs)
        QCOMPARE(f.w().view(RecordKind::Teacher)->findChild<QLineEdit*>(u"Text1"_qs)->text(), currentAfter);
}

// A student view with no rows: next reports the bottom as one information notice titled 提示, not as
// a warning.
void TestNavigation::endMessageIsANotice()
{
    MainWindowFixture f;
    f.w().mnustudent->trigger();
    f.w().mnunext->trigger();
    QCOMPARE(f.prompt.messages().size(), 1);
    QCOMPARE(f.prompt.messages()[0].title, u"提示"_qs);
    QCOMPARE(f.prompt.messages()[0].icon, Prompt::Icon::Information);
}

// Before any view is opened, the four navigation actions must do nothing, not even report an end.
void TestNavigation::nothingHappensWithoutAView()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}});
    for (QAction* a : {f.w().mnufirst, f.w().mnupre, f.w().mnunext, f.w().mnulast})
        a->trigger();
    QVERIFY(f.prompt.shown.isEmpty());

    // The record kind still names a view that has been closed: still nothing.
    f.w().mnuteacher->trigger();
    f.w().mdiArea()->closeAllSubWindows();
    // Flushing pending deferred deletions lets windows deleted through deleteLater go away, so the
    // commands meet a kind whose view is gone rather than merely hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(f.w().state().recordKind, RecordKind::Teacher);
    for (QAction* a : {f.w().mnufirst, f.w().mnupre, f.w().mnunext, f.w().mnulast})
        a->trigger();
    QVERIFY(f.prompt.shown.isEmpty());
}

// Commands act on the view in the active sub-window. Next moves the student view, opened last,
// from S1 to S2 and leaves the teacher view at T1. Once the teacher window is made active, last
// moves only the teacher view, to T2.
void TestNavigation::movesTheViewActivatedLast()
{
    MainWindowFixture f;
    for (const QString& n : {u"T1"_qs, u"T2"_qs})
        f.insert(u"teacher"_qs, {{u"姓名"_qs, n}});
    for (const QString& n : {u"S1"_qs, u"S2"_qs})
        f.insert(u"class"_qs, {{u"姓名"_qs, n}});
    f.w().mnuteacher->trigger();
    f.w().mnustudent->trigger();
    f.w().mnunext->trigger();
    QCOMPARE(f.currentName(RecordKind::Classmate), u"S2"_qs);
    QCOMPARE(f.currentName(RecordKind::Teacher), u"T1"_qs);
    for (QMdiSubWindow* s : f.w().mdiArea()->subWindowList())
        if (s->widget() == f.w().view(RecordKind::Teacher))
            f.w().mdiArea()->setActiveSubWindow(s);
    f.w().mnulast->trigger();
    QCOMPARE(f.currentName(RecordKind::Teacher), u"T2"_qs);
    QCOMPARE(f.currentName(RecordKind::Classmate), u"S2"_qs);
}

void TestNavigation::photoIsFittedAfterEveryMove()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"no photo"_qs}});
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"wide"_qs}, {u"照片"_qs, makeJpeg(300, 200)}}); // 4500 x 3000 twips
    f.w().mnuteacher->trigger();
    RecordView* v = f.w().view(RecordKind::Teacher);
    // The first row has no photo, so the fitted box keeps width 3000 with height 0.
    QCOMPARE(v->photoMeasurements().width, 3000.0f);
    QCOMPARE(v->photoMeasurements().height, 0.0f);

    f.w().mnunext->trigger();
    QCOMPARE(v->photoMeasurements().width, 3000.0f);
    // The 4500 by 3000 photo fitted to width 3000 keeps its 3:2 ratio, which gives height 2000.
    QCOMPARE(v->photoMeasurements().height, 2000.0f);
    QCOMPARE(v->photoMeasurements().left, 247.5f);
    QCOMPARE(v->photoMeasurements().top, 627.5f);

    // A command that ends at a limit fits again too.
    f.w().mnufirst->trigger();
    // First is silent and pre on the first row adds the single top message, yet the photo-less row
    // is still fitted.
    f.w().mnupre->trigger();
    QCOMPARE(v->photoMeasurements().height, 0.0f);
    QCOMPARE(f.prompt.messages().size(), 1);
}

// In edit mode a move saves first: next writes A2 into the table and then moves to B, with no
// message. When the save fails, here with a twelve-character name, one message naming 姓名 appears,
// the position stays at 1, the typed text remains and the menus stay in the editing state.
void TestNavigation::moveDuringAnEditSavesFirstOrStays()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}});
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"B"_qs}});
    f.w().mnuteacher->trigger();
    f.w().mnurepair->trigger();
    auto* name = f.w().view(RecordKind::Teacher)->findChild<QLineEdit*>(u"Text1"_qs);
    name->setText(u"A2"_qs);
    f.w().mnunext->trigger();
    QCOMPARE(f.column(u"teacher"_qs, u"姓名"_qs), (QVariantList{u"A2"_qs, u"B"_qs}));
    QCOMPARE(f.currentName(RecordKind::Teacher), u"B"_qs);
    QVERIFY(f.prompt.shown.isEmpty());

    name->setText(u"一二三四五六七八九十十一"_qs);
    f.w().mnupre->trigger();
    QCOMPARE(f.prompt.messages().size(), 1);
    QVERIFY(f.prompt.messages()[0].text.contains(u"姓名"_qs));
    QCOMPARE(f.rs(RecordKind::Teacher)->position(), 1);
    QCOMPARE(name->text(), u"一二三四五六七八九十十一"_qs);
    QCOMPARE(f.menuState(), kEditing);
}

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
