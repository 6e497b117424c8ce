#include "core/pages/PageFolderWatcher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

using mb::PageFolderWatcher;

namespace {

constexpr qint64 kMaxPage = 64 * 1024;
constexpr int kSettleMs = 200;
// Bound for a report that must come: generous, since a loaded machine delays timers.
constexpr int kReportBoundMs = 5000;
// How long the folder is watched for a report that must not come: a few settle delays.
constexpr int kQuietMs = 3 * kSettleMs;

bool put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray page(const char* who, qsizetype size = 300)
{
    QByteArray bytes = QByteArray("page of ") + who + '\n';
    while (bytes.size() < size)
        bytes.append(char('a' + bytes.size() % 26));
    bytes.truncate(size);
    return bytes;
}

QDateTime modifiedOf(const QString& path)
{
    return QFileInfo(path).lastModified();
}

bool setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace

class TestPageFolderWatcher : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void ignoredEntries_data();
    void ignoredEntries();
    void namesThatArePages();
    void changedPageReportedAgain_data();
    void changedPageReportedAgain();
    void pageArrivingByRenameReportedOnce();
    void burstGivesOneReport();
    void steadyChangeIsStillReported();
    void handledPagesNotReportedUntilChanged();
    void changeAfterReportStaysUnhandled();
    void folderRemovedAndMadeAgain();
    void folderAbsentAtStart_data();
    void folderAbsentAtStart();

private:
    // A watcher on `folder` with a short settle delay and a spy on its reports.
    void startWatching(const QString& folder);
    // The file names of the next report, or a note of what went wrong.
    QStringList nextReport();
    QString path(const QString& name) const { return m_folder + QLatin1Char('/') + name; }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    std::unique_ptr<PageFolderWatcher> m_watcher;
    std::unique_ptr<QSignalSpy> m_spy;
};

void TestPageFolderWatcher::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_folder = m_dir->filePath(QStringLiteral("收集"));
    QVERIFY(QDir().mkpath(m_folder));
}

void TestPageFolderWatcher::cleanup()
{
    m_spy.reset();
    m_watcher.reset();
    m_dir.reset();
}

void TestPageFolderWatcher::startWatching(const QString& folder)
{
    m_watcher = std::make_unique<PageFolderWatcher>(folder, kMaxPage);
    m_watcher->setSettleDelay(kSettleMs);
    m_spy = std::make_unique<QSignalSpy>(m_watcher.get(), &PageFolderWatcher::pagesChanged);
}

QStringList TestPageFolderWatcher::nextReport()
{
    if (m_spy->isEmpty() && !m_spy->wait(kReportBoundMs))
        return {QStringLiteral("<no report>")};
    const QList<QVariant> report = m_spy->takeFirst();
    const QStringList paths = report.at(1).toStringList();
    if (report.at(0).toInt() != paths.size())
        return {QStringLiteral("<count %1 for %2 paths>").arg(report.at(0).toInt()).arg(paths.size())};
    QStringList names;
    for (const QString& reported : paths) {
        const QFileInfo info(reported);
        if (!info.isAbsolute() || info.absolutePath() != QFileInfo(m_watcher->folder()).absoluteFilePath())
            return {QStringLiteral("<outside the folder: %1>").arg(reported)};
        names.append(info.fileName());
    }
    return names;
}

void TestPageFolderWatcher::ignoredEntries_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    const QString file = QStringLiteral("file");
    QTest::newRow("sync engine's temporary file") << QStringLiteral(".syncthing.张三.mbpage.tmp") << file;
    QTest::newRow("sync engine's temporary file, other style") << QStringLiteral("~syncthing~张三.mbpage.tmp") << file;
    QTest::newRow("hidden page") << QStringLiteral(".张三.mbpage") << file;
    QTest::newRow("editor's backup") << QStringLiteral("张三.mbpage~") << file;
    QTest::newRow("editor's lock") << QStringLiteral("~$张三.mbpage") << file;
    QTest::newRow("partial download") << QStringLiteral("张三.mbpage.part") << file;
    QTest::newRow("another kind of file") << QStringLiteral("张三.txt") << file;
    QTest::newRow("bare suffix") << QStringLiteral(".mbpage") << file;
    QTest::newRow("empty page") << QStringLiteral("张三.mbpage") << QStringLiteral("empty");
    QTest::newRow("page too large") << QStringLiteral("张三.mbpage") << QStringLiteral("large");
    QTest::newRow("sub-folder") << QStringLiteral("张三.mbpage") << QStringLiteral("folder");
    QTest::newRow("page inside a sub-folder") << QStringLiteral("班级/张三.mbpage") << file;
    QTest::newRow("symbolic link to a page") << QStringLiteral("张三.mbpage") << QStringLiteral("link");
}

