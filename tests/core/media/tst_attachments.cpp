/*
 * Tests `placeInFolder` from `Attachments.h` against temporary folders: copying a chosen file in,
 * reusing identical content, asking before replacing, failing without side effects, and cancelling
 * mid-copy. `ScriptedProgress` records each `begin`/`advance`/`end` pass and can refuse one chosen
 * `advance`, which is how cancellation is driven. Results are checked through the outcome, the
 * status, how many times the replace callback ran, the folder's listing and bytes, and the
 * target's modification time. The remaining slots check the name helpers `bareFileName`,
 * `mediaFilePath`, `isBareFileName` and the dialog filter strings.
 */
#include "TestFiles.h"

#include "core/media/Attachments.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace mb;

namespace {

// Bytes that differ from chunk to chunk, so a misplaced chunk shows.
QByteArray pattern(qint64 size, char seed)
{
    QByteArray out(size, Qt::Uninitialized);
    // Byte i is (i·31 + i/4096 + seed) mod 256. For seed 1, bytes 0 and 1 are 1 and 32. Without
    // the i/4096 term the pattern would repeat every 256 bytes, so a block copied to another
    // multiple of 256 would not show.
    for (qint64 i = 0; i < size; ++i)
        out[i] = char((i * 31 + i / 4096 + seed) & 0xff);
    return out;
}

QStringList everythingIn(const QString& folder)
{
    // Includes hidden and system entries, so a leftover temporary or partial file in the folder
    // fails the listing checks.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Cancels at the given call of advance (counted from 1) and records the rest.
class ScriptedProgress : public CopyProgress {
public:
    // The default `cancelAt` of 0 never cancels, because `advances` is at least 1 by the time it
    // is compared.
    explicit ScriptedProgress(int cancelAt = 0) : m_cancelAt(cancelAt) {}
    void begin(qint64 total) override { totals << total; }
    bool advance(qint64 done) override
    {
        // Flags an `advance` that comes before any `begin`, reports no progress, or passes the
        // total of the latest `begin`.
        if (totals.isEmpty() || done <= 0 || done > totals.last())
            outOfRange = true;
        ++advances;
        // Returning false on exactly the `cancelAt`-th call, counted across all passes, is what
        // cancels the copy.
        return advances != m_cancelAt;
    }
    void end() override { ++ends; }

    QList<qint64> totals;
    int advances = 0;
    int ends = 0;
    bool outOfRange = false; // an advance outside the pass begun last

private:
    int m_cancelAt;
};

} // namespace

// Needed so `QFETCH` and `addColumn` can carry `PlaceOutcome` values in the data rows.
Q_DECLARE_METATYPE(mb::PlaceOutcome)

class TestAttachments : public QObject {
    Q_OBJECT
private slots:
    void bareFileName_data();
    void bareFileName();
    void mediaFilePath_data();
    void mediaFilePath();
    void dialogFiltersInQtForm();
    void placeAgainstWhatTheFolderHolds_data();
    void placeAgainstWhatTheFolderHolds();
    void failedPlacementIsReportedAndLeavesTheFolder_data();
    void failedPlacementIsReportedAndLeavesTheFolder();
    void cancelledCopyLeavesNoFile_data();
    void cancelledCopyLeavesNoFile();
};

void TestAttachments::bareFileName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("backslashes") << u"C:\\voice\\hello.wav"_qs << u"hello.wav"_qs;
    QTest::newRow("drive root") << u"E:\\clip.avi"_qs << u"clip.avi"_qs;
    QTest::newRow("slashes") << u"/home/u/a.mp3"_qs << u"a.mp3"_qs;
    QTest::newRow("mixed, slash last") << u"D:\\rec/greeting.wav"_qs << u"greeting.wav"_qs;
    QTest::newRow("mixed, backslash last") << u"/mnt/d/rec\\greeting.wav"_qs << u"greeting.wav"_qs;
    QTest::newRow("no separator") << u"song.mid"_qs << u"song.mid"_qs;
    // A path ending in a separator has no file name, so the expected result is empty.
    QTest::newRow("trailing separator") << u"C:\\voice\\"_qs << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestAttachments::bareFileName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(mb::bareFileName(path), name);
}

