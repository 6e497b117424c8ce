/*
 * Exercises the invitation page round trip against a throwaway TestBook. invite writes one sealed
 * .mbpage and a code per InviteRequest. openPage and savePage play the classmate, who has only the
 * file and the code. planGathering reads a folder into a GatheringPlan of PlannedPage states and
 * field changes, and applyGathering writes them under a PageChoice for each page. Refusals are
 * checked by their Status code and by bookState, a digest of the database and media folders taken
 * before and after, so a refused or failed step can be shown to leave the book byte for byte
 * unchanged. normaliseCode, makeCode, safeFileName and waitingPages are checked on their own.
 */
#include "TestBook.h"
#include "TestFiles.h"

#include "core/media/Attachments.h"
#include "core/pages/Gathering.h"
#include "core/pages/PageBook.h"
#include "core/pages/PageFile.h"
#include "core/people/PersonKeyStore.h"
#include "core/storage/Schema.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>

using namespace mb;
using namespace mb::pages;
using Code = Status::Code;

// Registers Side so it can be a QTest data column in conflictsGoToTheSideChosen_data and be read
// back with QFETCH.
Q_DECLARE_METATYPE(mb::pages::Side)

namespace {

// Few rounds: the tests write many pages; the rounds a real invitation uses are tested once.
constexpr quint32 kTestRounds = 1000;

// Used both as classmates' names in the book and as the stems of page file names such as
// 张三.mbpage.
const QString kZhang = QStringLiteral("张三");
const QString kLi = QStringLiteral("李四");

// Seeded, so a given seed yields the same bytes on every run and each caller's seed (1 to 7) gives
// distinct content. Whole 32-bit words are drawn and the array is then cut to exactly size bytes,
// as sizes like 70'000 or 3 * kChunkBytes + 1000 need.
QByteArray randomPayload(qsizetype size, quint32 seed)
{
    QByteArray bytes(size + 3, '\0');
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4 + 1);
    bytes.truncate(size);
    return bytes;
}

// A value that each column takes: a date for 生日, text within the column's size elsewhere.
QHash<QString, QString> filledValues(const QString& mark)
{
    QHash<QString, QString> values;
    // fillableColumns gives the columns a page may set. Each gets a value built from the mark, so
    // pages filled with 甲 and 乙 differ in every column and the book can be checked cell by cell.
    for (const QString& column : fillableColumns()) {
        const ColumnDef* def = schema::classmates().column(column);
        // A date column gets the ISO form. The voice and video columns stay empty, because their
        // content travels as PageMedia and the book names the copies. Any other column gets mark +
        // column name, cut to def->size or to 1000 characters when the size is zero or less: 甲 and
        // 手机 give 甲手机.
        if (def->type == ColumnType::Date)
            values.insert(column, QStringLiteral("1990-03-07"));
        else if (column == attachmentDef(MediaKind::Voice).column || column == attachmentDef(MediaKind::Video).column)
            values.insert(column, QString());
        else
            values.insert(column, (mark + column).left(def->size > 0 ? def->size : 1000));
    }
    // Overrides the value the loop gave 性别 with one character, the first of the mark.
    values.insert(QStringLiteral("性别"), mark.left(1));
    return values;
}

// The book's file and its media folders: equal before and after means gathering changed nothing.
QByteArray bookState(const TestBook& book)
{
    // SHA-256 over the database file's bytes and, for both media folders, each file's name and
    // content in QMap key order. Equal digests therefore mean no stored byte changed, and because
    // names are hashed too, a renamed attachment changes the digest.
    QCryptographicHash sha(QCryptographicHash::Sha256);
    sha.addData(readBytes(book.paths().database()));
    for (const QString& folder : {book.paths().musicFolder(), book.paths().videoFolder()}) {
        const QMap<QString, QByteArray> files = filesUnder(folder);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            sha.addData(it.key().toUtf8());
            sha.addData(it.value());
        }
    }
    return sha.result();
}

QVariant cell(const TestBook& book, qint64 rowId, const QString& column)
{
    // Reads through a Database of its own rather than the session's writer.
    Database db = book.open();
    // quoteIdentifier is needed for the Chinese column names; the rowid is bound, not spliced into
    // the text.
    Result<Statement> stmt =
        db.prepare(QStringLiteral("SELECT %1 FROM class WHERE rowid = ?").arg(quoteIdentifier(column)));
    // Failures come back as marker strings rather than aborting, so a QCOMPARE on the cell prints
    // what went wrong. A null column value still comes back as a null QVariant, which several
    // tests check with isNull.
    if (!stmt || !stmt->bind(1, rowId))
        return QStringLiteral("<no statement>");
    Result<bool> row = stmt->step();
    if (!row || !row.value())
        return QStringLiteral("<no row>");
    return stmt->column(0);
}

Invitation inviteOne(TestBook& book, const InviteRequest& request, const QString& folder)
{
    // Stops the run with qFatal because a helper returning a value cannot use QVERIFY. Exactly one
    // invitation is expected for the one request.
    Result<QList<Invitation>> made = invite(book.session(), {request}, folder, {kTestRounds});
    if (!made || made->size() != 1)
        qFatal("invite failed: %s", qPrintable(made.toString()));
    return made->first();
}

// Where each chunk of a page's body starts and how long it is (its length field, ciphertext and tag).
QList<std::pair<qsizetype, qsizetype>> chunksOf(const QByteArray& file)
{
    // Index 0 is the first chunk after the header. The spoilers below index chunks 1 and 2, which
    // exist because refusedPagesChangeNothing saves a photo of over three chunks.
    QList<std::pair<qsizetype, qsizetype>> chunks;
    qsizetype at = kHeaderBytes;
    // Each chunk is a 4-byte big-endian length, that many ciphertext bytes and a kTagBytes tag, so
    // a length of 100 puts the next chunk 104 + kTagBytes further on. The walk stops once fewer
    // than four bytes remain, and a cut chunk is still listed with the length it claims.
    while (at + 4 <= file.size()) {
        const qsizetype length = qFromBigEndian<quint32>(file.constData() + at);
        chunks << std::pair{at, 4 + length + kTagBytes};
        at += 4 + length + kTagBytes;
    }
    return chunks;
}

// A page's plaintext written by hand, sealed with the right key: for pages the program itself never writes.
using RawBody = std::function<void(PageWriter&)>;

} // namespace