// Present at the start or made while watching, the entry is never reported; a real page beside it is.
void TestPageFolderWatcher::ignoredEntries()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    const QString outside = m_dir->filePath(QStringLiteral("外面.mbpage"));
    QVERIFY(put(outside, page("outside")));
    const auto make = [&](int round) {
        const QString target = path(name);
        if (QFileInfo(target).isDir())
            QDir(target).removeRecursively();
        else
            QFile::remove(target);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (kind == u"file")
            return put(target, page("ignored") + QByteArray::number(round));
        if (kind == u"empty")
            return put(target, QByteArray());
        if (kind == u"large")
            return put(target, page("large", kMaxPage + round));
        if (kind == u"folder")
            return QDir().mkpath(target) && put(target + QStringLiteral("/inside.mbpage"), page("inside"));
        if (kind == u"link")
            return QFile::link(outside, target);
        return false;
    };

    QVERIFY(make(1));
    QVERIFY(put(path(QStringLiteral("李四.mbpage")), page("李四")));
    startWatching(m_folder);
    QCOMPARE(nextReport(), QStringList{QStringLiteral("李四.mbpage")});

    QVERIFY(make(2));
    QVERIFY(put(path(QStringLiteral("王五.mbpage")), page("王五")));
    QCOMPARE(nextReport(), QStringList{QStringLiteral("王五.mbpage")});
    QVERIFY(!m_spy->wait(kQuietMs));
    QCOMPARE(m_watcher->unhandledPages(),
             QStringList({path(QStringLiteral("李四.mbpage")), path(QStringLiteral("王五.mbpage"))}));
}

// Pages whatever the case of their suffix, and a sync engine's copy of a page two machines changed at once, which
// is a whole page too; the largest page there may be still counts. One report, in the order of the names.
void TestPageFolderWatcher::namesThatArePages()
{
    const QStringList names{QStringLiteral("ZHANG.MBPAGE"),
                            QStringLiteral("张三.sync-conflict-20261214-120000-ABC.mbpage"),
                            QStringLiteral("张三.mbpage"), QStringLiteral("李四.Mbpage")};
    for (const QString& name : names)
        QVERIFY(put(path(name), page("someone", name == u"张三.mbpage" ? kMaxPage : 300)));
    startWatching(m_folder);
    QStringList sorted = names;
    sorted.sort();
    QCOMPARE(nextReport(), sorted);
    QVERIFY(!m_spy->wait(kQuietMs));
}

void TestPageFolderWatcher::changedPageReportedAgain_data()
{
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<QByteArray>("changedTo");
    QTest::addColumn<bool>("keepTime");
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("other bytes, same size and time, written in place")
        << page("张三", 300) << page("张三改", 300) << true << true;
    QTest::newRow("other bytes, same size and time, replaced")
        << page("张三", 300) << page("张三改", 300) << true << false;
    QTest::newRow("longer, same first bytes and time") << page("张三", 5000) << page("张三", 6000) << true << false;
    QTest::newRow("same bytes, newer time") << page("张三", 300) << page("张三", 300) << false << true;
}

// Each part of a page's version is looked at: its size, its time and its first bytes; a change written into the
// file itself, which changes no entry of the folder, is seen too.
void TestPageFolderWatcher::changedPageReportedAgain()
{
    QFETCH(QByteArray, original);
    QFETCH(QByteArray, changedTo);
    QFETCH(bool, keepTime);
    QFETCH(bool, inPlace);
    const QString zhang = path(QStringLiteral("张三.mbpage"));
    QVERIFY(put(zhang, original));
    QVERIFY(setModified(zhang, QDateTime::currentDateTime().addSecs(-60)));
    const QDateTime before = modifiedOf(zhang);
    startWatching(m_folder);
    QCOMPARE(nextReport(), QStringList{QStringLiteral("张三.mbpage")});
    QVERIFY(!m_spy->wait(kQuietMs));

    if (inPlace) {
        QFile file(zhang);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(file.write(changedTo), changedTo.size());
        if (!keepTime)
            QVERIFY(file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime));
    } else {
        const QString temporary = path(QStringLiteral(".张三.mbpage.tmp"));
        QVERIFY(put(temporary, changedTo));
        QVERIFY(QFile::remove(zhang));
        QVERIFY(QFile::rename(temporary, zhang));
    }
    if (keepTime)
        QVERIFY(setModified(zhang, before));
    QCOMPARE(QFileInfo(zhang).lastModified() == before, keepTime);
    QCOMPARE(nextReport(), QStringList{QStringLiteral("张三.mbpage")});
    QVERIFY(!m_spy->wait(kQuietMs));
}

