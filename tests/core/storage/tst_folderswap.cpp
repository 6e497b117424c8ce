/*
 * Tests swapIntoFolder and settleFolderSwap on throwaway folders. swapIntoFolder moves named
 * entries from a staging folder into a target, runs the caller's check with the new entries in
 * place and reports each step through a callback; the first test makes the check fail and expects
 * the old entries restored. settleFolderSwap reads a journal kept in the folder under
 * kSwapFolderPrefix and must refuse journals that lead outside the folder or cannot be read,
 * touching no file. With no journal, it removes a half-unpacked staging folder but keeps an aside
 * folder. put and contentsOf build folder trees and snapshot them for before-and-after
 * comparisons.
 */
#include "TestFiles.h"

#include "core/storage/FolderSwap.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace mb;

namespace {

// QVERIFY inside this void helper only returns from put, so a failed write marks the test failed
// while the caller goes on.
void put(const QString& folder, const QString& name, const QByteArray& bytes)
{
    // Makes the folder and any missing parents first, so callers can name nested folders directly.
    QDir().mkpath(folder);
    QVERIFY(writeBytes(QDir(folder).filePath(name), bytes));
}

// The folder's entries (hidden ones too) with the contents of its files, one level down.
QMap<QString, QByteArray> contentsOf(const QString& folder)
{
    QMap<QString, QByteArray> out;
    const QDir dir(folder);
    // Each directory gets a key ending in '/' with empty contents, then one key per file directly
    // inside it, so an empty folder still shows up; subfolders inside it are not listed, since
    // only files are asked for.
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QFileInfo info(dir.filePath(name));
        if (info.isDir()) {
            out.insert(name + u'/', {});
            for (const QString& inner : QDir(info.filePath()).entryList(QDir::Files | QDir::Hidden))
                out.insert(name + u'/' + inner, readBytes(info.filePath() + u'/' + inner));
        } else {
            out.insert(name, readBytes(info.filePath()));
        }
    }
    return out;
}

} // namespace

class TestFolderSwap : public QObject {
    Q_OBJECT
private slots:
    void failedCheckPutsTheOldEntriesBack();
    void journalsThatLeadElsewhereAreNotFollowed_data();
    void journalsThatLeadElsewhereAreNotFollowed();
    void leftoversWithoutJournal();
};

void TestFolderSwap::failedCheckPutsTheOldEntriesBack()
{
    QTemporaryDir dir;
    // The target holds a file and a folder that are both in the swap list, plus one entry that is
    // not.
    put(dir.path(), u"book"_qs, "old book");
    put(dir.path() + u"/media"_qs, u"a.wav"_qs, "old voice");
    put(dir.path(), u"keep"_qs, "not swapped");
    const QMap<QString, QByteArray> before = contentsOf(dir.path());
    // Staging lives inside the target under the swap prefix, so later snapshots of the target also
    // see it.
    const QString staging = dir.filePath(kSwapFolderPrefix + u"new"_qs);
    // Staging holds new versions of both swapped entries and an entry the target lacks.
    put(staging, u"book"_qs, "new book");
    put(staging + u"/media"_qs, u"b.wav"_qs, "new voice");
    put(staging, u"intro"_qs, "only in the new set");

    QStringList steps;
    bool oldBack = false;
    // The request carries the target, the staging folder, the names to swap, the check and the
    // step callback; the check fails exactly when the new book is in place, so the swap always
    // reaches the restore path.
    const Status swapped = swapIntoFolder({dir.path(), staging, {u"book"_qs, u"media"_qs, u"intro"_qs},
                                           [&] {
                                               // The check sees the new entries in place.
                                               return readBytes(dir.filePath(u"book"_qs)) == "new book"
                                                          ? Status::error(Status::Code::DatabaseDamaged)
                                                          : Status::ok();
                                           },
                                           [&](const QString& step) { steps << step; }},
                                          &oldBack);
    // The failed check's own code comes back, and oldBack reports that the old entries were put
    // back.
    QVERIFY(!swapped.isOk());
    QCOMPARE(swapped.code(), Status::Code::DatabaseDamaged);
    QVERIFY(oldBack);
    // The step log shows intro was moved in before the check, yet the journal was never marked
    // done.
    QVERIFY(steps.contains(u"moved in intro"_qs));
    QVERIFY(!steps.contains(u"journal done"_qs));
    // The old entries, and nothing of the new set, beside what the caller's staging folder holds again.
    QMap<QString, QByteArray> after = contentsOf(dir.path());
    // take and remove strip the staging folder's entries from the snapshot: the new files went
    // back into staging, and a media key is allowed but not required; what remains must equal the
    // first snapshot.
    QCOMPARE(after.take(kSwapFolderPrefix + u"new/intro"_qs), QByteArray("only in the new set"));
    QCOMPARE(after.take(kSwapFolderPrefix + u"new/book"_qs), QByteArray("new book"));
    QVERIFY(after.remove(kSwapFolderPrefix + u"new/"_qs) == 1);
    QVERIFY(after.remove(kSwapFolderPrefix + u"new/media"_qs) <= 1);
    QCOMPARE(after, before);
}