// Each slot builds its own TestBook and temporary folders, so no state passes between tests; each
// _data slot feeds its slot one row at a time.
class TestPages : public QObject {
    Q_OBJECT
private slots:
    void codesAreNormalised_data();
    void codesAreNormalised();
    void codesComeFromTheAlphabet();
    void fileNamesAreSafe_data();
    void fileNamesAreSafe();
    void anExistingPageFileIsNotReplaced();
    void inviteFillGatherEveryField();
    void aPageOpensWithTheRealRoundsAndNotWithAnotherCode();
    void conflictsGoToTheSideChosen_data();
    void conflictsGoToTheSideChosen();
    void chosenFieldsOnly();
    void pagesWaitUntilGathered();
    void aPlanOlderThanTheBookIsRefused_data();
    void aPlanOlderThanTheBookIsRefused();
    void refusedPagesChangeNothing_data();
    void refusedPagesChangeNothing();
    void aFailureWhileApplyingChangesNothing_data();
    void aFailureWhileApplyingChangesNothing();
};

void TestPages::codesAreNormalised_data()
{
    // Each row pairs what a classmate might type with what normaliseCode should make of it. Case
    // is folded and dashes and blanks are dropped; a wrong length, a character outside the
    // alphabet or a full-width letter is refused.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code"); // empty: refused
    QTest::newRow("as given") << u"ABCD2345"_qs << u"ABCD2345"_qs;
    QTest::newRow("lower case") << u"abcd2345"_qs << u"ABCD2345"_qs;
    QTest::newRow("dashes and blanks") << u" abcd-23 45 "_qs << u"ABCD2345"_qs;
    QTest::newRow("too short") << u"ABCD234"_qs << QString();
    QTest::newRow("too long") << u"ABCD23456"_qs << QString();
    // Zero, one and the letters that look like them are absent from kCodeAlphabet, so a code
    // containing any of them is refused rather than mapped to another character.
    QTest::newRow("zero") << u"ABCD2340"_qs << QString();
    QTest::newRow("letter O") << u"ABCD234O"_qs << QString();
    QTest::newRow("one") << u"ABCD2341"_qs << QString();
    QTest::newRow("letter I") << u"ABCD234I"_qs << QString();
    QTest::newRow("letter L") << u"ABCD234L"_qs << QString();
    // Full-width letters are not folded to ASCII.
    QTest::newRow("full-width") << u"ＡＢＣＤ2345"_qs << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestPages::codesAreNormalised()
{
    QFETCH(QString, typed);
    QFETCH(QString, code);
    // value_or turns a refusal into an empty string, which is what the empty data value stands
    // for.
    const std::optional<QString> normal = normaliseCode(typed);
    QCOMPARE(normal.value_or(QString()), code);
}

void TestPages::codesComeFromTheAlphabet()
{
    QSet<QString> seen;
    // Each of the 300 draws must have the set length, use only alphabet characters and pass
    // through normaliseCode unchanged, so every generated code is one a classmate can type back.
    for (int i = 0; i < 300; ++i) {
        const QString code = makeCode();
        QCOMPARE(code.size(), kCodeLength);
        for (QChar c : code)
            QVERIFY2(QByteArrayView(kCodeAlphabet).contains(char(c.unicode())), qPrintable(code));
        QCOMPARE(normaliseCode(code).value_or(QString()), code);
        seen.insert(code);
    }
    // 31^8 codes: three hundred drawn from a real random source do not repeat.
    QCOMPARE(seen.size(), 300);
}

void TestPages::fileNamesAreSafe_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    // Separators, reserved and control characters each become one underscore, so x plus seven
    // reserved characters plus y gives x_______y. Leading dots and trailing dots and blanks are
    // dropped, and .. becomes a single underscore.
    QTest::newRow("plain") << kZhang << kZhang;
    QTest::newRow("separators") << u"a/b\\c"_qs << u"a_b_c"_qs;
    QTest::newRow("reserved") << u"x:*?\"<>|y"_qs << u"x_______y"_qs;
    QTest::newRow("parent") << u".."_qs << u"_"_qs;
    QTest::newRow("hidden") << u".张三"_qs << kZhang;
    QTest::newRow("trailing dot and blank") << u"张三. "_qs << kZhang;
    QTest::newRow("control") << u"a\nb"_qs << u"a_b"_qs;
}

void TestPages::fileNamesAreSafe()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(safeFileName(name), safe);
}

void TestPages::anExistingPageFileIsNotReplaced()
{
    TestBook book;
    QTemporaryDir out;
    // A file already holding the natural name is left as it was. Each invitation takes the next
    // free numbered name, 张三 (2).mbpage and then 张三 (3).mbpage, because the first request also
    // finds 张三.mbpage taken.
    const QString taken = writeFile(out.path(), kZhang + u".mbpage"_qs, "someone else's");
    // Row 0 in an InviteRequest asks for a page for someone not yet in the book, named by the
    // second member. Two such requests with the same name still get separate files and separate
    // codes.
    Result<QList<Invitation>> made =
        invite(book.session(), {InviteRequest{0, kZhang}, InviteRequest{0, kZhang}}, out.path(), {kTestRounds});
    QVERIFY2(made, qPrintable(made.toString()));
    QCOMPARE(readBytes(taken), QByteArray("someone else's"));
    QCOMPARE(QFileInfo(made->at(0).file).fileName(), kZhang + u" (2).mbpage"_qs);
    QCOMPARE(QFileInfo(made->at(1).file).fileName(), kZhang + u" (3).mbpage"_qs);
    QVERIFY(made->at(0).code != made->at(1).code);
}

