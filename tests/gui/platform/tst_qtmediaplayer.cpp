#include "core/common/Settings.h"
#include "FakeFileDialogs.h"
#include "FakePrompt.h"
#include "FakeShell.h"
#include "TestFiles.h"

#include "gui/shell/MDIForm1.h"
#include "core/storage/BookSession.h"
#include "gui/platform/QtMediaPlayer.h"
#include "core/storage/Database.h"
#include "gui/views/Form6.h"

#include <QDataStream>
#include <QEventLoop>
#include <QFile>
#include <QMdiSubWindow>
#include <QMediaPlayer>
#include <QProcess>
#include <QToolButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <numbers>

using namespace mb;

namespace {

// A mono 16-bit PCM wave of a 440 Hz tone.
QByteArray toneWave(int milliseconds, int rate = 22050)
{
    const qint32 samples = rate * milliseconds / 1000;
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    const auto tag = [&](const char* four) { s.writeRawData(four, 4); };
    tag("RIFF");
    s << qint32(36 + samples * 2);
    tag("WAVE");
    tag("fmt ");
    s << qint32(16) << qint16(1) << qint16(1) << qint32(rate) << qint32(rate * 2) << qint16(2) << qint16(16);
    tag("data");
    s << qint32(samples * 2);
    for (qint32 i = 0; i < samples; ++i)
        s << qint16(std::lround(8000 * std::sin(2 * std::numbers::pi * 440 * i / rate)));
    return out;
}

QByteArray noise(int size)
{
    QByteArray out(size, Qt::Uninitialized);
    QRandomGenerator gen(7);
    for (char& c : out)
        c = char(gen.bounded(256));
    return out;
}

// A one-track standard MIDI file: middle C for half a second at 120 beats a minute.
QByteArray shortMidi()
{
    const QByteArray track = QByteArray::fromHex("00903c64" // note on, C4
                                                 "8360803c00" // after 480 ticks, note off
                                                 "00ff2f00"); // end of track
    QByteArray out = QByteArray::fromHex("4d546864000000060000000101e0"); // MThd, format 0, 1 track, 480 ticks
    out += QByteArray::fromHex("4d54726b");
    QDataStream(&out, QIODevice::Append) << qint32(track.size());
    out += track;
    return out;
}

// Generous: the first playback loads the backend's plug-ins.
constexpr int kPatienceMs = 20000;

} // namespace

class TestQtMediaPlayer : public QObject {
    Q_OBJECT
private slots:
    void playsAShortWaveToItsEnd();
    void unplayableFileFailsOnce_data();
    void unplayableFileFailsOnce();
    void aFaultIsReportedOncePerFile_data();
    void aFaultIsReportedOncePerFile();
    void closeUnloadsTheFile();
    void playsOnAfterItsSurfaceIsGone();
    void aFileAfterAFailedOnePlays_data();
    void aFileAfterAFailedOnePlays();
    void mainWindowReportsAFileThePlayerTurnsDown();
    void offeredFormatsPlay_data();
    void offeredFormatsPlay();
};

void TestQtMediaPlayer::playsAShortWaveToItsEnd()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(u"tone.wav"_qs), toneWave(300));
    QtMediaPlayer player;
    player.setVolume(linearVolume(Form6::kVolumeHundredthsOfDecibel));
    player.setPlaybackRate(Form6::kRate);
    player.setPlayCount(Form6::kPlayCount);
    QVERIFY(qAbs(player.volume() - 0.5) < 0.01);
    QCOMPARE(player.playbackRate(), 1.0);
    QCOMPARE(player.playCount(), 1);

    QSignalSpy finished(&player, &MediaPlayer::finished);
    QSignalSpy failed(&player, &MediaPlayer::failed);
    QSignalSpy states(&player, &MediaPlayer::stateChanged);
    QSignalSpy durations(&player, &MediaPlayer::durationChanged);
    player.open(path);
    QCOMPARE(player.fileName(), path);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !failed.isEmpty(), kPatienceMs);
    QVERIFY2(failed.isEmpty(), qPrintable(u"the backend could not play a plain wave: "_qs +
                                          failed.value(0).value(0).toString()));
    QCOMPARE(finished.size(), 1);
    QVERIFY(!states.isEmpty());
    QCOMPARE(states.first().first().value<MediaPlayer::State>(), MediaPlayer::State::Playing);
    QCOMPARE(player.state(), MediaPlayer::State::Stopped);
    // The length of the media, not a measured time.
    QVERIFY(!durations.isEmpty());
    QVERIFY2(qAbs(player.duration() - 300) <= 50, qPrintable(QString::number(player.duration())));
}