void TestAttachments::mediaFilePath_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("path"); // empty: refused
    QTest::newRow("plain") << u"hello.wav"_qs << u"/app/music/hello.wav"_qs;
    QTest::newRow("spaces around") << u" hello.wav "_qs << u"/app/music/hello.wav"_qs;
    QTest::newRow("inner space kept") << u"\tmy song.mp3  "_qs << u"/app/music/my song.mp3"_qs;
    QTest::newRow("dots inside a name") << u"a..b.wav"_qs << u"/app/music/a..b.wav"_qs;
    // An empty expected path means `mediaFilePath` must return no value. Every row with a
    // separator, or made only of dots, is refused.
    QTest::newRow("parent") << u"../x"_qs << QString();
    QTest::newRow("slash") << u"a/b"_qs << QString();
    QTest::newRow("backslash") << u"a\\b"_qs << QString();
    QTest::newRow("absolute") << u"/etc/passwd"_qs << QString();
    QTest::newRow("dot dot") << u".."_qs << QString();
    QTest::newRow("dot dot with spaces") << u" .. "_qs << QString();
    QTest::newRow("dot") << u"."_qs << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("spaces only") << u"   "_qs << QString();
}

void TestAttachments::mediaFilePath()
{
    QFETCH(QString, text);
    QFETCH(QString, path);
    const std::optional<QString> got = mb::mediaFilePath(u"/app/music"_qs, text);
    QCOMPARE(got.value_or(QString()), path);
    QCOMPARE(got.has_value(), !path.isEmpty());
    // `isBareFileName` on the trimmed text must agree with whether `mediaFilePath` accepted it.
    QCOMPARE(isBareFileName(text.trimmed()), !path.isEmpty());
}

void TestAttachments::dialogFiltersInQtForm()
{
    QCOMPARE(attachmentDialogFilter(MediaKind::Voice), u"wav (*.wav);;mp3 (*.mp3);;mid (*.mid);;所有文件 (*.*)"_qs);
    QCOMPARE(attachmentDialogFilter(MediaKind::Video), u"avi (*.avi);;asf (*.asf);;所有文件 (*.*)"_qs);
}

void TestAttachments::placeAgainstWhatTheFolderHolds_data()
{
    QTest::addColumn<QString>("existing"); // what the folder holds under the name
    QTest::addColumn<bool>("replace");     // the answer to the replace question
    QTest::addColumn<PlaceOutcome>("outcome");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("newContent"); // the folder's file holds the chosen content afterwards
    QTest::addColumn<bool>("usable");
    QTest::newRow("nothing") << u"none"_qs << false << PlaceOutcome::Copied << 0 << true << true;
    QTest::newRow("same content") << u"same"_qs << false << PlaceOutcome::Reused << 0 << true << true;
    QTest::newRow("different, kept") << u"different"_qs << false << PlaceOutcome::Declined << 1 << false << false;
    QTest::newRow("different, replaced") << u"different"_qs << true << PlaceOutcome::Copied << 1 << true << true;
    QTest::newRow("same size, other bytes") << u"sameSize"_qs << false << PlaceOutcome::Declined << 1 << false
                                            << false;
    QTest::newRow("chosen from the folder") << u"itself"_qs << false << PlaceOutcome::AlreadyInFolder << 0 << true
                                            << true;
}

