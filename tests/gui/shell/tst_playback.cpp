/*
 * Checks how the main window plays a record's voice or video message through the fixture's player.
 * A command on the teacher or classmate view takes the field text, trims it, resolves it under the
 * music or vidio folder and opens it. Video shows the Form6 player in an MDI sub-window, while
 * audio keeps that window hidden. The helpers find that sub-window and count holders, and
 * VisibilityLog, an application-wide event filter, tags each show and hide event with the number
 * of prompt boxes seen so far, so a test can order the window's visibility against error messages.
 * Further tests cover stop, close and the settings applied to each new player.
 */
#include "MainWindowFixture.h"
#include "TestFiles.h"

#include "gui/views/Form6.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

using namespace mb;

namespace {

// Every voice failure shows the audio text and every video failure shows the video text, whatever
// the cause.
const QString kAudioFailure = u"请查看音频文件是否添加或者视频格式不正确"_qs;
const QString kVideoFailure = u"请查看视频文件是否添加或者视频格式不正确"_qs;

// Returns the player's parent as a sub-window, or null when there is no player window or its
// parent is not a QMdiSubWindow.
QMdiSubWindow* playerHolder(MainWindowFixture& f)
{
    Form6* player = f.w().playerWindow();
    return player ? qobject_cast<QMdiSubWindow*>(player->parentWidget()) : nullptr;
}

// True only when both the holder and the player inside it are visible; a hidden holder counts as
// not showing.
bool playerShowing(MainWindowFixture& f)
{
    QMdiSubWindow* holder = playerHolder(f);
    return holder && holder->isVisible() && f.w().playerWindow()->isVisible();
}

// Child windows of the main window that hold a player window, dead or alive.
int playerHolders(MainWindowFixture& f)
{
    int n = 0;
    for (QMdiSubWindow* s : f.w().mdiArea()->subWindowList())
        n += qobject_cast<Form6*>(s->widget()) ? 1 : 0;
    return n;
}

// Records each time the player window is shown or hidden, with the number of boxes shown by then.
class VisibilityLog : public QObject {
public:
    // Installing on qApp lets the filter see events of every object, including holders created
    // later. The prompt is held by reference and must outlive the log.
    explicit VisibilityLog(const FakePrompt& prompt) : m_prompt(prompt) { qApp->installEventFilter(this); }
    ~VisibilityLog() override { qApp->removeEventFilter(this); }

    // Whether the window was showing when `boxes` boxes had been shown; empty when it was never shown or hidden.
    QString stateWhen(qsizetype boxes) const
    {
        // Keeps the last state recorded while at most `boxes` boxes had been shown. With events
        // (shown, 0) and (hidden, 1), boxes 0 gives "shown" and boxes 1 gives "hidden".
        QString state;
        for (const auto& [shown, count] : m_events)
            if (count <= boxes)
                state = shown ? u"shown"_qs : u"hidden"_qs;
        return state;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            // Only sub-windows whose widget is a Form6 are logged; show and hide events of other
            // windows are ignored.
            auto* holder = qobject_cast<QMdiSubWindow*>(watched);
            if (holder && qobject_cast<Form6*>(holder->widget()))
                m_events.append({event->type() == QEvent::Show, m_prompt.shown.size()});
        }
        // Returning false lets every event reach its target, so the log only observes.
        return false;
    }

private:
    const FakePrompt& m_prompt;
    // Pairs of (shown, boxes shown at that moment), in event order.
    QList<std::pair<bool, qsizetype>> m_events;
};

} // namespace

class TestPlayback : public QObject {
    Q_OBJECT
private slots:
    void playsTheCurrentRecordsMessage_data();
    void playsTheCurrentRecordsMessage();
    void unsavedFieldTextIsPlayed();
    void failedPlaybackIsReported_data();
    void failedPlaybackIsReported();
    void audioWhileAVideoPlaysHidesTheWindow();
    void noPlaybackOutsideTeacherAndClassmateViews();
    void stopAndCloseEndThePlayback();
    void playerSettings();
};

