/*
 * Tests how a record view attaches voice and video files: a double-click on a field asks the fake
 * file dialog for a file, copies it into the book's music or video folder and puts its name in the
 * field. The column is written only when the edit is confirmed with mnuok. MainWindowFixture
 * supplies the queued dialog answers (dialogs.files), the recorded dialog requests, the recorded
 * prompts and their queued answers, and the player's opened paths. The cases cover browsing,
 * cancelling, name clashes in the media folder, failed copies, classmate records and playing the
 * attached files back.
 */
#include "MainWindowFixture.h"
#include "TestFiles.h"

#include "gui/views/AttachmentController.h"
#include "core/media/Attachments.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

using namespace mb;

namespace {

QStringList filesIn(const QString& folder)
{
    // Lists hidden and system entries as well, so any stray file left in a media folder shows up.
    // Sorting by name keeps list comparisons stable.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Finds a child line edit of the view for that record kind by object name. The result is null if
// the view has no such child.
QLineEdit* box(MainWindowFixture& f, RecordKind kind, const QString& name)
{
    return f.w().view(kind)->findChild<QLineEdit*>(name);
}

// The voice field is the edit named Text10. It defaults to the teacher view.
QLineEdit* voiceBox(MainWindowFixture& f, RecordKind kind = RecordKind::Teacher)
{
    return box(f, kind, u"Text10"_qs);
}

// The video field is the edit named Text11.
QLineEdit* videoBox(MainWindowFixture& f, RecordKind kind = RecordKind::Teacher)
{
    return box(f, kind, u"Text11"_qs);
}

// Cancels the copy at its first step.
class CancellingProgress : public CopyProgress {
public:
    // Each step reports nothing except advance, which returns false at the first chunk. A test
    // installs this progress to stop a copy before anything is finished.
    void begin(qint64) override {}
    bool advance(qint64) override { return false; }
    void end() override {}
};

// These are the exact titles the view's dialog must show for the voice field and the video field.
const QString kVoiceTitle = u"选择所取音频"_qs;
const QString kVideoTitle = u"选择所取视频"_qs;

} // namespace

class TestAttaching : public QObject {
    Q_OBJECT
private slots:
    void doubleClickWhileBrowsingDoesNothing();
    void teacherVoiceAndVideoAreCopiedAndStored();
    void cancelledDialogChangesNothing();
    void sameNameInTheFolder_data();
    void sameNameInTheFolder();
    void failedAttachingKeepsTheField_data();
    void failedAttachingKeepsTheField();
    void classmateVoiceIsCopiedAndStored();
    void attachedFilesPlayBack_data();
    void attachedFilesPlayBack();
};

void TestAttaching::doubleClickWhileBrowsingDoesNothing()
{
    MainWindowFixture f;
    // The record already holds names in both attachment columns, so any change to either field
    // would show.
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}, {u"语音留言"_qs, u"a.wav"_qs}, {u"视频留言"_qs, u"a.avi"_qs}});
    QTemporaryDir disk;
    f.dialogs.files << writeFile(disk.path(), u"new.wav"_qs, "RIFF");
    // Only the teacher view is opened and no edit is started, so the view is browsing.
    f.w().mnuteacher->trigger();
    QTest::mouseDClick(voiceBox(f), Qt::LeftButton);
    QTest::mouseDClick(videoBox(f), Qt::LeftButton);
    auto* controller = f.w().view(RecordKind::Teacher)->findChild<AttachmentController*>(u"attachments"_qs);
    QVERIFY(controller);
    // The slots are called directly as well as through the mouse, so the view refuses the
    // attachment even without a widget event.
    controller->Text10_DblClick();
    controller->Text11_DblClick();

    // No dialog, no prompt, unchanged fields and an empty music folder together show that nothing
    // at all happened.
    QVERIFY(f.dialogs.requests.isEmpty());
    QVERIFY(f.prompt.shown.isEmpty());
    QCOMPARE(voiceBox(f)->text(), u"a.wav"_qs);
    QCOMPARE(videoBox(f)->text(), u"a.avi"_qs);
    QVERIFY(filesIn(f.w().paths().musicFolder()).isEmpty());

    // The campus view has no attachments at all.
    f.w().mnusign->trigger();
    // The campus view has no child of this type under any name.
    QVERIFY(!f.w().view(RecordKind::Campus)->findChild<AttachmentController*>());
}