void TestAttachments::placeAgainstWhatTheFolderHolds()
{
    QFETCH(QString, existing);
    QFETCH(bool, replace);
    QFETCH(PlaceOutcome, outcome);
    QFETCH(int, questions);
    QFETCH(bool, newContent);
    QFETCH(bool, usable);

    QTemporaryDir disk;
    QTemporaryDir folder;
    // Spans several chunks so a comparison or copy that stops early shows.
    const QByteArray chosen = pattern(2 * kCopyChunkBytes + 1000, 1);
    QByteArray old;
    if (existing == u"same")
        old = chosen;
    else if (existing == u"different")
        old = "an older greeting";
    else if (existing == u"sameSize") {
        old = chosen;
        // Flipping only the last byte keeps the size equal. A comparison that trusts the size, or
        // stops before the final chunk, would wrongly treat the file as reused.
        old[old.size() - 1] = char(old.back() ^ 0x55);
    } else if (existing == u"itself")
        old = chosen;

    const QString target = folder.filePath(u"hello.wav"_qs);
    QString source = disk.filePath(u"hello.wav"_qs);
    // The source is the folder's own file, which must be recognised without copying the file onto
    // itself or asking.
    if (existing == u"itself")
        source = target;
    else
        QVERIFY(writeBytes(source, chosen));
    // The existing target's time is set 400 days back. If it is still equal after placement, the
    // file was not rewritten, even when its content stayed the same.
    const QDateTime longAgo = QDateTime::currentDateTimeUtc().addDays(-400);
    if (!old.isNull()) {
        QVERIFY(writeBytes(target, old));
        QFile t(target);
        QVERIFY(t.open(QIODevice::ReadWrite));
        QVERIFY(t.setFileTime(longAgo, QFileDevice::FileModificationTime));
    }

    int asked = 0;
    ScriptedProgress progress;
    // Counts calls to the replace question. It must run only when the folder already holds
    // different content under the name.
    const PlaceResult r = placeInFolder(source, folder.path(), u"hello.wav"_qs, &progress, [&] {
        ++asked;
        return replace;
    });
    QCOMPARE(r.outcome, outcome);
    QVERIFY2(r.status.isOk(), qPrintable(r.status.toString()));
    QCOMPARE(r.usable(), usable);
    QCOMPARE(asked, questions);
    QCOMPARE(readBytes(target), newContent ? chosen : old);
    // The folder must end up holding only the target name, with no temporary file left behind.
    QCOMPARE(everythingIn(folder.path()), QStringList{u"hello.wav"_qs});
    // Each `begin` must be matched by one `end`, including passes that compare rather than copy.
    QCOMPARE(progress.ends, progress.totals.size());
    QVERIFY(!progress.outOfRange);
    // A file that was not replaced was not rewritten either.
    if (outcome != PlaceOutcome::Copied && !old.isNull())
        QCOMPARE(QFileInfo(target).lastModified().toUTC(), longAgo);
    // A copy's last progress pass must cover the whole source size.
    if (outcome == PlaceOutcome::Copied)
        QCOMPARE(progress.totals.last(), chosen.size());
}

void TestAttachments::failedPlacementIsReportedAndLeavesTheFolder_data()
{
    QTest::addColumn<QString>("source"); // "good" for a readable file
    QTest::addColumn<QString>("folder"); // "good" for an existing folder
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mentions"); // a part of the message
    QTest::newRow("missing folder") << u"good"_qs << u"gone"_qs << u"a.wav"_qs << u"gone"_qs;
    QTest::newRow("folder is a file") << u"good"_qs << u"file"_qs << u"a.wav"_qs << u"file"_qs;
    QTest::newRow("missing source") << u"missing.wav"_qs << u"good"_qs << u"a.wav"_qs << u"missing.wav"_qs;
    QTest::newRow("source is a folder") << u"sub"_qs << u"good"_qs << u"a.wav"_qs << u"sub"_qs;
    // Root reads any file whatever its permissions; this one is a regular file whose first read fails.
    QTest::newRow("unreadable source") << u"/proc/self/mem"_qs << u"good"_qs << u"a.wav"_qs << u"mem"_qs;
    QTest::newRow("name with a path") << u"good"_qs << u"good"_qs << u"../a.wav"_qs << u"a.wav"_qs;
}