void TestPlayback::playsTheCurrentRecordsMessage_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("command"); // a menu item's name, or a toolbar key
    QTest::addColumn<QString>("file");    // under the application folder
    QTest::addColumn<bool>("video");
    // Surrounding spaces in the stored text are trimmed, but inner spaces are kept, as in my
    // clip.asf. Voice fields resolve under music and video fields under vidio.
    QTest::newRow("teacher voice, menu") << u"teacher"_qs << u"语音留言"_qs << u" hello.wav "_qs << u"mnuvidio"_qs
                                         << u"music/hello.wav"_qs << false;
    QTest::newRow("classmate voice, toolbar") << u"class"_qs << u"语音留言"_qs << u"hi.mp3"_qs << u"sing"_qs
                                              << u"music/hi.mp3"_qs << false;
    QTest::newRow("teacher video, toolbar") << u"teacher"_qs << u"视频留言"_qs << u"x.avi"_qs << u"vidio"_qs
                                            << u"vidio/x.avi"_qs << true;
    QTest::newRow("classmate video, menu") << u"class"_qs << u"视频留言"_qs << u"  my clip.asf"_qs << u"mnutv"_qs
                                           << u"vidio/my clip.asf"_qs << true;
}

void TestPlayback::playsTheCurrentRecordsMessage()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, stored);
    QFETCH(QString, command);
    QFETCH(QString, file);
    QFETCH(bool, video);
    MainWindowFixture f;
    f.insert(table, {{u"姓名"_qs, u"A"_qs}, {column, stored}});
    const QString path = f.dir.filePath(file);
    QVERIFY(writeBytes(path, "media"));
    (table == u"teacher" ? f.w().mnuteacher : f.w().mnustudent)->trigger();
    // An action with that object name is triggered; otherwise the string goes to the toolbar
    // handler as a button key.
    if (QAction* item = f.w().findChild<QAction*>(command))
        item->trigger();
    else
        f.w().Toolbar1_ButtonClick(command);

    // Success means no prompt, exactly one open with the resolved path, one holder, and a visible
    // player only for video.
    QVERIFY(f.prompt.shown.isEmpty());
    QCOMPARE(f.player.opened, QStringList{path});
    QVERIFY(f.w().playerWindow());
    QCOMPARE(playerShowing(f), video);
    QCOMPARE(f.w().playerWindow()->windowTitle(), video ? u"视频播放"_qs : u"播放"_qs);
    QCOMPARE(playerHolders(f), 1);
}

void TestPlayback::unsavedFieldTextIsPlayed()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}, {u"语音留言"_qs, u"old.wav"_qs}});
    QVERIFY(writeBytes(f.dir.filePath(u"music/new.wav"_qs), "new"));
    f.w().mnuteacher->trigger();
    f.w().mnurepair->trigger();
    // The edited but unsaved Text10 text is used instead of the stored old.wav, and its trailing
    // space is trimmed.
    f.w().view(RecordKind::Teacher)->findChild<QLineEdit*>(u"Text10"_qs)->setText(u"new.wav "_qs);
    f.w().mnuvidio->trigger();
    QVERIFY(f.prompt.shown.isEmpty());
    QCOMPARE(f.player.opened, QStringList{f.dir.filePath(u"music/new.wav"_qs)});
}

void TestPlayback::failedPlaybackIsReported_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("stored");  // the field's text
    QTest::addColumn<bool>("refused");    // the file is there but the player turns it down
    // Every row must fail with exactly one warning. Names that leave the folder through / or a
    // backslash, or that name the folder itself, are refused by name. In refused rows the file
    // exists but the player turns it down.
    QTest::newRow("audio, empty field") << false << QString() << false;
    QTest::newRow("audio, spaces only") << false << u"   "_qs << false;
    QTest::newRow("audio, missing file") << false << u"gone.wav"_qs << false;
    QTest::newRow("audio, refused") << false << u"bad.wav"_qs << true;
    QTest::newRow("audio, parent folder") << false << u"../gm.mdb"_qs << false;
    QTest::newRow("audio, backslash") << false << u"..\\gm.mdb"_qs << false;
    QTest::newRow("audio, the folder itself") << false << u" .. "_qs << false;
    QTest::newRow("video, empty field") << true << QString() << false;
    QTest::newRow("video, missing file") << true << u"gone.avi"_qs << false;
    QTest::newRow("video, refused") << true << u"bad.avi"_qs << true;
    QTest::newRow("video, parent folder") << true << u"../gm.mdb"_qs << false;
    QTest::newRow("video, backslash") << true << u"..\\gm.mdb"_qs << false;
}