void TestPages::inviteFillGatherEveryField()
{
    TestBook book;
    // Sets up person key storage before gathering, because the new classmate's search keys are
    // counted in mb_person_key further down.
    QVERIFY(ensurePersonKeyStorage(*book.session().writer()));
    // An existing photo, which openPage must hand to the classmate as it is and which gathering
    // later replaces.
    const QByteArray oldPhoto = randomPayload(70'000, 1);
    const qint64 zhang = book.insert(u"class"_qs, {{u"姓名"_qs, kZhang}, {u"手机"_qs, u"13800000000"_qs},
                                                    {u"语音留言"_qs, u"old.wav"_qs}, {u"备注"_qs, u"班长"_qs},
                                                    {u"照片"_qs, oldPhoto}});
    // openPage and planGathering unpack media, such as voice->file and photoFile, into the scratch
    // folder they are given; filling and gathering each get their own.
    QTemporaryDir out, fillScratch, gatherScratch, media;
    Result<QList<Invitation>> made =
        invite(book.session(), {InviteRequest{zhang, {}}, InviteRequest{0, kLi}}, out.path(), {kTestRounds});
    QVERIFY2(made, qPrintable(made.toString()));
    QCOMPARE(made->size(), 2);

    // The classmate's side: no book, only the file and the code, typed loosely.
    const QString typed = made->at(0).code.toLower().insert(4, u'-');
    // The code is lower-cased with a dash after four characters and still opens the page, as
    // codesAreNormalised allows.
    Result<PageContent> opened = openPage(made->at(0).file, typed, fillScratch.path());
    QVERIFY2(opened, qPrintable(opened.toString()));
    QCOMPARE(opened->name, kZhang);
    QCOMPARE(opened->values.value(u"手机"_qs), u"13800000000"_qs);
    QCOMPARE(opened->values.value(u"语音留言"_qs), u"old.wav"_qs);
    // 备注 is set in the book but is not among the fields a page carries; after gathering it is
    // still 班长.
    QVERIFY(!opened->values.contains(u"备注"_qs));
    QCOMPARE(opened->photo, oldPhoto);

    // Media of hundreds of kilobytes to megabytes, so the page body spans many chunks. Their
    // suffixes are accepted, unlike run.exe in refusedPagesChangeNothing_data.
    const QByteArray voice = "RIFF" + randomPayload(300'000, 2);
    const QByteArray video = "RIFF" + randomPayload(1'500'000, 3);
    const QByteArray newPhoto = randomPayload(2'600'000, 4);
    PageContent filled = opened.value();
    filled.values = filledValues(u"甲"_qs);
    filled.values.insert(u"生日"_qs, u"1990-3-7"_qs); // typed as the views take it
    filled.photo = newPhoto;
    filled.voice = PageMedia{u"你好.wav"_qs, writeFile(media.path(), u"a"_qs, voice)};
    filled.video = PageMedia{u"clip.AVI"_qs, writeFile(media.path(), u"b"_qs, video)};
    // Saved with the loosely typed code and reopened below with the exact one, so both forms must
    // reach the same key.
    QVERIFY2(savePage(made->at(0).file, typed, filled), "save");
    // Reopened, the page gives back what was saved.
    Result<PageContent> again = openPage(made->at(0).file, made->at(0).code, fillScratch.path());
    QVERIFY2(again, qPrintable(again.toString()));
    QCOMPARE(again->photo, newPhoto);
    // The date typed as 1990-3-7 comes back as 1990-03-07.
    QCOMPARE(again->values.value(u"生日"_qs), u"1990-03-07"_qs);
    // The voice is unpacked to a file in fillScratch whose bytes must equal what was saved.
    QCOMPARE(readBytes(again->voice->file), voice);
    // The video keeps the name the classmate gave, upper-case suffix included.
    QCOMPARE(again->video->name, u"clip.AVI"_qs);

    // The second page starts blank for the new classmate 李四 and is filled with the 乙 values and a
    // small photo.
    Result<PageContent> blank = openPage(made->at(1).file, made->at(1).code, fillScratch.path());
    QVERIFY2(blank, qPrintable(blank.toString()));
    PageContent li = blank.value();
    li.values = filledValues(u"乙"_qs);
    li.photo = randomPayload(5000, 5);
    QVERIFY(savePage(made->at(1).file, made->at(1).code, li));

    // A synced folder's partial file and a page in a sub-folder are not read.
    writeFile(out.path(), u".syncthing.王五.mbpage.tmp"_qs, readBytes(made->at(1).file));
    // With the .syncthing temporary copy beside it, this sub-folder copy must be skipped, so only
    // the two real pages at the top of the folder count.
    QVERIFY(QDir(out.path()).mkdir(u"sub"_qs));
    QVERIFY(QFile::copy(made->at(1).file, out.filePath(u"sub/王五.mbpage"_qs)));
    Result<GatheringPlan> plan = planGathering(book.session(), out.path(), gatherScratch.path());
    QVERIFY2(plan, qPrintable(plan.toString()));
    QCOMPARE(plan->pages.size(), 2);
    // pages[0] is expected to be 张三 and pages[1] 李四, as the name and state checks confirm.
    const PlannedPage& zhangPage = plan->pages[0];
    const PlannedPage& liPage = plan->pages[1];
    QCOMPARE(zhangPage.name, kZhang);
    QCOMPARE(zhangPage.state, PageState::Changed);
    QCOMPARE(liPage.state, PageState::New);
    // Every fillable column changed, since filledValues gave each one a new value, and so did the
    // photo. Each change carries both the book's value and the page's.
    for (const QString& column : fillableColumns())
        QVERIFY2(zhangPage.change(column), qPrintable(column));
    QVERIFY(zhangPage.change(schema::kPhotoColumn));
    QCOMPARE(zhangPage.change(u"手机"_qs)->book, u"13800000000"_qs);
    QCOMPARE(zhangPage.change(u"手机"_qs)->page, filled.values.value(u"手机"_qs));
    // photoFile holds the page's new photo as planning unpacked it.
    QCOMPARE(readBytes(zhangPage.photoFile), newPhoto);

    // PageChoice{true, {}, {}} takes every change of a page. chosenFieldsOnly and
    // conflictsGoToTheSideChosen use the other two members: a list of chosen fields and a Side per
    // conflicting field.
    Result<GatheringDone> done = applyGathering(book.session(), plan.value(),
                                                {{zhangPage.file, PageChoice{true, {}, {}}},
                                                 {liPage.file, PageChoice{true, {}, {}}}});
    QVERIFY2(done, qPrintable(done.toString()));
    QCOMPARE(done->pages, 2);
    // Applying reports a backup path in done->backup. refusedPagesChangeNothing expects that path
    // to be empty when no page is applied.
    QVERIFY(QFileInfo::exists(done->backup));
    QCOMPARE(done->added.size(), 1);
    // 李四's page became a new row; its rowid is the only entry in added.
    const qint64 liRow = done->added.first();

    const QHash<QString, QString> expected = filledValues(u"甲"_qs);
    for (const QString& column : fillableColumns()) {
        // The two media columns hold names the book makes, not the empty text filledValues gave
        // them; they are checked below.
        if (column == u"语音留言"_qs || column == u"视频留言"_qs)
            continue;
        QCOMPARE(cell(book, zhang, column).toString(), expected.value(column));
        QCOMPARE(cell(book, liRow, column).toString(), filledValues(u"乙"_qs).value(column));
    }
    QCOMPARE(cell(book, zhang, u"备注"_qs).toString(), u"班长"_qs);
    QCOMPARE(cell(book, zhang, u"照片"_qs).toByteArray(), newPhoto);
    QCOMPARE(cell(book, liRow, u"照片"_qs).toByteArray(), li.photo);
    QCOMPARE(cell(book, liRow, u"姓名"_qs).toString(), kLi);
    // The messages are copied under names the book makes, never the page's.
    const QString voiceName = cell(book, zhang, u"语音留言"_qs).toString();
    const QString videoName = cell(book, zhang, u"视频留言"_qs).toString();
    // The copies are named after the classmate, the kind and a counter, with the suffix
    // lower-cased: clip.AVI is stored as 张三_视频1.avi.
    QCOMPARE(voiceName, u"张三_语音1.wav"_qs);
    QCOMPARE(videoName, u"张三_视频1.avi"_qs);
    QCOMPARE(readBytes(book.paths().musicFolder() + u'/' + voiceName), voice);
    QCOMPARE(readBytes(book.paths().videoFolder() + u'/' + videoName), video);
    // The new classmate has search keys; every gathered field says which page it came from.
    Database db = book.open();
    // The new row must have a kind 1 search key with its name. Provenance rows number one per
    // fillable column plus one for the photo, and both invitations are marked gathered.
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM mb_person_key WHERE kind = 1 AND row_id = %1 AND name = '%2'")
                           .arg(liRow)
                           .arg(kLi))
                 .value(),
             1);
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM mb_page_provenance WHERE row_id = %1").arg(zhang)).value(),
             qint64(fillableColumns().size() + 1));
    QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM mb_page_invitation WHERE gathered IS NOT NULL")).value(), 2);

    // The same pages again: nothing to take, nothing written.
    const QByteArray before = bookState(book);
    // Planning the same folder again finds every page Unchanged. Applying that plan reports no
    // page and leaves the digest as it was.
    Result<GatheringPlan> second = planGathering(book.session(), out.path(), gatherScratch.path());
    QVERIFY2(second, qPrintable(second.toString()));
    for (const PlannedPage& page : second->pages)
        QCOMPARE(page.state, PageState::Unchanged);
    Result<GatheringDone> none = applyGathering(book.session(), second.value(),
                                                {{zhangPage.file, PageChoice{true, {}, {}}},
                                                 {liPage.file, PageChoice{true, {}, {}}}});
    QVERIFY(none);
    QCOMPARE(none->pages, 0);
    QCOMPARE(bookState(book), before);

    // The classmate changes the page once more: only that change comes in.
    Result<PageContent> third = openPage(made->at(0).file, made->at(0).code, fillScratch.path());
    QVERIFY(third);
    third->values.insert(u"人生格言"_qs, u"再写一次"_qs);
    QVERIFY(savePage(made->at(0).file, made->at(0).code, third.value()));
    // One new value on the page gives exactly one change. The voice gathered before is not copied
    // again: the music folder still holds one file and the voice cell keeps its name.
    Result<GatheringPlan> fourth = planGathering(book.session(), out.path(), gatherScratch.path());
    QVERIFY(fourth);
    QCOMPARE(fourth->pages[0].state, PageState::Changed);
    QCOMPARE(fourth->pages[0].changes.size(), 1);
    QCOMPARE(fourth->pages[0].changes[0].column, u"人生格言"_qs);
    QVERIFY(applyGathering(book.session(), fourth.value(), {{zhangPage.file, PageChoice{true, {}, {}}}}));
    QCOMPARE(cell(book, zhang, u"人生格言"_qs).toString(), u"再写一次"_qs);
    QCOMPARE(cell(book, zhang, u"语音留言"_qs).toString(), voiceName);
    QCOMPARE(filesUnder(book.paths().musicFolder()).size(), 1);
}