void TestAttaching::teacherVoiceAndVideoAreCopiedAndStored()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}});
    QTemporaryDir disk;
    const QByteArray voice = "RIFF....WAVEfmt voice";
    const QByteArray video = "RIFF....AVI LIST video";
    const QString voicePath = writeFile(disk.path(), u"hello.wav"_qs, voice);
    // The video sits in a sub-folder, so the folder of the second request can only match voicePath
    // if the dialog reuses the last returned path rather than the video's own location.
    QVERIFY(QDir(disk.path()).mkdir(u"clips"_qs));
    const QString videoPath = writeFile(disk.path() + u"/clips"_qs, u"clip.avi"_qs, video);
    f.dialogs.files << voicePath << videoPath;

    f.w().mnuteacher->trigger();
    // mnurepair starts editing the current record. Only while editing do double-clicks open the
    // dialog.
    f.w().mnurepair->trigger();
    QTest::mouseDClick(voiceBox(f), Qt::LeftButton);
    QCOMPARE(f.dialogs.requests.size(), 1);
    QCOMPARE(f.dialogs.requests[0].title, kVoiceTitle);
    QCOMPARE(f.dialogs.requests[0].filter, attachmentDialogFilter(MediaKind::Voice));
    // The filter is checked twice: against the library function and against its literal text.
    QCOMPARE(f.dialogs.requests[0].filter, u"wav (*.wav);;mp3 (*.mp3);;mid (*.mid);;所有文件 (*.*)"_qs);
    QCOMPARE(voiceBox(f)->text(), u"hello.wav"_qs);
    QCOMPARE(filesIn(f.w().paths().musicFolder()), QStringList{u"hello.wav"_qs});
    QCOMPARE(readBytes(f.w().paths().musicFolder() + u"/hello.wav"_qs), voice);

    // The view's one dialog opens on the path it returned last, whichever field asked.
    QTest::mouseDClick(videoBox(f), Qt::LeftButton);
    QCOMPARE(f.dialogs.requests.size(), 2);
    QCOMPARE(f.dialogs.requests[1].title, kVideoTitle);
    QCOMPARE(f.dialogs.requests[1].filter, u"avi (*.avi);;asf (*.asf);;所有文件 (*.*)"_qs);
    // The video request opens on the full path of the voice file, which is the dialog's last
    // answer.
    QCOMPARE(f.dialogs.requests[1].folder, voicePath);
    QCOMPARE(videoBox(f)->text(), u"clip.avi"_qs);
    QCOMPARE(filesIn(f.w().paths().videoFolder()), QStringList{u"clip.avi"_qs});
    QCOMPARE(readBytes(f.w().paths().videoFolder() + u"/clip.avi"_qs), video);
    QCOMPARE(filesIn(f.w().paths().musicFolder()), QStringList{u"hello.wav"_qs});
    QVERIFY(f.prompt.shown.isEmpty());

    // Nothing is stored before the confirm.
    QVERIFY(f.column(u"teacher"_qs, u"语音留言"_qs).value(0).toString().isEmpty());
    f.w().mnuok->trigger();
    QVERIFY(f.prompt.shown.isEmpty());
    QCOMPARE(f.column(u"teacher"_qs, u"语音留言"_qs), QVariantList{u"hello.wav"_qs});
    QCOMPARE(f.column(u"teacher"_qs, u"视频留言"_qs), QVariantList{u"clip.avi"_qs});
}