void TestFolderSwap::journalsThatLeadElsewhereAreNotFollowed_data()
{
    QTest::addColumn<QByteArray>("journal");
    // Shared journal header; each row then breaks one rule: a name holding a path, an aside folder
    // that leads out of the folder, a state the journal does not know, or a journal that stops
    // before its names.
    const QByteArray head = "memorybook-swap 1\n";
    QTest::newRow("a name with a path") << head + "staging .restore-a\naside .restore-old-b\nnames ../outside\nold \nstate moving\n";
    QTest::newRow("an aside folder elsewhere")
        << head + "staging .restore-a\naside ..\nnames outside\nold outside\nstate moving\n";
    QTest::newRow("an unknown state") << head + "staging .restore-a\naside .restore-old-b\nnames x\nold x\nstate later\n";
    QTest::newRow("cut short") << head + "staging .restore-a\naside .restore-old-b\n";
}

void TestFolderSwap::journalsThatLeadElsewhereAreNotFollowed()
{
    QFETCH(QByteArray, journal);
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"data"_qs);
    put(folder, u"book"_qs, "the book");
    // A file beside the data folder, which the first two journals point at, must come through
    // unchanged.
    put(dir.path(), u"outside"_qs, "someone else's");
    // The journal sits inside the data folder under the swap prefix, where settleFolderSwap looks
    // for it.
    put(folder, kSwapFolderPrefix + u"journal"_qs, journal);
    const QMap<QString, QByteArray> before = contentsOf(dir.path());
    const QMap<QString, QByteArray> beforeInside = contentsOf(folder);
    Result<bool> settled = settleFolderSwap(folder);
    // Each such journal is refused with UnknownJournal, and both snapshots, the parent's and the
    // data folder's with the journal itself, must stay equal.
    QVERIFY(!settled.isOk());
    QVERIFY2(settled.code() == Status::Code::UnknownJournal, qPrintable(settled.toString()));
    QCOMPARE(contentsOf(dir.path()), before);
    QCOMPARE(contentsOf(folder), beforeInside);
}

void TestFolderSwap::leftoversWithoutJournal()
{
    QTemporaryDir dir;
    put(dir.path(), u"book"_qs, "the book");
    // A restore killed while it unpacked; an aside folder an older version left, which only the user can judge.
    put(dir.filePath(kSwapFolderPrefix + u"x1"_qs), u"book"_qs, "half unpacked");
    put(dir.filePath(kSwapFolderPrefix + u"old-y"_qs), u"book"_qs, "older book");
    // With no journal, settling removes the staging leftover and returns true for having done
    // something, while the aside folder and the book stay; keys compare in QMap's sorted order.
    Result<bool> settled = settleFolderSwap(dir.path());
    QVERIFY(settled.isOk());
    QVERIFY(settled.value());
    QCOMPARE(contentsOf(dir.path()).keys(),
             (QStringList{kSwapFolderPrefix + u"old-y/"_qs, kSwapFolderPrefix + u"old-y/book"_qs, u"book"_qs}));
    // Nothing to settle the second time.
    QCOMPARE(settleFolderSwap(dir.path()).value(), false);
}

QTEST_GUILESS_MAIN(TestFolderSwap)
#include "tst_folderswap.moc"