void TestQtMediaPlayer::unplayableFileFailsOnce_data()
{
    QTest::addColumn<QByteArray>("bytes"); // null: no file at all
    QTest::newRow("random bytes") << noise(64 * 1024);
    QTest::newRow("truncated header") << toneWave(300).left(30);
    QTest::newRow("missing file") << QByteArray();
}

void TestQtMediaPlayer::unplayableFileFailsOnce()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"bad.wav"_qs);
    if (!bytes.isNull())
        writeFile(path, bytes);
    QtMediaPlayer player;
    QSignalSpy finished(&player, &MediaPlayer::finished);
    QSignalSpy failed(&player, &MediaPlayer::failed);
    player.open(path);
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || !finished.isEmpty(), kPatienceMs);
    QVERIFY(finished.isEmpty());
    QVERIFY(!failed.first().first().toString().isEmpty());
    QTRY_COMPARE(player.state(), MediaPlayer::State::Stopped);

    // A good file played to its end after it: whatever the backend still had to say about the bad one has been
    // said by then, and neither a second report of the fault nor a failure of the good file came.
    player.open(writeFile(dir.filePath(u"good.wav"_qs), toneWave(200)));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || failed.size() > 1, kPatienceMs);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(finished.size(), 1);
}

void TestQtMediaPlayer::aFaultIsReportedOncePerFile_data()
{
    // What the backend says, in order: e an error, i an invalid-media status, o the next file opened, c closed.
    QTest::addColumn<QString>("events");
    QTest::addColumn<int>("reports");
    QTest::newRow("error, then invalid status") << u"ei"_qs << 1;
    QTest::newRow("invalid status, then error") << u"ie"_qs << 1;
    QTest::newRow("the same error twice") << u"ee"_qs << 1;
    QTest::newRow("a fault in each of two files") << u"eioei"_qs << 2;
    QTest::newRow("nothing after the file is closed") << u"cei"_qs << 0;
    QTest::newRow("a fault, then closed, then more") << u"eiceie"_qs << 1;
}

// The rule, on the backend's signals sent by the test: one report per opened file, none without a file.
void TestQtMediaPlayer::aFaultIsReportedOncePerFile()
{
    QFETCH(QString, events);
    QFETCH(int, reports);
    QTemporaryDir dir;
    const QString tone = writeFile(dir.filePath(u"tone.wav"_qs), toneWave(2000));
    QtMediaPlayer player;
    auto* backend = player.findChild<QMediaPlayer*>();
    QVERIFY(backend);
    QSignalSpy failed(&player, &MediaPlayer::failed);
    player.open(tone);
    for (QChar event : events) {
        switch (event.unicode()) {
        case u'e':
            emit backend->errorOccurred(QMediaPlayer::FormatError, u"bad format"_qs);
            break;
        case u'i':
            emit backend->mediaStatusChanged(QMediaPlayer::InvalidMedia);
            break;
        case u'o':
            player.open(tone);
            break;
        case u'c':
            player.close();
            break;
        }
    }
    QCOMPARE(failed.size(), reports);
}