void TestPlayback::failedPlaybackIsReported()
{
    QFETCH(bool, video);
    QFETCH(QString, stored);
    QFETCH(bool, refused);
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}, {video ? u"视频留言"_qs : u"语音留言"_qs, stored}});
    const QString folder = video ? f.w().paths().videoFolder() : f.w().paths().musicFolder();
    QString path;
    if (refused) {
        // The file exists so the name check passes, and listing the path in refused makes the
        // player's open fail.
        path = folder + u'/' + stored;
        QVERIFY(writeBytes(path, "not media"));
        f.player.refused << path;
    }
    // Names that leave the folder point at files that exist, so only the check on the name stops them.
    QVERIFY(QFile::exists(f.w().paths().database()));
    // A file literally named ..\gm.mdb exists inside the folder, so the backslash rows cannot fail
    // merely because the file is missing.
    QVERIFY(writeBytes(folder + u"/..\\gm.mdb"_qs, "a backslash is an ordinary character in a name here"));
    f.w().mnuteacher->trigger();
    const VisibilityLog log(f.prompt);
    (video ? f.w().mnutv : f.w().mnuvidio)->trigger();

    QCOMPARE(f.prompt.shown.size(), 1);
    const FakePrompt::Shown& box = f.prompt.shown.first();
    QCOMPARE(box.kind, FakePrompt::Shown::Kind::Message);
    QCOMPARE(box.text, video ? kVideoFailure : kAudioFailure);
    QCOMPARE(box.title, u"错误"_qs);
    QCOMPARE(box.icon, Prompt::Icon::Warning);
    QCOMPARE(f.player.opened, refused ? QStringList{path} : QStringList{});
    // The player window is created even when playback fails; it is just not left showing.
    QVERIFY(f.w().playerWindow());
    QVERIFY(!playerShowing(f));
    if (video) {
        // Shown before the message, hidden after it.
        QCOMPARE(log.stateWhen(0), u"shown"_qs);
        QCOMPARE(log.stateWhen(1), u"hidden"_qs);
    } else {
        QCOMPARE(log.stateWhen(1), QString()); // never shown
    }
}

// One player window serves both kinds. Audio played during a video hides the window but keeps the
// same Form6 and opens the voice file, and a later video shows that same holder again.
void TestPlayback::audioWhileAVideoPlaysHidesTheWindow()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}, {u"语音留言"_qs, u"v.wav"_qs}, {u"视频留言"_qs, u"x.avi"_qs}});
    QVERIFY(writeBytes(f.dir.filePath(u"music/v.wav"_qs), "voice"));
    QVERIFY(writeBytes(f.dir.filePath(u"vidio/x.avi"_qs), "video"));
    f.w().mnuteacher->trigger();
    f.w().mnutv->trigger();
    QVERIFY(playerShowing(f));
    Form6* window = f.w().playerWindow();
    f.w().mnuvidio->trigger();
    QVERIFY(!playerShowing(f));
    QCOMPARE(f.w().playerWindow(), window); // one player window
    QCOMPARE(f.player.opened,
             (QStringList{f.dir.filePath(u"vidio/x.avi"_qs), f.dir.filePath(u"music/v.wav"_qs)}));
    // fileName reports the file opened last, here the voice file.
    QCOMPARE(f.player.fileName(), f.dir.filePath(u"music/v.wav"_qs));
    // And back: the video shows the window again.
    f.w().mnutv->trigger();
    QVERIFY(playerShowing(f));
    QCOMPARE(playerHolders(f), 1);
    QVERIFY(f.prompt.shown.isEmpty());
}