// The way a sync engine delivers a page: written whole under a temporary name, then renamed.
void TestPageFolderWatcher::pageArrivingByRenameReportedOnce()
{
    startWatching(m_folder);
    QVERIFY(!m_spy->wait(kQuietMs));
    const QString temporary = path(QStringLiteral(".syncthing.张三.mbpage.tmp"));
    QFile file(temporary);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray bytes = page("张三", 6000);
    for (qsizetype at = 0; at < bytes.size(); at += 1000) {
        QCOMPARE(file.write(bytes.mid(at, 1000)), qint64(qMin<qsizetype>(1000, bytes.size() - at)));
        QVERIFY(file.flush());
        QTest::qWait(20);
    }
    file.close();
    QVERIFY(QFile::rename(temporary, path(QStringLiteral("张三.mbpage"))));
    QCOMPARE(nextReport(), QStringList{QStringLiteral("张三.mbpage")});
    QVERIFY(!m_spy->wait(kQuietMs));
}

// Several pages and rewrites in quick succession make one report, of every page, once.
void TestPageFolderWatcher::burstGivesOneReport()
{
    startWatching(m_folder);
    // The delay the program uses: a burst of writes 10 ms apart stays one even on a loaded machine.
    m_watcher->setSettleDelay(PageFolderWatcher::kDefaultSettleMs);
    QVERIFY(!m_spy->wait(kQuietMs));
    const QStringList names{QStringLiteral("张三.mbpage"), QStringLiteral("李四.mbpage"),
                            QStringLiteral("王五.mbpage")};
    for (int round = 0; round < 3; ++round) {
        for (const QString& name : names) {
            QVERIFY(put(path(name), page("burst", 300 + round)));
            QTest::qWait(10);
        }
    }
    QStringList sorted = names;
    sorted.sort();
    QCOMPARE(nextReport(), sorted);
    QVERIFY(!m_spy->wait(3 * PageFolderWatcher::kDefaultSettleMs));
}

// A page delivered again and again without pause, each time whole by rename, is still reported within a few settle
// delays, not only once the deliveries stop.
void TestPageFolderWatcher::steadyChangeIsStillReported()
{
    startWatching(m_folder);
    QVERIFY(!m_spy->wait(kQuietMs));
    int round = 0;
    QTimer writer;
    connect(&writer, &QTimer::timeout, this, [&] {
        const QString temporary = path(QStringLiteral(".张三.mbpage.tmp"));
        if (put(temporary, page("张三", 300 + ++round)))
            (void)::rename(QFile::encodeName(temporary).constData(),
                           QFile::encodeName(path(QStringLiteral("张三.mbpage"))).constData());
    });
    writer.start(kSettleMs / 4);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(m_spy->wait(kReportBoundMs));
    const qint64 reportedAfter = clock.elapsed();
    writer.stop();
    QVERIFY2(reportedAfter < 15 * kSettleMs, qPrintable(QStringLiteral("reported after %1 ms").arg(reportedAfter)));
    QCOMPARE(nextReport(), QStringList{QStringLiteral("张三.mbpage")});
}

// A handled page is not reported when it merely vanishes and comes back the same, only when it changes; the pages
// not handled are reported again on their return, and are what is left to handle.
void TestPageFolderWatcher::handledPagesNotReportedUntilChanged()
{
    const QString zhang = path(QStringLiteral("张三.mbpage"));
    const QString li = path(QStringLiteral("李四.mbpage"));
    QVERIFY(put(zhang, page("张三")));
    QVERIFY(put(li, page("李四")));
    startWatching(m_folder);
    QCOMPARE(nextReport(), QStringList({QStringLiteral("张三.mbpage"), QStringLiteral("李四.mbpage")}));
    QCOMPARE(m_watcher->unhandledPages(), QStringList({zhang, li}));

    m_watcher->markHandled({zhang});
    QCOMPARE(m_watcher->unhandledPages(), QStringList{li});
    m_watcher->rescan();
    QCOMPARE(m_spy->size(), 0);

    // Away and back, the same bytes and times, as a sync engine that pulled them again would leave them.
    const QDateTime zhangTime = modifiedOf(zhang);
    const QDateTime liTime = modifiedOf(li);
    QVERIFY(QFile::remove(zhang));
    QVERIFY(QFile::remove(li));
    m_watcher->rescan();
    QCOMPARE(m_spy->size(), 0);
    QVERIFY(put(zhang, page("张三")) && setModified(zhang, zhangTime));
    QVERIFY(put(li, page("李四")) && setModified(li, liTime));
    QCOMPARE(nextReport(), QStringList{QStringLiteral("李四.mbpage")});
    QVERIFY(!m_spy->wait(kQuietMs));

    QVERIFY(put(zhang, page("张三改")));
    QCOMPARE(nextReport(), QStringList{QStringLiteral("张三.mbpage")});
    QCOMPARE(m_watcher->unhandledPages(), QStringList({zhang, li}));
    m_watcher->markHandled({zhang, li});
    QCOMPARE(m_watcher->unhandledPages(), QStringList{});
    QVERIFY(!m_spy->wait(kQuietMs));
}