void TestAttaching::cancelledDialogChangesNothing()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}, {u"语音留言"_qs, u"old.wav"_qs}, {u"视频留言"_qs, u"old.avi"_qs}});
    QTemporaryDir disk;
    const QString voicePath = writeFile(disk.path(), u"hello.wav"_qs, "voice");
    f.w().mnuteacher->trigger();
    f.w().mnurepair->trigger();

    // The very first dialog of the view is cancelled.
    QTest::mouseDClick(voiceBox(f), Qt::LeftButton);
    // Nothing is queued in dialogs.files, so this request comes back cancelled and the field keeps
    // old.wav.
    QCOMPARE(f.dialogs.requests.size(), 1);
    QCOMPARE(voiceBox(f)->text(), u"old.wav"_qs);

    // A cancel after a voice file was chosen neither takes that name for the video nor copies it.
    f.dialogs.files << voicePath;
    QTest::mouseDClick(voiceBox(f), Qt::LeftButton);
    QCOMPARE(voiceBox(f)->text(), u"hello.wav"_qs);
    QTest::mouseDClick(videoBox(f), Qt::LeftButton);
    // Three requests were made: the first cancelled voice request, the chosen voice file and the
    // cancelled video request.
    QCOMPARE(f.dialogs.requests.size(), 3);
    // The cancelled video request still opens on the last path that was returned.
    QCOMPARE(f.dialogs.requests[2].folder, voicePath);
    QCOMPARE(videoBox(f)->text(), u"old.avi"_qs);
    QVERIFY(filesIn(f.w().paths().videoFolder()).isEmpty());
    QVERIFY(f.prompt.shown.isEmpty());

    f.w().mnuok->trigger();
    QCOMPARE(f.column(u"teacher"_qs, u"语音留言"_qs), QVariantList{u"hello.wav"_qs});
    QCOMPARE(f.column(u"teacher"_qs, u"视频留言"_qs), QVariantList{u"old.avi"_qs});
}

void TestAttaching::sameNameInTheFolder_data()
{
    QTest::addColumn<QByteArray>("inFolder");
    // The answer column uses -1 when no question is expected, 1 for Yes and 0 for No.
    QTest::addColumn<int>("answer"); // -1: no question expected, else 1 for Yes and 0 for No
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("replaced");
    // The rows work as follows. When the content is identical, no question is asked and the name
    // is taken. When the content differs and the answer is No, the field keeps old.wav. When the
    // answer is Yes, the file is overwritten. The last row picks the folder's own file.
    QTest::newRow("same content") << QByteArray("chosen") << -1 << u"hello.wav"_qs << false;
    QTest::newRow("different, kept") << QByteArray("another record's") << 0 << u"old.wav"_qs << false;
    QTest::newRow("different, replaced") << QByteArray("another record's") << 1 << u"hello.wav"_qs << true;
    QTest::newRow("chosen from the folder") << QByteArray() << -1 << u"hello.wav"_qs << false;
}

void TestAttaching::sameNameInTheFolder()
{
    QFETCH(QByteArray, inFolder);
    QFETCH(int, answer);
    QFETCH(QString, field);
    QFETCH(bool, replaced);
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}, {u"语音留言"_qs, u"old.wav"_qs}});
    const QString music = f.w().paths().musicFolder();
    const QByteArray chosen = "chosen";
    QTemporaryDir disk;
    // Only the last row passes a null QByteArray(). The other rows hold non-null content, so null
    // alone marks "chosen from the folder".
    if (inFolder.isNull()) {
        // The user picks the file that is in the media folder already.
        f.dialogs.files << writeFile(music, u"hello.wav"_qs, chosen);
    } else {
        writeFile(music, u"hello.wav"_qs, inFolder);
        f.dialogs.files << writeFile(disk.path(), u"hello.wav"_qs, chosen);
    }
    // An answer is queued only when a question is expected. An unexpected question would find no
    // queued answer.
    if (answer >= 0)
        f.prompt.answers << (answer ? Prompt::Answer::Yes : Prompt::Answer::No);
    // This is read after the setup writes, so in the "chosen from the folder" row before already
    // equals chosen.
    const QByteArray before = readBytes(music + u"/hello.wav"_qs);

    f.w().mnuteacher->trigger();
    f.w().mnurepair->trigger();
    QTest::mouseDClick(voiceBox(f), Qt::LeftButton);

    QCOMPARE(f.prompt.messages().size(), 0);
    QCOMPARE(f.prompt.questions().size(), answer >= 0 ? 1 : 0);
    if (answer >= 0) {
        const FakePrompt::Shown q = f.prompt.questions().first();
        QVERIFY2(q.text.contains(u"hello.wav"_qs), qPrintable(q.text));
        // The question must default to No, so pressing Enter keeps the folder's file.
        QCOMPARE(q.defaultButton, Prompt::Answer::No);
    }
    QCOMPARE(voiceBox(f)->text(), field);
    QCOMPARE(readBytes(music + u"/hello.wav"_qs), replaced ? chosen : before);
    // Whatever the answer, the folder ends with the single hello.wav and no renamed second copy.
    QCOMPARE(filesIn(music), QStringList{u"hello.wav"_qs});
}