void TestPages::aPageOpensWithTheRealRoundsAndNotWithAnotherCode()
{
    TestBook book;
    QTemporaryDir out, scratch;
    // No rounds are passed, so this invitation uses the default and takes real time to open.
    Result<QList<Invitation>> made = invite(book.session(), {InviteRequest{0, kLi}}, out.path());
    QVERIFY2(made, qPrintable(made.toString()));
    const QByteArray file = readBytes(made->first().file);
    // The iteration count is the big-endian 32-bit value just before the nonce prefix that ends
    // the header, and must equal kDefaultIterations.
    QCOMPARE(qFromBigEndian<quint32>(file.constData() + kHeaderBytes - kNoncePrefixBytes - 4), kDefaultIterations);
    // The opening time at the real rounds is logged only, not asserted.
    QElapsedTimer timer;
    timer.start();
    Result<PageContent> opened = openPage(made->first().file, made->first().code, scratch.path());
    QVERIFY2(opened, qPrintable(opened.toString()));
    qInfo("opening with %u rounds took %lld ms", kDefaultIterations, timer.elapsed());
    QCOMPARE(opened->name, kLi);
    QString other = made->first().code;
    // Swapping the first character between 2 and 3 keeps the code well formed, so it is refused as
    // the wrong code. 0OIL, by contrast, is refused as malformed.
    other[0] = other[0] == u'2' ? u'3' : u'2';
    QCOMPARE(openPage(made->first().file, other, scratch.path()).code(), Code::PageCodeRefused);
    QCOMPARE(openPage(made->first().file, u"0OIL"_qs, scratch.path()).code(), Code::PageCodeMalformed);
    // A refused save leaves the page as it was.
    QCOMPARE(savePage(made->first().file, other, opened.value()).code(), Code::PageCodeRefused);
    PageContent tooLong = opened.value();
    // Eleven characters are more than 学号 takes, so the save is refused for its value and the
    // status carries ValueTooLong.
    tooLong.values.insert(u"学号"_qs, QString(11, u'1'));
    const Status refused = savePage(made->first().file, made->first().code, tooLong);
    QCOMPARE(refused.code(), Code::PageValueRefused);
    QVERIFY(refused.involves(Code::ValueTooLong));
    // file was read before either save, so both refused saves must have left the page's bytes
    // untouched.
    QCOMPARE(readBytes(made->first().file), file);
}

void TestPages::conflictsGoToTheSideChosen_data()
{
    QTest::addColumn<Side>("side");
    QTest::newRow("book's value kept") << Side::Book;
    QTest::newRow("page's value taken") << Side::Page;
}