// Marked handled after it changed again, a page is handled in the version that was reported: the newer one is
// still reported.
void TestPageFolderWatcher::changeAfterReportStaysUnhandled()
{
    const QString zhang = path(QStringLiteral("张三.mbpage"));
    QVERIFY(put(zhang, page("张三")));
    startWatching(m_folder);
    QCOMPARE(nextReport(), QStringList{QStringLiteral("张三.mbpage")});
    QVERIFY(put(zhang, page("张三改")));
    m_watcher->markHandled({zhang});
    QCOMPARE(m_watcher->unhandledPages(), QStringList{zhang});
    QCOMPARE(nextReport(), QStringList{QStringLiteral("张三.mbpage")});
    m_watcher->markHandled({zhang});
    QCOMPARE(m_watcher->unhandledPages(), QStringList{});
}

void TestPageFolderWatcher::folderRemovedAndMadeAgain()
{
    const QString zhang = path(QStringLiteral("张三.mbpage"));
    QVERIFY(put(zhang, page("张三")));
    startWatching(m_folder);
    QCOMPARE(nextReport(), QStringList{QStringLiteral("张三.mbpage")});

    QVERIFY(QDir(m_folder).removeRecursively());
    QVERIFY(!m_spy->wait(kQuietMs));
    QCOMPARE(m_watcher->unhandledPages(), QStringList{});

    QVERIFY(QDir().mkpath(m_folder));
    QVERIFY(put(path(QStringLiteral("李四.mbpage")), page("李四")));
    QCOMPARE(nextReport(), QStringList{QStringLiteral("李四.mbpage")});
    // The pages of the new folder are watched themselves: a change in place is seen.
    QFile file(path(QStringLiteral("李四.mbpage")));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.write("LI") == 2);
    file.close();
    QCOMPARE(nextReport(), QStringList{QStringLiteral("李四.mbpage")});

    // Removed and made again with nothing between two looks at it.
    QVERIFY(QDir(m_folder).removeRecursively());
    QVERIFY(QDir().mkpath(m_folder));
    m_watcher->rescan();
    QVERIFY(put(zhang, page("张三")));
    QCOMPARE(nextReport(), QStringList{QStringLiteral("张三.mbpage")});
    QVERIFY(!m_spy->wait(kQuietMs));
}

void TestPageFolderWatcher::folderAbsentAtStart_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("its parent is there") << QStringLiteral("收集/页");
    QTest::newRow("three folders missing") << QStringLiteral("收集/一/二/页");
}

void TestPageFolderWatcher::folderAbsentAtStart()
{
    QFETCH(QString, relative);
    const QString folder = m_dir->filePath(relative);
    QVERIFY(!QFileInfo::exists(folder));
    startWatching(folder);
    QVERIFY(!m_spy->wait(kQuietMs));
    QCOMPARE(m_watcher->unhandledPages(), QStringList{});

    // A file of the folder's name is no folder.
    QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
    QVERIFY(put(folder, page("not a folder")));
    QVERIFY(!m_spy->wait(kQuietMs));
    QVERIFY(QFile::remove(folder));

    QVERIFY(QDir().mkpath(folder));
    QVERIFY(put(folder + QStringLiteral("/张三.mbpage"), page("张三")));
    QCOMPARE(nextReport(), QStringList{QStringLiteral("张三.mbpage")});
    QVERIFY(put(folder + QStringLiteral("/张三.mbpage"), page("张三改")));
    QCOMPARE(nextReport(), QStringList{QStringLiteral("张三.mbpage")});
}

QTEST_GUILESS_MAIN(TestPageFolderWatcher)
#include "tst_pagefolderwatcher.moc"