void TestAttaching::failedAttachingKeepsTheField_data()
{
    // The fault column selects how the attachment fails. The mentions and title columns give the
    // expected warning, or are empty when no prompt may appear.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("mentions"); // part of the error message; empty: no message
    QTest::addColumn<QString>("title");
    QTest::newRow("music folder removed") << u"noFolder"_qs << u"music"_qs << u"错误"_qs;
    QTest::newRow("chosen file gone") << u"noSource"_qs << u"gone.wav"_qs << u"错误"_qs;
    QTest::newRow("name longer than the column") << u"longName"_qs << u"语音留言"_qs << u"警告"_qs;
    QTest::newRow("copy cancelled") << u"cancel"_qs << QString() << QString();
}

void TestAttaching::failedAttachingKeepsTheField()
{
    QFETCH(QString, fault);
    QFETCH(QString, mentions);
    QFETCH(QString, title);
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}, {u"语音留言"_qs, u"old.wav"_qs}});
    const QString music = f.w().paths().musicFolder();
    QTemporaryDir disk;
    // noSource names a file that is never written. longName writes a 31-character name, 27
    // characters plus ".wav". Every other fault writes hello.wav of three copy chunks, so the copy
    // needs several steps.
    if (fault == u"noSource")
        f.dialogs.files << disk.filePath(u"gone.wav"_qs);
    else if (fault == u"longName")
        f.dialogs.files << writeFile(disk.path(), QString(27, u'长') + u".wav"_qs, "voice");
    else
        f.dialogs.files << writeFile(disk.path(), u"hello.wav"_qs, QByteArray(3 * kCopyChunkBytes, 'v'));
    // The music folder is removed after the fixture has made it, so the copy has nowhere to go.
    if (fault == u"noFolder")
        QVERIFY(QDir(music).removeRecursively());

    f.w().mnuteacher->trigger();
    f.w().mnurepair->trigger();
    auto* controller = f.w().view(RecordKind::Teacher)->findChild<AttachmentController*>(u"attachments"_qs);
    QVERIFY(controller);
    if (fault == u"cancel")
        controller->setProgressFactory([](const QString&) { return std::make_unique<CancellingProgress>(); });
    controller->Text10_DblClick();

    QCOMPARE(f.dialogs.requests.size(), 1);
    QCOMPARE(voiceBox(f)->text(), u"old.wav"_qs);
    // With the folder gone there is nothing to list. Otherwise a failed or cancelled copy must
    // leave no partial file behind.
    if (fault != u"noFolder")
        QVERIFY2(filesIn(music).isEmpty(), qPrintable(filesIn(music).join(u", "_qs)));
    if (mentions.isEmpty()) {
        QVERIFY(f.prompt.shown.isEmpty());
    } else {
        // Exactly one message is shown, as a Warning with the expected title. Its text must
        // contain the row's mentions text.
        QCOMPARE(f.prompt.shown.size(), 1);
        const FakePrompt::Shown& m = f.prompt.shown.first();
        QCOMPARE(m.kind, FakePrompt::Shown::Kind::Message);
        QVERIFY2(m.text.contains(mentions), qPrintable(m.text));
        QCOMPARE(m.title, title);
        QCOMPARE(m.icon, Prompt::Icon::Warning);
    }

    // The edit goes on and saves the field's old value.
    f.w().mnuok->trigger();
    // The confirm is not blocked by the failure and stores the field's unchanged old value.
    QCOMPARE(f.column(u"teacher"_qs, u"语音留言"_qs), QVariantList{u"old.wav"_qs});
}