void TestAttachments::failedPlacementIsReportedAndLeavesTheFolder()
{
    QFETCH(QString, source);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, mentions);
    QTemporaryDir disk;
    QTemporaryDir media;
    const QString good = disk.filePath(u"good.wav"_qs);
    QVERIFY(writeBytes(good, pattern(5000, 2)));
    QVERIFY(QDir(disk.path()).mkdir(u"sub"_qs));
    QVERIFY(writeBytes(disk.filePath(u"file"_qs), "x"));
    // "good" picks the written file. A leading '/' keeps an absolute path such as
    // `/proc/self/mem`. Any other value names an entry inside `disk`, which may not exist.
    const QString src = source == u"good" ? good : source.startsWith(u'/') ? source : disk.filePath(source);
    // "gone" names a folder that is never created, and "file" names the plain file written above.
    const QString dst = folder == u"good" ? media.path() : disk.filePath(folder);

    int asked = 0;
    const PlaceResult r = placeInFolder(src, dst, name, nullptr, [&] {
        ++asked;
        return true;
    });
    QCOMPARE(r.outcome, PlaceOutcome::Failed);
    QVERIFY(!r.usable());
    QVERIFY(!r.status.isOk());
    QCOMPARE(r.status.code(), Status::Code::CannotCopy);
    QVERIFY2(r.status.toString().contains(mentions), qPrintable(r.status.toString()));
    // Failure is found before the replace question, so the callback must never run.
    QCOMPARE(asked, 0);
    QVERIFY(everythingIn(media.path()).isEmpty());
    // The disk folder keeps exactly its three prepared entries, sorted by name. No partial or
    // temporary file is left beside the source.
    QCOMPARE(everythingIn(disk.path()), (QStringList{u"file"_qs, u"good.wav"_qs, u"sub"_qs}));
}

void TestAttachments::cancelledCopyLeavesNoFile_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("new file, second chunk") << u"none"_qs << 2;
    QTest::newRow("new file, last chunk") << u"none"_qs << 5;
    QTest::newRow("replacing, third chunk") << u"different"_qs << 3;
    QTest::newRow("comparing, first chunk") << u"same"_qs << 1;
}

void TestAttachments::cancelledCopyLeavesNoFile()
{
    QFETCH(QString, existing);
    QFETCH(int, cancelAt);
    QTemporaryDir disk;
    QTemporaryDir folder;
    // Four full chunks plus 123 bytes, so the copy pass calls `advance` five times. Cancelling at
    // 5 stops on the final, partial chunk.
    const QByteArray chosen = pattern(4 * kCopyChunkBytes + 123, 3); // five chunks
    const QString source = disk.filePath(u"big.avi"_qs);
    QVERIFY(writeBytes(source, chosen));
    const QString target = folder.filePath(u"big.avi"_qs);
    // "same" forces a comparison pass, where cancelling at the first `advance` must also stop the
    // placement. "different" forces a replacing copy.
    const QByteArray old = existing == u"same" ? chosen : existing == u"different" ? QByteArray("old") : QByteArray();
    if (!old.isNull())
        QVERIFY(writeBytes(target, old));

    ScriptedProgress progress(cancelAt);
    const PlaceResult r = placeInFolder(source, folder.path(), u"big.avi"_qs, &progress, [] { return true; });
    QCOMPARE(r.outcome, PlaceOutcome::Cancelled);
    QVERIFY(!r.usable());
    // The count must stop at `cancelAt`: no `advance` follows the refused one.
    QCOMPARE(progress.advances, cancelAt);
    QCOMPARE(progress.ends, progress.totals.size());
    // Even a cancelled pass was begun with the full source size as its total.
    QCOMPARE(progress.totals.last(), chosen.size());
    QVERIFY(!progress.outOfRange);
    // A new file cancelled mid-copy leaves the folder empty. A replace that is cancelled leaves
    // the old bytes in place.
    if (old.isNull()) {
        QVERIFY2(everythingIn(folder.path()).isEmpty(), qPrintable(everythingIn(folder.path()).join(u", ")));
    } else {
        QCOMPARE(everythingIn(folder.path()), QStringList{u"big.avi"_qs});
        QCOMPARE(readBytes(target), old);
    }
    // The source is never altered, whatever the outcome.
    QCOMPARE(readBytes(source), chosen);
}

QTEST_GUILESS_MAIN(TestAttachments)
#include "tst_attachments.moc"