void TestPlayback::noPlaybackOutsideTeacherAndClassmateViews()
{
    MainWindowFixture f;
    // With no view open, and then with the campus view, neither toolbar keys nor menu items create
    // a player, write to the player log or show a message.
    for (const char* key : {"sing", "vidio"})
        f.w().Toolbar1_ButtonClick(QString::fromLatin1(key));
    f.w().mnuvidio->trigger();
    f.w().mnutv->trigger();
    QVERIFY(!f.w().playerWindow());

    f.w().mnusign->trigger();
    QCOMPARE(f.w().state().recordKind, RecordKind::Campus);
    f.w().mnuvidio->trigger();
    f.w().mnutv->trigger();
    QVERIFY(!f.w().playerWindow());
    QCOMPARE(playerHolders(f), 0);
    QVERIFY(f.player.log.isEmpty());
    QVERIFY(f.prompt.shown.isEmpty());
}

void TestPlayback::stopAndCloseEndThePlayback()
{
    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}, {u"视频留言"_qs, u"x.avi"_qs}});
    QVERIFY(writeBytes(f.dir.filePath(u"vidio/x.avi"_qs), "video"));

    // Nothing played yet: nothing to see.
    f.w().Toolbar1_ButtonClick(u"stop"_qs);
    QVERIFY(!f.w().playerWindow());
    QCOMPARE(playerHolders(f), 0);

    f.w().mnuteacher->trigger();
    f.w().mnutv->trigger();
    QVERIFY(playerShowing(f));
    QCOMPARE(f.player.state(), MediaPlayer::State::Playing);
    // Stop closes the player and removes its window and holder at once, leaving the player stopped
    // with no file.
    f.w().Toolbar1_ButtonClick(u"stop"_qs);
    QVERIFY(!f.w().playerWindow());
    QCOMPARE(playerHolders(f), 0);
    QCOMPARE(f.player.log.last(), u"close"_qs);
    QCOMPARE(f.player.state(), MediaPlayer::State::Stopped);
    QVERIFY(f.player.fileName().isEmpty());

    // The next playback makes a new window; the user's close button ends it as "stop" does.
    f.player.log.clear();
    f.w().mnutv->trigger();
    QVERIFY(playerShowing(f));
    QCOMPARE(f.player.log, QStringList{u"open "_qs + f.dir.filePath(u"vidio/x.avi"_qs)});
    // close() on the holder returns true when the close is accepted. The window goes away later,
    // so QTRY_VERIFY polls until playerWindow is null.
    QVERIFY(playerHolder(f)->close());
    QTRY_VERIFY(!f.w().playerWindow());
    QCOMPARE(f.player.log.last(), u"close"_qs);
    QCOMPARE(playerHolders(f), 0);
    QVERIFY(f.prompt.shown.isEmpty());
}

void TestPlayback::playerSettings()
{
    // The expected volumes agree with 10^(v/2000): 0 gives 1.0, -2000 gives 0.1, and -600 gives
    // 10^-0.3, about 0.501, which is inside the 0.01 tolerance.
    QVERIFY(qAbs(linearVolume(-600) - 0.5) < 0.01);
    QCOMPARE(linearVolume(0), 1.0);
    QVERIFY(qAbs(linearVolume(-2000) - 0.1) < 1e-9);

    MainWindowFixture f;
    f.insert(u"teacher"_qs, {{u"姓名"_qs, u"A"_qs}, {u"语音留言"_qs, u"v.wav"_qs}});
    QVERIFY(writeBytes(f.dir.filePath(u"music/v.wav"_qs), "voice"));
    f.w().mnuteacher->trigger();
    f.w().mnuvidio->trigger();
    QVERIFY(qAbs(f.player.volume - 0.5) < 0.01);
    QCOMPARE(f.player.rate, 1.0);
    QCOMPARE(f.player.playCount, 1);

    // In force again for every window made after a stop.
    f.w().Toolbar1_ButtonClick(u"stop"_qs);
    // Setting the values to -1 shows that the window made after a stop applies volume, rate and
    // play count again instead of keeping what was there.
    f.player.volume = f.player.rate = -1;
    f.player.playCount = -1;
    f.w().mnuvidio->trigger();
    QVERIFY(qAbs(f.player.volume - 0.5) < 0.01);
    QCOMPARE(f.player.rate, 1.0);
    QCOMPARE(f.player.playCount, 1);
    QCOMPARE(f.player.surfaces, 1);
}

QTEST_MAIN(TestPlayback)
#include "tst_playback.moc"