void TestAttaching::classmateVoiceIsCopiedAndStored()
{
    MainWindowFixture f;
    QTemporaryDir disk;
    f.dialogs.files << writeFile(disk.path(), u"song.mp3"_qs, "ID3 song");
    // A new classmate record is added rather than an existing one edited, so the voice name and
    // the typed Text1 value must both reach the class table on confirm.
    f.w().mnustudent->trigger();
    f.w().mnuadd->trigger();
    box(f, RecordKind::Classmate, u"Text1"_qs)->setText(u"小明"_qs);
    QTest::mouseDClick(voiceBox(f, RecordKind::Classmate), Qt::LeftButton);
    QCOMPARE(f.dialogs.requests.size(), 1);
    QCOMPARE(f.dialogs.requests[0].title, kVoiceTitle);
    QCOMPARE(voiceBox(f, RecordKind::Classmate)->text(), u"song.mp3"_qs);
    QCOMPARE(readBytes(f.w().paths().musicFolder() + u"/song.mp3"_qs), QByteArray("ID3 song"));
    f.w().mnuok->trigger();
    // A successful attach and save shows no prompt at all.
    QVERIFY(f.prompt.shown.isEmpty());
    QCOMPARE(f.column(u"class"_qs, u"姓名"_qs), QVariantList{u"小明"_qs});
    QCOMPARE(f.column(u"class"_qs, u"语音留言"_qs), QVariantList{u"song.mp3"_qs});
}

void TestAttaching::attachedFilesPlayBack_data()
{
    // Each row's chosen column is the file name on disk. The name column is the value the field,
    // the media folder and the column end up with.
    QTest::addColumn<QString>("chosen"); // the file's name on the disk
    QTest::addColumn<QString>("name");   // what the field and the media folder get
    QTest::newRow("plain") << u"hello.wav"_qs << u"hello.wav"_qs;
    QTest::newRow("inner space") << u"my song.wav"_qs << u"my song.wav"_qs;
    // Playback trims the field, so the name is trimmed before it goes into the field and the folder.
    QTest::newRow("spaces around") << u" hello.wav  "_qs << u"hello.wav"_qs;
}

void TestAttaching::attachedFilesPlayBack()
{
    QFETCH(QString, chosen);
    QFETCH(QString, name);
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}});
    QTemporaryDir disk;
    // Two files are queued in order: the voice file, then a video whose name is the same name with
    // an "x" in front.
    f.dialogs.files << writeFile(disk.path(), chosen, "voice") << writeFile(disk.path(), u"x"_qs + chosen, "video");
    f.w().mnuteacher->trigger();
    f.w().mnurepair->trigger();
    QTest::mouseDClick(voiceBox(f), Qt::LeftButton);
    QTest::mouseDClick(videoBox(f), Qt::LeftButton);
    QVERIFY(f.prompt.shown.isEmpty());
    QCOMPARE(voiceBox(f)->text(), name);
    // The music folder holds exactly the expected name, trimmed in the "spaces around" row.
    QCOMPARE(filesIn(f.w().paths().musicFolder()), QStringList{name});
    f.w().mnuok->trigger();
    QCOMPARE(f.column(u"teacher"_qs, u"语音留言"_qs), QVariantList{name});

    // These two actions play the stored voice and video. The player must open both files in that
    // order with their original contents.
    f.w().mnuvidio->trigger();
    f.w().mnutv->trigger();
    QVERIFY(f.prompt.shown.isEmpty());
    QCOMPARE(f.player.opened.size(), 2);
    QCOMPARE(readBytes(f.player.opened[0]), QByteArray("voice"));
    QCOMPARE(readBytes(f.player.opened[1]), QByteArray("video"));
}

QTEST_MAIN(TestAttaching)
#include "tst_attaching.moc"