void TestPages::conflictsGoToTheSideChosen()
{
    QFETCH(Side, side);
    TestBook book;
    // Each field is compared three ways: as invited (手机 111, QQ 1), as it is now in the book, and
    // as it is on the page.
    const qint64 row = book.insert(u"class"_qs, {{u"姓名"_qs, kZhang}, {u"手机"_qs, u"111"_qs}, {u"QQ"_qs, u"1"_qs}});
    QTemporaryDir out, scratch;
    const Invitation inv = inviteOne(book, {row, {}}, out.path());
    Result<PageContent> page = openPage(inv.file, inv.code, scratch.path());
    QVERIFY(page);
    page->values.insert(u"手机"_qs, u"222"_qs);
    page->values.insert(u"电话"_qs, u"333"_qs);
    page->values.insert(u"QQ"_qs, u"42"_qs);
    QVERIFY(savePage(inv.file, inv.code, page.value()));
    // Meanwhile the keeper changes the same field to another value, and another field to the page's value.
    {
        Database db = book.open();
        // The UPDATE has no WHERE and changes every row, here only 张三's. 手机 becomes 999 against
        // the page's 222, and QQ becomes 42, the page's own value.
        QVERIFY(db.exec(u"UPDATE class SET \"手机\" = '999', QQ = '42'"_qs));
    }
    Result<GatheringPlan> plan = planGathering(book.session(), out.path(), scratch.path());
    QVERIFY2(plan, qPrintable(plan.toString()));
    const PlannedPage& planned = plan->pages.first();
    QCOMPARE(planned.state, PageState::Conflict);
    // Only two changes: 手机 in conflict, and 电话, which the book never touched. QQ already matches
    // the page, so it yields no change at all.
    QCOMPARE(planned.changes.size(), 2);
    const FieldChange* phone = planned.change(u"手机"_qs);
    QVERIFY(phone);
    QVERIFY(phone->conflict);
    QCOMPARE(phone->invited, u"111"_qs);
    QCOMPARE(phone->book, u"999"_qs);
    QCOMPARE(phone->page, u"222"_qs);
    QVERIFY(!planned.change(u"电话"_qs)->conflict);
    QVERIFY(!planned.change(u"QQ"_qs));

    PageChoice choice{true, {}, {}};
    // The Side given for 手机 decides which value stays; 电话 and QQ end the same either way.
    choice.conflicts.insert(u"手机"_qs, side);
    Result<GatheringDone> done = applyGathering(book.session(), plan.value(), {{planned.file, choice}});
    QVERIFY2(done, qPrintable(done.toString()));
    QCOMPARE(cell(book, row, u"手机"_qs).toString(), side == Side::Book ? u"999"_qs : u"222"_qs);
    QCOMPARE(cell(book, row, u"电话"_qs).toString(), u"333"_qs);
    QCOMPARE(cell(book, row, u"QQ"_qs).toString(), u"42"_qs);
    // Settled: the same page asks nothing more.
    Result<GatheringPlan> again = planGathering(book.session(), out.path(), scratch.path());
    QVERIFY(again);
    // Once applied, the same page is Unchanged whichever side won, so the question is not asked
    // again.
    QCOMPARE(again->pages.first().state, PageState::Unchanged);
}

void TestPages::chosenFieldsOnly()
{
    TestBook book;
    const qint64 row = book.insert(u"class"_qs, {{u"姓名"_qs, kZhang}});
    QTemporaryDir out, scratch;
    const Invitation inv = inviteOne(book, {row, {}}, out.path());
    Result<PageContent> page = openPage(inv.file, inv.code, scratch.path());
    QVERIFY(page);
    page->values.insert(u"手机"_qs, u"222"_qs);
    page->values.insert(u"电话"_qs, u"333"_qs);
    page->photo = "photo bytes";
    QVERIFY(savePage(inv.file, inv.code, page.value()));
    Result<GatheringPlan> plan = planGathering(book.session(), out.path(), scratch.path());
    QVERIFY(plan);
    // Three changes: two fields and the photo. Taking only 电话 writes one field and leaves 手机 and
    // the photo null.
    QCOMPARE(plan->pages.first().changes.size(), 3);
    Result<GatheringDone> done =
        applyGathering(book.session(), plan.value(), {{plan->pages.first().file, PageChoice{false, {u"电话"_qs}, {}}}});
    QVERIFY2(done, qPrintable(done.toString()));
    QCOMPARE(done->fields, 1);
    QCOMPARE(cell(book, row, u"电话"_qs).toString(), u"333"_qs);
    QVERIFY(cell(book, row, u"手机"_qs).isNull());
    QVERIFY(cell(book, row, u"照片"_qs).isNull());
}

void TestPages::pagesWaitUntilGathered()
{
    // Three invitations share one folder, two from this book and one from otherBook. Beside them
    // lie a file with the page suffix that is no page and a path that does not exist; all five are
    // passed to waitingPages.
    TestBook book, otherBook;
    const qint64 zhang = book.insert(u"class"_qs, {{u"姓名"_qs, kZhang}});
    const qint64 li = book.insert(u"class"_qs, {{u"姓名"_qs, kLi}});
    const qint64 other = otherBook.insert(u"class"_qs, {{u"姓名"_qs, u"王五"_qs}});
    QTemporaryDir out, scratch;
    const Invitation zhangPage = inviteOne(book, {zhang, {}}, out.path());
    const Invitation liPage = inviteOne(book, {li, {}}, out.path());
    Invitation otherPage = inviteOne(otherBook, {other, {}}, out.path());
    writeBytes(out.filePath(u"不是同学页.mbpage"_qs), "MEMORYBOOK-PAGE\nnot really");
    const QStringList everything = {zhangPage.file, liPage.file, otherPage.file, out.filePath(u"不是同学页.mbpage"_qs),
                                    out.filePath(u"不在了.mbpage"_qs)};
    // The same PageHashes object is passed to every waitingPages call below.
    PageHashes hashes;
    // An error comes back as its text in a one-entry list, so a failing call shows in QCOMPARE
    // output.
    auto waiting = [&]() -> QStringList {
        Result<QStringList> w = waitingPages(book.session(), everything, hashes);
        if (!w)
            return {w.toString()};
        return w.value();
    };
    // Pages as the book wrote them wait for nothing, nor do other books' pages and files that are not pages.
    QCOMPARE(waiting(), QStringList());

    // Opens a page with its code and saves it with both phone fields set to the given value.
    auto fill = [&](const Invitation& inv, const QString& phone) {
        Result<PageContent> page = openPage(inv.file, inv.code, scratch.path());
        QVERIFY(page);
        page->values.insert(u"手机"_qs, phone);
        page->values.insert(u"电话"_qs, phone);
        QVERIFY(savePage(inv.file, inv.code, page.value()));
    };
    fill(zhangPage, u"111"_qs);
    fill(otherPage, u"999"_qs);
    // Only 张三's page waits: otherBook's page was filled too, but it belongs to another book.
    QCOMPARE(waiting(), QStringList{zhangPage.file});

    // Gathered, even with only some of its fields taken, the page no longer waits; filled again, it does.
    Result<GatheringPlan> plan = planGathering(book.session(), out.path(), scratch.path());
    QVERIFY(plan);
    Result<GatheringDone> done =
        applyGathering(book.session(), plan.value(), {{zhangPage.file, PageChoice{false, {u"电话"_qs}, {}}}});
    QVERIFY2(done, qPrintable(done.toString()));
    // Taking only 电话 is enough for the page to count as gathered.
    QCOMPARE(waiting(), QStringList());
    fill(zhangPage, u"222"_qs);
    QCOMPARE(waiting(), QStringList{zhangPage.file});

    // A book without invitations has none waiting.
    TestBook fresh;
    // The same paths given to a fresh book yield an empty list, not an error.
    Result<QStringList> none = waitingPages(fresh.session(), everything, hashes);
    QVERIFY(none);
    QVERIFY(none->isEmpty());
}

