#include "gui/shell/frmIntro.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using mb::frmIntro;

namespace {

using namespace std::chrono_literals;

bool isPlain(const QImage& image, QColor colour)
{
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != colour.rgb())
                return false;
    return true;
}

// The part of the source picture that the window shows.
bool showsPicture(const QImage& surface, const QImage& source)
{
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            if (surface.pixel(x, y) != source.pixel(x, y))
                return false;
    return true;
}

// True when none of the window's timers runs: nothing can start or draw until it is shown again.
bool allTimersStopped(const QWidget& w)
{
    for (const QTimer* t : w.findChildren<QTimer*>()) {
        if (t->isActive())
            return false;
    }
    return true;
}

} // namespace

class TestFrmIntro : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void design();
    void nothingVisibleBeforeFirstTick();
    void revealsPictureThenCloses_data();
    void revealsPictureThenCloses();
    void eventsRunWhileRevealing();
    void eachShowingRunsOnce();
    void hidingStopsTheEffect();
};

void TestFrmIntro::initTestCase()
{
    qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toLocal8Bit());
}

void TestFrmIntro::design()
{
    frmIntro w;
    QCOMPARE(w.objectName(), QStringLiteral("frmIntro"));
    QVERIFY(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(w.size(), QSize(401, 287)); // 6015 x 4305 twips
    QCOMPARE(w.palette().color(QPalette::Window), frmIntro::desktopColour());

    auto* picture = w.findChild<QLabel*>(QStringLiteral("Picture1"));
    QCOMPARE(picture, w.Picture1);
    QVERIFY(picture->isHidden());
    QCOMPARE(picture->geometry(), QRect(0, 0, 401, 305)); // 6015 x 4575 twips
    QCOMPARE(picture->pixmap().size(), QSize(400, 300)); // the picture of the resource
    const QImage source = w.sourcePicture();
    QCOMPARE(source.size(), QSize(401, 305));
    QVERIFY(!isPlain(source.copy(0, 0, 400, 300), frmIntro::desktopColour()));
    QCOMPARE(source.pixel(400, 10), frmIntro::desktopColour().rgb()); // the box's background beyond the picture

    auto* timer = w.findChild<QTimer*>(QStringLiteral("Timer1"));
    QCOMPARE(timer, w.Timer1);
    QCOMPARE(timer->interval(), 1000);
    QVERIFY(!timer->isActive()); // starts when the window is shown
}

void TestFrmIntro::nothingVisibleBeforeFirstTick()
{
    frmIntro w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.Timer1->isActive());
    QVERIFY(!w.isRevealing());
    QVERIFY(isPlain(w.grab().toImage(), frmIntro::desktopColour()));
    QVERIFY(isPlain(w.surface(), frmIntro::desktopColour()));
}

void TestFrmIntro::revealsPictureThenCloses_data()
{
    QTest::addColumn<bool>("inSubWindow");
    QTest::newRow("standalone") << false;
    QTest::newRow("MDI sub-window") << true;
}

void TestFrmIntro::revealsPictureThenCloses()
{
    QFETCH(bool, inSubWindow);
    QMdiArea area;
    area.resize(800, 600);
    QPointer<frmIntro> w = new frmIntro;
    QPointer<QMdiSubWindow> frame;
    if (inSubWindow) {
        frame = area.addSubWindow(w, Qt::FramelessWindowHint);
        area.show();
    } else {
        w->setAttribute(Qt::WA_DeleteOnClose);
    }
    w->setPacing(20ms, 150ms);
    QSignalSpy started(w.data(), &frmIntro::revealStarted);
    QSignalSpy finished(w.data(), &frmIntro::revealFinished);
    QImage last;
    bool idleAtTheEnd = false;
    QImage source = w->sourcePicture();
    connect(w.data(), &frmIntro::revealFinished, this, [&] {
        last = w->surface().copy();
        idleAtTheEnd = allTimersStopped(*w) && !w->isRevealing();
    });

    w->show();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(started.size(), 1);
    // The finished picture is exact where the window shows it, and the window is gone at once.
    QCOMPARE(last.size(), QSize(401, 287));
    QVERIFY(showsPicture(last, source));
    // Nothing was left running to start the effect again before the window went.
    QVERIFY(idleAtTheEnd);
    QCOMPARE(started.size(), 1);
    QTRY_VERIFY(w.isNull());
    if (inSubWindow)
        QTRY_VERIFY(frame.isNull());
}

// The effect hands control back between columns: other timers and events keep running while it draws, and see
// the picture grow column by column.
void TestFrmIntro::eventsRunWhileRevealing()
{
    frmIntro w;
    w.setPacing(0ms, 200ms);
    QSignalSpy finished(&w, &frmIntro::revealFinished);
    QSet<int> seen;
    QTimer other;
    connect(&other, &QTimer::timeout, this, [&] {
        if (w.isRevealing())
            seen.insert(w.revealedColumns());
    });
    other.start(0);
    w.show();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    const int columns = w.sourcePicture().width() + 1;
    QVERIFY2(seen.size() > columns / 2, qPrintable(QStringLiteral("%1 of %2").arg(seen.size()).arg(columns)));
    QVERIFY(!w.isVisible());
}

// Showing again after the window closed starts from the plain background and runs the effect once more.
void TestFrmIntro::eachShowingRunsOnce()
{
    frmIntro w;
    w.setPacing(10ms, 50ms);
    QSignalSpy started(&w, &frmIntro::revealStarted);
    QSignalSpy finished(&w, &frmIntro::revealFinished);
    w.show();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QVERIFY(!w.isVisible());
    QVERIFY(!isPlain(w.surface(), frmIntro::desktopColour()));

    w.setPacing(200ms, 50ms);
    w.show();
    QVERIFY(isPlain(w.surface(), frmIntro::desktopColour()));
    QCOMPARE(started.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
    QCOMPARE(started.size(), 2);
}

void TestFrmIntro::hidingStopsTheEffect()
{
    frmIntro w;
    w.setPacing(0ms, 5000ms);
    QSignalSpy started(&w, &frmIntro::revealStarted);
    QSignalSpy finished(&w, &frmIntro::revealFinished);
    w.show();
    QTRY_COMPARE(started.size(), 1);
    QVERIFY(w.isRevealing());
    w.hide();
    QVERIFY(!w.isRevealing());
    QCOMPARE(w.revealedColumns(), 0);
    QVERIFY(allTimersStopped(w)); // no step of the effect is left to come
    QCOMPARE(finished.size(), 0);

    w.setPacing(0ms, 50ms);
    w.show();
    QVERIFY(isPlain(w.surface(), frmIntro::desktopColour()));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(started.size(), 2);
}

QTEST_MAIN(TestFrmIntro)
#include "tst_frmintro.moc"