void TestQtMediaPlayer::closeUnloadsTheFile()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath(u"tone.wav"_qs), toneWave(2000));
    QtMediaPlayer player;
    QWidget holder;
    QWidget* surface = player.createVideoSurface(&holder);
    QCOMPARE(surface->parent(), &holder);
    QSignalSpy failed(&player, &MediaPlayer::failed);
    QSignalSpy finished(&player, &MediaPlayer::finished);
    player.open(path);
    QTRY_VERIFY_WITH_TIMEOUT(player.state() == MediaPlayer::State::Playing || !failed.isEmpty(), kPatienceMs);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
    player.close();
    QCOMPARE(player.state(), MediaPlayer::State::Stopped);
    QVERIFY(player.fileName().isEmpty());
    // Nothing is loaded: play does not restart the closed file.
    player.play();
    QCOMPARE(player.state(), MediaPlayer::State::Stopped);
    delete surface;

    // The next file plays to its end; the closed one and its lost surface brought no failure or end before it.
    player.open(writeFile(dir.filePath(u"short.wav"_qs), toneWave(200)));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !failed.isEmpty(), kPatienceMs);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
    QCOMPARE(finished.size(), 1);
}

void TestQtMediaPlayer::mainWindowReportsAFileThePlayerTurnsDown()
{
    // The main window's own player: a refusal arrives after the command has ended.
    QTemporaryDir dir;
    FakePrompt prompt;
    FakeFileDialogs dialogs;
    FakeShell shell;
    BookSession session(AppPaths(dir.path()), defaultDatabasePassword());
    MDIForm1 window(session, MDIForm1::Services{prompt, dialogs, shell, nullptr});
    window.setProgramEnder([] {});
    QVERIFY(window.MDIForm_Load());
    window.show();
    {
        Result<Database> db = Database::open(window.paths().database(), defaultDatabasePassword());
        QVERIFY2(db.isOk(), qPrintable(db.toString()));
        Result<Statement> insert =
            db->prepare(u"INSERT INTO teacher (姓名, 语音留言, 视频留言) VALUES ('A', 'tone.wav', 'bad.avi')"_qs);
        QVERIFY(insert.isOk());
        QVERIFY(insert->run().isOk());
    }
    writeFile(window.paths().musicFolder() + u"/tone.wav"_qs, toneWave(300));
    writeFile(window.paths().videoFolder() + u"/bad.avi"_qs, noise(64 * 1024));
    window.mnuteacher->trigger();

    window.mnutv->trigger();
    QVERIFY(window.playerWindow());
    auto* holder = qobject_cast<QMdiSubWindow*>(window.playerWindow()->parentWidget());
    QVERIFY(holder);
    QTRY_VERIFY_WITH_TIMEOUT(!prompt.shown.isEmpty(), kPatienceMs);
    QCOMPARE(prompt.shown.size(), 1);
    QCOMPARE(prompt.shown.first().text, u"请查看视频文件是否添加或者视频格式不正确"_qs);
    QVERIFY(!holder->isVisible());
    // The window's buttons show a stopped player.
    Form6* form = window.playerWindow();
    QTRY_VERIFY(form->playButton->isEnabled() && !form->pauseButton->isEnabled() && !form->stopButton->isEnabled());

    // The voice message plays to its end in the hidden window.
    auto* player = window.findChild<QtMediaPlayer*>();
    QVERIFY(player);
    QSignalSpy finished(player, &MediaPlayer::finished);
    window.mnuvidio->trigger();
    QCOMPARE(player->fileName(), window.paths().musicFolder() + u"/tone.wav"_qs);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || prompt.shown.size() > 1, kPatienceMs);
    QCOMPARE(prompt.shown.size(), 1);
    QVERIFY(!holder->isVisible());
}

void TestQtMediaPlayer::playsOnAfterItsSurfaceIsGone()
{
    QTemporaryDir dir;
    const QString longer = writeFile(dir.filePath(u"long.wav"_qs), toneWave(2000));
    const QString shorter = writeFile(dir.filePath(u"short.wav"_qs), toneWave(300));
    QtMediaPlayer player;
    auto* window = new QWidget;
    player.createVideoSurface(window);
    QSignalSpy failed(&player, &MediaPlayer::failed);
    QSignalSpy finished(&player, &MediaPlayer::finished);
    player.open(longer);
    QTRY_VERIFY_WITH_TIMEOUT(player.position() > 0 || !failed.isEmpty(), kPatienceMs);
    // The window goes while the player still plays into it.
    delete window;
    player.open(shorter);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !failed.isEmpty(), kPatienceMs);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
    QCOMPARE(player.fileName(), shorter);
}