void TestPages::aPlanOlderThanTheBookIsRefused_data()
{
    QTest::addColumn<QString>("since"); // what happens between planning and applying
    QTest::newRow("the plan applied already") << u"applied"_qs;
    QTest::newRow("a field edited in the book") << u"edited"_qs;
    QTest::newRow("the photo replaced in the book") << u"photo"_qs;
    QTest::newRow("the classmate deleted") << u"deleted"_qs;
}

void TestPages::aPlanOlderThanTheBookIsRefused()
{
    QFETCH(QString, since);
    TestBook book;
    const qint64 row = book.insert(u"class"_qs, {{u"姓名"_qs, kZhang}});
    QTemporaryDir out, scratch;
    // An existing classmate and a new one, 李四, are invited and filled. The plan is made once, then
    // applied to a book that has changed since.
    Result<QList<Invitation>> made =
        invite(book.session(), {InviteRequest{row, {}}, InviteRequest{0, kLi}}, out.path(), {kTestRounds});
    QVERIFY(made);
    for (const Invitation& inv : made.value()) {
        Result<PageContent> page = openPage(inv.file, inv.code, scratch.path());
        QVERIFY(page);
        page->values.insert(u"电话"_qs, u"333"_qs);
        QVERIFY(savePage(inv.file, inv.code, page.value()));
    }
    Result<GatheringPlan> plan = planGathering(book.session(), out.path(), scratch.path());
    QVERIFY(plan);
    QHash<QString, PageChoice> all;
    for (const PlannedPage& page : plan->pages)
        all.insert(page.file, PageChoice{true, {}, {}});
    // Direct edits go through the session's writer, outside gathering.
    Database& db = *book.session().writer();
    if (since == u"applied"_qs)
        QVERIFY(applyGathering(book.session(), plan.value(), all));
    else if (since == u"edited"_qs)
        QVERIFY(db.exec(u"UPDATE class SET \"手机\" = '5'"_qs));
    else if (since == u"photo"_qs)
        QVERIFY(db.exec(u"UPDATE class SET \"照片\" = x'FFD8FF'"_qs));
    else
        QVERIFY(db.exec(u"DELETE FROM class"_qs));
    // Taken after the change, so only what the stale apply might do is measured.
    const QByteArray before = bookState(book);
    Result<GatheringDone> done = applyGathering(book.session(), plan.value(), all);
    // The whole plan is refused with PagesReadBeforeChange involved, even the new classmate's
    // page, which the change did not touch.
    QCOMPARE(done.code(), Code::GatheringNotApplied);
    QVERIFY2(done.status().involves(Code::PagesReadBeforeChange), qPrintable(done.toString()));
    QCOMPARE(bookState(book), before);
    // 李四 exists only in the applied case, added by the first apply; in the other cases the refusal
    // kept him out.
    QCOMPARE(db.scalar(u"SELECT count(*) FROM class WHERE \"姓名\" = '李四'"_qs).value(), since == u"applied"_qs ? 1 : 0);
}

void TestPages::refusedPagesChangeNothing_data()
{
    // How to spoil a filled page: its bytes, with its invitation's key at hand for pages sealed by hand.
    using Spoil = std::function<void(QByteArray& file, const QByteArray& key, const PageHeader& header)>;
    QTest::addColumn<Spoil>("spoil");
    // code holds the Status::Code as an int and is cast back before it is compared with
    // planned.refusal.
    QTest::addColumn<int>("code");

    // Writes a new page through PageWriter with the real header and key, so the result
    // authenticates and only the plaintext structure given by body is wrong.
    auto resealed = [](const RawBody& body) {
        return Spoil([body](QByteArray& file, const QByteArray& key, const PageHeader& header) {
            QTemporaryDir dir;
            const QString path = dir.filePath(u"p"_qs);
            PageWriter writer;
            if (!writer.begin(path, header, key))
                qFatal("begin");
            body(writer);
            if (!writer.commit())
                qFatal("commit");
            file = readBytes(path);
        });
    };
    // beginSection declares a length that need not match the bytes written; this lets the oversize
    // rows claim 2^63 bytes while writing none. Return values are ignored.
    auto section = [](PageWriter& w, SectionType type, quint64 length, QByteArrayView bytes = {}) {
        (void)w.beginSection(type, length);
        (void)w.write(bytes);
    };
    // A minimal fields section: the name 张三 and no values.
    const QByteArray fields = QByteArray("{\"name\":\"") + kZhang.toUtf8() + "\",\"values\":{}}";

    // Sealed with a key derived from another code over the same salt and rounds, so the header is
    // right but the body does not open.
    QTest::newRow("wrong code") << Spoil([](QByteArray& file, const QByteArray&, const PageHeader& header) {
        QTemporaryDir dir;
        PageContent content{kZhang, {}, {}, {}, {}};
        const QByteArray other = deriveKey(u"ABCDEFGH"_qs, header.salt, header.iterations).value();
        if (!writePage(dir.filePath(u"p"_qs), header, other, content))
            qFatal("write");
        file = readBytes(dir.filePath(u"p"_qs));
    }) << int(Code::PageCodeRefused);
    // The offsets here treat the header as a two-byte version at kMagicBytes, then two ids of
    // kIdBytes each, then the salt. A change in the first id gives PageOtherBook and one in the
    // second gives PageNotIssued.
    QTest::newRow("another book") << Spoil([](QByteArray& file, const QByteArray&, const PageHeader&) {
        file[kMagicBytes + 2] = char(file[kMagicBytes + 2] ^ 1);
    }) << int(Code::PageOtherBook);
    QTest::newRow("unknown invitation") << Spoil([](QByteArray& file, const QByteArray&, const PageHeader&) {
        file.replace(kMagicBytes + 2 + kIdBytes, kIdBytes, QByteArray(kIdBytes, 'x'));
    }) << int(Code::PageNotIssued);
    // refusedPagesChangeNothing writes in the second invitation's id. That invitation exists, but
    // its code is not the one the page was sealed with.
    QTest::newRow("header names another invitation") << Spoil([](QByteArray&, const QByteArray&, const PageHeader&) {
        // Filled in by the test: the id of the second invitation.
    }) << int(Code::PageCodeRefused);
    // A changed salt derives another key, so the page reads as opened with a wrong code.
    QTest::newRow("salt edited") << Spoil([](QByteArray& file, const QByteArray&, const PageHeader&) {
        file[kMagicBytes + 2 + 2 * kIdBytes] = char(file[kMagicBytes + 2 + 2 * kIdBytes] ^ 1);
    }) << int(Code::PageCodeRefused);
    // The same fault gives a different code by place: PageCodeRefused in the first chunk and
    // PageDamaged in a later one. Cuts behave the same way, after the first chunk versus after a
    // later one.
    QTest::newRow("bit flipped in the first chunk") << Spoil([](QByteArray& file, const QByteArray&, const PageHeader&) {
        file[kHeaderBytes + 100] = char(file[kHeaderBytes + 100] ^ 4);
    }) << int(Code::PageCodeRefused);
    QTest::newRow("bit flipped in a later chunk") << Spoil([](QByteArray& file, const QByteArray&, const PageHeader&) {
        // Flips byte 10 of the third chunk's ciphertext, past its 4-byte length.
        const auto chunk = chunksOf(file)[2];
        file[chunk.first + 4 + 10] = char(file[chunk.first + 4 + 10] ^ 1);
    }) << int(Code::PageDamaged);
    QTest::newRow("tag of the last chunk flipped") << Spoil([](QByteArray& file, const QByteArray&, const PageHeader&) {
        file[file.size() - 1] = char(file[file.size() - 1] ^ 1);
    }) << int(Code::PageDamaged);
    // Cuts that stop inside the header, right after it, or 5000 bytes into the second chunk are
    // all truncations.
    QTest::newRow("cut in the header") << Spoil([](QByteArray& file, const QByteArray&, const PageHeader&) {
        file.truncate(kHeaderBytes - 3);
    }) << int(Code::PageTruncated);
    QTest::newRow("cut after the header") << Spoil([](QByteArray& file, const QByteArray&, const PageHeader&) {
        file.truncate(kHeaderBytes);
    }) << int(Code::PageTruncated);
    QTest::newRow("cut inside a chunk") << Spoil([](QByteArray& file, const QByteArray&, const PageHeader&) {
        file.truncate(chunksOf(file)[1].first + 5000);
    }) << int(Code::PageTruncated);
    QTest::newRow("cut after the first chunk") << Spoil([](QByteArray& file, const QByteArray&, const PageHeader&) {
        file.truncate(chunksOf(file)[1].first);
    }) << int(Code::PageCodeRefused);
    QTest::newRow("cut after a later chunk") << Spoil([](QByteArray& file, const QByteArray&, const PageHeader&) {
        file.truncate(chunksOf(file)[2].first);
    }) << int(Code::PageDamaged);
    // Four trailing zero bytes after the last chunk are rejected as damage.
    QTest::newRow("bytes added") << Spoil([](QByteArray& file, const QByteArray&, const PageHeader&) {
        file.append(QByteArray(4, '\0'));
    }) << int(Code::PageDamaged);
    // Removing whole chunks or swapping them, each still intact, is reported as damage.
    QTest::newRow("a chunk removed") << Spoil([](QByteArray& file, const QByteArray&, const PageHeader&) {
        const auto chunk = chunksOf(file)[1];
        file.remove(chunk.first, chunk.second);
    }) << int(Code::PageDamaged);
    QTest::newRow("two chunks swapped") << Spoil([](QByteArray& file, const QByteArray&, const PageHeader&) {
        const auto chunks = chunksOf(file);
        const QByteArray first = file.mid(chunks[1].first, chunks[1].second);
        const QByteArray second = file.mid(chunks[2].first, chunks[2].second);
        file = file.left(chunks[1].first) + second + first + file.mid(chunks[2].first + chunks[2].second);
    }) << int(Code::PageDamaged);
    // A valid page under the right key, but naming 李四 instead of the invited 张三.
    QTest::newRow("names another person") << Spoil([](QByteArray& file, const QByteArray& key, const PageHeader& header) {
        QTemporaryDir dir;
        if (!writePage(dir.filePath(u"p"_qs), header, key, PageContent{kLi, {}, {}, {}, {}}))
            qFatal("write");
        file = readBytes(dir.filePath(u"p"_qs));
    }) << int(Code::PageWrongName);
    // Declared lengths at or near the top of 64 bits are refused as too large.
    QTest::newRow("length near 2^63") << resealed([=](PageWriter& w) {
        section(w, SectionType::Fields, (quint64(1) << 63) - 1);
    }) << int(Code::PageTooLarge);
    QTest::newRow("length 2^64-1") << resealed([=](PageWriter& w) {
        section(w, SectionType::Fields, ~quint64(0));
    }) << int(Code::PageTooLarge);
    // The fields section is tried one byte over kFieldsLimit. Each media section is tried one byte
    // over its sectionLimit, after a valid fields section.
    const std::pair<SectionType, const char*> bounded[] = {{SectionType::Photo, "photo"},
                                                           {SectionType::Voice, "voice"},
                                                           {SectionType::Video, "video"}};
    QTest::newRow("fields just over") << resealed([=](PageWriter& w) {
        section(w, SectionType::Fields, kFieldsLimit + 1);
    }) << int(Code::PageTooLarge);
    for (const auto& [type, name] : bounded) {
        QTest::newRow(qPrintable(QStringLiteral("%1 just over").arg(QLatin1StringView(name))))
            << resealed([=](PageWriter& w) {
                   section(w, SectionType::Fields, quint64(fields.size()), fields);
                   section(w, type, sectionLimit(type) + 1);
               })
            << int(Code::PageTooLarge);
    }
    QTest::newRow("voice of a type not taken") << resealed([=](PageWriter& w) {
        section(w, SectionType::Fields, quint64(fields.size()), fields);
        const QByteArray name = "run.exe";
        char length[2];
        qToBigEndian(quint16(name.size()), length);
        // The voice payload is a 2-byte big-endian name length, the name and the bytes: 2 + 7 + 3
        // = 12 for run.exe and abc. The executable suffix makes it PageBadMedia.
        section(w, SectionType::Voice, 2 + name.size() + 3, QByteArray(length, 2) + name + "abc");
        section(w, SectionType::End, 0);
    }) << int(Code::PageBadMedia);
    // A second fields section, a missing End section and an unknown type 9 all count as damage.
    QTest::newRow("fields twice") << resealed([=](PageWriter& w) {
        section(w, SectionType::Fields, quint64(fields.size()), fields);
        section(w, SectionType::Fields, quint64(fields.size()), fields);
        section(w, SectionType::End, 0);
    }) << int(Code::PageDamaged);
    QTest::newRow("no end") << resealed([=](PageWriter& w) {
        section(w, SectionType::Fields, quint64(fields.size()), fields);
    }) << int(Code::PageDamaged);
    QTest::newRow("a section unknown") << resealed([=](PageWriter& w) {
        section(w, SectionType::Fields, quint64(fields.size()), fields);
        section(w, SectionType(9), 0);
    }) << int(Code::PageDamaged);
    // Text with the page suffix but no page header, and an empty file, are both refused as not
    // pages.
    QTest::newRow("not a page at all") << Spoil([](QByteArray& file, const QByteArray&, const PageHeader&) {
        file = "姓名,手机\n张三,1\n";
    }) << int(Code::PageNotAPage);
    QTest::newRow("empty file") << Spoil([](QByteArray& file, const QByteArray&, const PageHeader&) {
        file.clear();
    }) << int(Code::PageNotAPage);
    // Writes kFormatVersion + 1, big-endian, where the format version sits.
    QTest::newRow("newer format") << Spoil([](QByteArray& file, const QByteArray&, const PageHeader&) {
        qToBigEndian(quint16(kFormatVersion + 1), file.data() + kMagicBytes);
    }) << int(Code::PageTooNew);
    // The test deletes the row itself after the page is filled.
    QTest::newRow("classmate deleted since") << Spoil([](QByteArray&, const QByteArray&, const PageHeader&) {
        // The test deletes the row.
    }) << int(Code::PagePersonDeleted);
}