void TestQtMediaPlayer::aFileAfterAFailedOnePlays_data()
{
    QTest::addColumn<bool>("modal"); // the failure is answered with a modal box, which runs its own event loop
    QTest::newRow("plain") << false;
    QTest::newRow("modal box") << true;
}

void TestQtMediaPlayer::aFileAfterAFailedOnePlays()
{
    QFETCH(bool, modal);
    QTemporaryDir dir;
    const QString bad = writeFile(dir.filePath(u"bad.avi"_qs), noise(64 * 1024));
    const QString good = writeFile(dir.filePath(u"tone.wav"_qs), toneWave(300));
    QtMediaPlayer player;
    QWidget window;
    player.createVideoSurface(&window);
    QSignalSpy finished(&player, &MediaPlayer::finished);
    QSignalSpy failed(&player, &MediaPlayer::failed);
    int boxes = 0;
    if (modal) {
        connect(&player, &MediaPlayer::failed, this, [&boxes] {
            QEventLoop box;
            QTimer::singleShot(300, &box, &QEventLoop::quit);
            box.exec();
            ++boxes;
        });
    }
    player.open(bad);
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), kPatienceMs);
    QCOMPARE(boxes, modal ? 1 : 0);
    // A file that does not play leaves the player stopped.
    QTRY_COMPARE(player.state(), MediaPlayer::State::Stopped);

    failed.clear();
    player.open(good);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !failed.isEmpty(), kPatienceMs);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
    QCOMPARE(finished.size(), 1);
}

void TestQtMediaPlayer::offeredFormatsPlay_data()
{
    // ffmpeg arguments that make half a second of the format, or empty for a file the test writes itself.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("make");
    const QStringList tone{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=frequency=440:duration=0.5"_qs};
    const QStringList picture{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=size=160x120:rate=10:duration=0.5"_qs};
    QTest::newRow("mp3") << u"voice.mp3"_qs << tone + QStringList{u"-c:a"_qs, u"libmp3lame"_qs};
    QTest::newRow("mid") << u"voice.mid"_qs << QStringList{};
    QTest::newRow("avi") << u"clip.avi"_qs
                         << tone + picture + QStringList{u"-c:v"_qs, u"mpeg4"_qs, u"-c:a"_qs, u"pcm_s16le"_qs};
    QTest::newRow("asf") << u"clip.asf"_qs
                         << tone + picture + QStringList{u"-c:v"_qs, u"wmv2"_qs, u"-c:a"_qs, u"wmav2"_qs};
}

// The formats the attachment dialogs offer play to their end (the wave has its own test above).
void TestQtMediaPlayer::offeredFormatsPlay()
{
    QFETCH(QString, name);
    QFETCH(QStringList, make);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (make.isEmpty()) {
        writeFile(path, shortMidi());
    } else {
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_qs, QStringList{u"-hide_banner"_qs, u"-loglevel"_qs, u"error"_qs, u"-y"_qs} + make +
                                       QStringList{path});
        QVERIFY2(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0,
                 qPrintable(u"ffmpeg (from the install script) could not make the file: "_qs +
                            QString::fromLocal8Bit(ffmpeg.readAllStandardError())));
    }
    QWidget window;
    window.resize(200, 150);
    QtMediaPlayer player;
    QWidget* surface = player.createVideoSurface(&window);
    surface->resize(window.size());
    window.show();
    QSignalSpy finished(&player, &MediaPlayer::finished);
    QSignalSpy failed(&player, &MediaPlayer::failed);
    player.open(path);
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !failed.isEmpty(), kPatienceMs);
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
    QCOMPARE(finished.size(), 1);
}

QTEST_MAIN(TestQtMediaPlayer)
#include "tst_qtmediaplayer.moc"