void TestPages::refusedPagesChangeNothing()
{
    using Spoil = std::function<void(QByteArray& file, const QByteArray& key, const PageHeader& header)>;
    // Spoil repeats the type declared in _data, so QFETCH reads the same column type.
    QFETCH(Spoil, spoil);
    QFETCH(int, code);
    TestBook book;
    const qint64 row = book.insert(u"class"_qs, {{u"姓名"_qs, kZhang}, {u"手机"_qs, u"1"_qs}});
    QTemporaryDir out, other, scratch;
    const Invitation inv = inviteOne(book, {row, {}}, out.path());
    // 李四's invitation goes to another folder so that planning sees one page; its id serves the
    // header names another invitation row.
    const Invitation second = inviteOne(book, {0, kLi}, other.path());
    // A page of several chunks, so that chunks can be cut, removed and swapped.
    Result<PageContent> page = openPage(inv.file, inv.code, scratch.path());
    QVERIFY(page);
    page->values.insert(u"手机"_qs, u"2"_qs);
    // Over three chunks of photo.
    page->photo = randomPayload(3 * kChunkBytes + 1000, 7);
    QVERIFY(savePage(inv.file, inv.code, page.value()));

    QByteArray file = readBytes(inv.file);
    // The real page's header gives the salt and rounds, from which the true code's key is derived
    // for the spoilers that reseal.
    PageReader reader;
    QVERIFY(reader.open(inv.file));
    PageHeader header = reader.header();
    const QByteArray key = deriveKey(inv.code, header.salt, header.iterations).value();
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // Two rows need data only the test has: the second invitation's id, or the row to delete.
    if (tag == u"header names another invitation"_qs)
        file.replace(kMagicBytes + 2 + kIdBytes, kIdBytes, second.id);
    else if (tag == u"classmate deleted since"_qs)
        QVERIFY(book.session().writer()->exec(QStringLiteral("DELETE FROM class WHERE rowid = %1").arg(row)));
    else
        spoil(file, key, header);
    // The spoiled bytes replace the page in place.
    QVERIFY(writeBytes(inv.file, file));

    const QByteArray before = bookState(book);
    Result<GatheringPlan> plan = planGathering(book.session(), out.path(), scratch.path());
    QVERIFY2(plan, qPrintable(plan.toString()));
    QCOMPARE(plan->pages.size(), 1);
    const PlannedPage& planned = plan->pages.first();
    // The page is Refused with the expected code and no changes. Choosing to take it still applies
    // nothing, makes no backup and leaves the digest unchanged.
    QCOMPARE(planned.state, PageState::Refused);
    QVERIFY2(planned.refusal.code() == Code(code), qPrintable(planned.refusal.toString()));
    QVERIFY(planned.changes.isEmpty());
    Result<GatheringDone> done = applyGathering(book.session(), plan.value(), {{planned.file, PageChoice{true, {}, {}}}});
    QVERIFY(done);
    QCOMPARE(done->pages, 0);
    QVERIFY(done->backup.isEmpty());
    QCOMPARE(bookState(book), before);
}

void TestPages::aFailureWhileApplyingChangesNothing_data()
{
    QTest::addColumn<QString>("broken"); // what of the second page goes missing between planning and applying
    QTest::newRow("its voice message: a copy fails") << u"voice"_qs;
    QTest::newRow("its photo: the transaction fails half-way") << u"photo"_qs;
}

void TestPages::aFailureWhileApplyingChangesNothing()
{
    QFETCH(QString, broken);
    TestBook book;
    const qint64 zhang = book.insert(u"class"_qs, {{u"姓名"_qs, kZhang}});
    const qint64 li = book.insert(u"class"_qs, {{u"姓名"_qs, kLi}});
    QTemporaryDir out, scratch, media;
    Result<QList<Invitation>> made =
        invite(book.session(), {InviteRequest{zhang, {}}, InviteRequest{li, {}}}, out.path(), {kTestRounds});
    QVERIFY(made);
    for (const Invitation& inv : made.value()) {
        Result<PageContent> page = openPage(inv.file, inv.code, scratch.path());
        QVERIFY(page);
        // Each page carries its own name as phone and photo bytes, plus an ID3-led voice named
        // v.mp3, so every page has a file to copy and a photo to write.
        page->values.insert(u"手机"_qs, inv.name);
        page->photo = inv.name.toUtf8();
        page->voice = PageMedia{u"v.mp3"_qs, writeFile(media.path(), inv.name, "ID3" + inv.name.toUtf8())};
        QVERIFY(savePage(inv.file, inv.code, page.value()));
    }
    Result<GatheringPlan> plan = planGathering(book.session(), out.path(), scratch.path());
    QVERIFY(plan);
    QCOMPARE(plan->pages.size(), 2);
    QCOMPARE(plan->pages[1].name, kLi); // applied second
    // Deleting the voice or photo file that planning unpacked for 李四's page makes applying fail on
    // the second page, after the first had its turn.
    QVERIFY(QFile::remove(broken == u"voice"_qs ? plan->pages[1].voice->file : plan->pages[1].photoFile));

    const QByteArray before = bookState(book);
    Result<GatheringDone> done = applyGathering(book.session(), plan.value(),
                                                {{plan->pages[0].file, PageChoice{true, {}, {}}},
                                                 {plan->pages[1].file, PageChoice{true, {}, {}}}});
    // Nothing stays, though 张三's page was fine: the digest is the same, his phone is still null,
    // and no voice reached the music folder.
    QCOMPARE(done.code(), Code::GatheringNotApplied);
    QVERIFY2(done.status().involves(broken == u"voice"_qs ? Code::SourceMissing : Code::PhotoNotRead),
             qPrintable(done.toString()));
    QCOMPARE(bookState(book), before);
    QVERIFY(cell(book, zhang, u"手机"_qs).isNull());
    QVERIFY(filesUnder(book.paths().musicFolder()).isEmpty());
}

// Runs without a GUI; the moc include supplies the meta-object the private slots need.
QTEST_GUILESS_MAIN(TestPages)
#include "tst_pages.moc"
