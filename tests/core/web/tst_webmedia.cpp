/*
 * Checks GstWebMediaConverter end to end. initTestCase builds small media files with GStreamer
 * pipelines in a temporary folder, along with broken and mislabelled copies, and each test
 * converts one of them and examines the result. inspect reads a file back through decodebin twice:
 * once stopping at browser codecs to learn the container and coded streams, and once decoding
 * fully while buffer probes record the first and last timestamps of sound and pictures into a
 * mutex-guarded Collected record. Tests compare those findings before and after conversion, check
 * failure codes and reported paths, and use entries to prove the output folder holds only the
 * expected files.
 */
#include "TestFiles.h"

#include "core/web/GstWebMediaConverter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

#include <cmath>
#include <mutex>
#include <thread>

using namespace mb;
using namespace mb::web;
using Code = Status::Code;

namespace {

// The test's own sources, made on the spot. Locations are properties here too.
const char* const kWavTone = "audiotestsrc num-buffers=100 samplesperbuffer=882 freq=440 ! "
                             "audio/x-raw,rate=44100,channels=2 ! wavenc ! filesink name=sink";      // 2.0 s
// Like the tone above (100 × 882 = 88200 samples at 44100 Hz), 40 buffers of 400 samples at 8000
// Hz give 16000 samples, also 2.0 s, here mono.
const char* const kWavPhone = "audiotestsrc num-buffers=40 samplesperbuffer=400 wave=pink-noise ! "
                              "audio/x-raw,rate=8000,channels=1 ! wavenc ! filesink name=sink";      // 2.0 s
// With a title and an artist in its tags.
const char* const kMp3 = "audiotestsrc num-buffers=60 samplesperbuffer=1102 ! audio/x-raw,rate=22050,channels=1 ! "
                         "taginject tags=title=\"张三的秘密留言\",artist=\"电话一三八\" ! "
                         "lamemp3enc ! id3v2mux ! filesink name=sink";                               // 3.0 s
// 50 frames at 25/1 last 2 s, and 50 × 1764 = 88200 samples at 44100 Hz also last 2 s, so both
// streams match. The audio branch joins the muxer through the "mux." reference to the element
// named mux.
const char* const kAvi = "videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 ! "
                         "avenc_mpeg4 ! queue ! avimux name=mux ! filesink name=sink "
                         "audiotestsrc num-buffers=50 samplesperbuffer=1764 ! audio/x-raw,rate=44100,channels=2 ! "
                         "queue ! mux.";                                                            // 2.0 s
// Pictures only, with no audio branch; a Voice conversion of this file has no sound to take.
const char* const kAviSilent = "videotestsrc num-buffers=50 pattern=ball ! "
                               "video/x-raw,width=176,height=144,framerate=25/1 ! avenc_mpeg4 ! avimux ! "
                               "filesink name=sink";                                                // 2.0 s
// An MPEG program stream with MPEG-2 video and MP2 audio, each parsed before muxing.
const char* const kMpeg = "videotestsrc num-buffers=50 ! video/x-raw,width=352,height=288,framerate=25/1 ! "
                          "mpeg2enc ! mpegvideoparse ! queue ! mpegpsmux name=mux ! filesink name=sink "
                          "audiotestsrc num-buffers=50 samplesperbuffer=1764 ! audio/x-raw,rate=44100,channels=2 ! "
                          "avenc_mp2 ! mpegaudioparse ! queue ! mux.";                             // 2.0 s
// ASF holding WMV2 video and WMA2 audio, muxed through the libav ASF muxer.
const char* const kAsf = "videotestsrc num-buffers=50 ! video/x-raw,width=320,height=240,framerate=25/1 ! "
                         "avenc_wmv2 ! queue ! avmux_asf name=mux ! filesink name=sink "
                         "audiotestsrc num-buffers=50 samplesperbuffer=1764 ! audio/x-raw,rate=44100,channels=2 ! "
                         "avenc_wmav2 ! queue ! mux.";                                              // 2.0 s
// 300 frames at 25/1 last 12 s; stopsAtItsBounds measures its limits against this length, for
// example 2000 bytes per second × 12 s = 24000.
const char* const kLongVideo = "videotestsrc num-buffers=300 pattern=snow ! "
                               "video/x-raw,width=640,height=480,framerate=25/1 ! avenc_mpeg4 ! avimux ! "
                               "filesink name=sink";                                                // 12 s
// A single PNG picture, saved later under the name picture.avi.
const char* const kPng = "videotestsrc num-buffers=1 ! video/x-raw,width=64,height=48 ! pngenc ! filesink name=sink";

// Deleter for ElementPtr: gst_parse_launch and gst_bin_get_by_name hand back references the caller
// owns, so each ElementPtr drops one when it leaves scope.
struct Unref {
    void operator()(gpointer p) const { gst_object_unref(p); }
};
using ElementPtr = std::unique_ptr<GstElement, Unref>;

// Runs a pipeline until its end; empty when it ended well, else the error.
QString runToEnd(GstElement* pipeline, int seconds = 60)
{
    // The bus is a new reference, released at the end.
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // Blocks up to `seconds` for the first end-of-stream or error, skipping every other message
    // type; a null result means neither came in time. The default 60 becomes 60 × GST_SECOND
    // nanoseconds.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, GstClockTime(seconds) * GST_SECOND,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    QString error;
    if (!message) {
        error = QStringLiteral("timed out");
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* e = nullptr;
        // Only the GError is asked for, not the debug string, and that GError is freed here.
        gst_message_parse_error(message, &e, nullptr);
        error = QString::fromUtf8(e->message);
        g_error_free(e);
    }
    if (message)
        gst_message_unref(message);
    // Returning to NULL stops the streaming threads before the caller drops the pipeline; this
    // happens on success, on error and on timeout alike.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(bus);
    return error;
}

// Builds one source file: parses the description, points the element named sink at path, and runs
// to the end. Returns false with a warning on a parse or run error.
bool makeMedia(const char* description, const QString& path)
{
    GError* error = nullptr;
    // With FATAL_ERRORS, a missing element such as an uninstalled encoder fails the parse instead
    // of yielding a partial pipeline.
    ElementPtr pipeline(gst_parse_launch_full(description, nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error));
    if (error) {
        qWarning("%s", error->message);
        g_error_free(error);
        return false;
    }
    // Every description must name its file sink "sink". The path is set as a property rather than
    // written into the text, so spaces or '!' in it are never read as pipeline syntax.
    ElementPtr sink(gst_bin_get_by_name(reinterpret_cast<GstBin*>(pipeline.get()), "sink"));
    g_object_set(sink.get(), "location", QFile::encodeName(path).constData(), nullptr);
    const QString failed = runToEnd(pipeline.get());
    if (!failed.isEmpty())
        qWarning("%s", qPrintable(failed));
    return failed.isEmpty();
}

// What a file holds, as a player finds it: the container, each stream's coded form, and how long the decoded
// sound and pictures last when decoded to the end.
struct Inspection {
    // Structure name that typefind reports for the whole file, for example video/webm.
    QString container;
    QStringList streams;      // caps of each stream, coded as a browser takes it or else decoded
    double soundSeconds = 0;  // from the first decoded sound to the end of the last
    double pictureSeconds = 0;
    // Taken from the last video stream's caps in the first pass; stays 0 when there is no video
    // stream.
    int width = 0;
    int height = 0;
    // The first error of the two passes; empty when both ran to the end.
    QString error;
};

// Shared by the callbacks of one pass. pad-added handlers and buffer probes run on streaming
// threads, hence the mutex around every write. Starts begin as GST_CLOCK_TIME_NONE, the largest
// clock value, so the first std::min takes the first timestamp; ends begin at 0 for std::max.
struct Collected {
    // Set by pass so that collectPad can add sinks to the running pipeline; it is not owned here.
    GstElement* pipeline;
    std::mutex mutex;
    QString container;
    QStringList caps;
    GstClockTime soundStart = GST_CLOCK_TIME_NONE;
    GstClockTime soundEnd = 0;
    GstClockTime pictureStart = GST_CLOCK_TIME_NONE;
    GstClockTime pictureEnd = 0;
};

// Buffer probe on each decodebin output pad. It widens the sound or picture span by the buffer's
// timestamp and end, then lets the buffer through unchanged. Example: a buffer at PTS 1.96 s with
// duration 0.04 s pushes the end to 2.00 s.
GstPadProbeReturn measure(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* c = static_cast<Collected*>(data);
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    // A buffer without a timestamp cannot be placed in time, so it is passed on uncounted.
    if (!GST_BUFFER_PTS_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    const GstClockTime end = GST_BUFFER_PTS(buffer) +
                             (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // Pads whose caps are missing, or are not audio/, count as pictures.
    const bool sound = caps && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "audio/");
    if (caps)
        gst_caps_unref(caps);
    std::lock_guard lock(c->mutex);
    GstClockTime& first = sound ? c->soundStart : c->pictureStart;
    GstClockTime& last = sound ? c->soundEnd : c->pictureEnd;
    first = std::min(first, GST_BUFFER_PTS(buffer));
    last = std::max(last, end);
    return GST_PAD_PROBE_OK;
}

// have-type handler of decodebin's typefind: keeps the name of the first caps structure as the
// container. A later signal would overwrite it.
void collectType(GstElement*, guint, GstCaps* caps, gpointer data)
{
    auto* c = static_cast<Collected*>(data);
    std::lock_guard lock(c->mutex);
    c->container = QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
}

// pad-added handler: records the pad's caps text, puts the measuring probe on the pad, and ends it
// in a new fakesink so data flows through to the end.
void collectPad(GstElement*, GstPad* pad, gpointer data)
{
    auto* c = static_cast<Collected*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (caps) {
        gchar* text = gst_caps_to_string(caps);
        std::lock_guard lock(c->mutex);
        c->caps << QString::fromUtf8(text);
        g_free(text);
        gst_caps_unref(caps);
    }
    // The probe goes on before linking, so the first buffer that flows is already counted.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, measure, c, nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // With sync off, the pass runs as fast as decoding allows instead of in real time.
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add(reinterpret_cast<GstBin*>(c->pipeline), sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    // The pipeline is already playing when pads appear; without this call the new sink would stay
    // in NULL and refuse the data.
    gst_element_sync_state_with_parent(sink);
}

// Runs `filesrc ! decodebin` over the file to its end, collecting what decodebin finds and gives.
QString pass(const char* description, const QString& path, Collected* c)
{
    // The description must name filesrc "src" and decodebin "demux"; the location is again set as
    // a property.
    ElementPtr pipeline(gst_parse_launch(description, nullptr));
    c->pipeline = pipeline.get();
    GstBin* bin = reinterpret_cast<GstBin*>(pipeline.get());
    ElementPtr src(gst_bin_get_by_name(bin, "src"));
    g_object_set(src.get(), "location", QFile::encodeName(path).constData(), nullptr);
    ElementPtr demux(gst_bin_get_by_name(bin, "demux"));
    g_signal_connect_data(demux.get(), "pad-added", reinterpret_cast<GCallback>(collectPad), c, nullptr,
                          GConnectFlags(0));
    // typefind is the element decodebin creates inside itself under that name; its have-type
    // signal gives the container.
    ElementPtr find(gst_bin_get_by_name(reinterpret_cast<GstBin*>(demux.get()), "typefind"));
    g_signal_connect_data(find.get(), "have-type", reinterpret_cast<GCallback>(collectType), c, nullptr,
                          GConnectFlags(0));
    // Returns at end of stream or on an error, leaving every callback's findings in c.
    return runToEnd(pipeline.get());
}

Inspection inspect(const QString& path)
{
    Inspection found;
    Collected parsed;
    // decodebin stops at the coded forms a browser takes, and decodes any other (which then shows as raw).
    found.error = pass("filesrc name=src ! decodebin name=demux caps=audio/x-opus;video/x-vp8;audio/x-raw;video/x-raw",
                       path, &parsed);
    found.streams = parsed.caps;
    found.container = parsed.container;
    // Width and height come from the video caps string, parsed back into caps. With several video
    // streams the last one wins, and a missing field leaves the value unchanged.
    for (const QString& caps : std::as_const(found.streams)) {
        if (caps.startsWith(u"video/")) {
            GstCaps* c = gst_caps_from_string(caps.toUtf8().constData());
            gst_structure_get_int(gst_caps_get_structure(c, 0), "width", &found.width);
            gst_structure_get_int(gst_caps_get_structure(c, 0), "height", &found.height);
            gst_caps_unref(c);
        }
    }
    // A second, fully decoding pass measures the spans on raw sound and pictures. The first pass's
    // probes also ran, but its record is used only for caps and the container.
    Collected decoded;
    const QString decodeError = pass("filesrc name=src ! decodebin name=demux", path, &decoded);
    // When both passes fail, the first pass's error is kept.
    if (found.error.isEmpty())
        found.error = decodeError;
    // Some containers (MPEG) start their clock past zero.
    if (decoded.soundEnd > 0)
        found.soundSeconds = double(decoded.soundEnd - decoded.soundStart) / GST_SECOND;
    // An end still at 0 means no stream of that kind was measured; the seconds then stay 0 instead
    // of subtracting GST_CLOCK_TIME_NONE. Example: start 0.5 s and end 2.5 s give 2.0 s, as for
    // sound above.
    if (decoded.pictureEnd > 0)
        found.pictureSeconds = double(decoded.pictureEnd - decoded.pictureStart) / GST_SECOND;
    return found;
}

// Reduces each caps string to its media type, the text before the first comma, and sorts. So
// "video/x-vp8, width=(int)320, …" and "audio/x-opus, …" compare as {audio/x-opus, video/x-vp8}
// whatever order the streams were found in.
QStringList streamKinds(const QStringList& streams)
{
    QStringList kinds;
    for (const QString& caps : streams)
        kinds << caps.section(QLatin1Char(','), 0, 0);
    kinds.sort();
    return kinds;
}

// Hidden and system entries are listed too, so a leftover dot-file still shows. Sorting makes the
// lists comparable with QCOMPARE.
QStringList entries(const QString& folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    names.sort();
    return names;
}

} // namespace

// Each private slot is a test; the _data slots supply its rows, with one run per row.
class TestWebMedia : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void convertsForBrowsers_data();
    void convertsForBrowsers();
    void refusesWhatItCannotConvert_data();
    void refusesWhatItCannotConvert();
    void namesAreNeverPartOfAPipeline();
    void theSourcesWordsStayBehind();
    void stopsAtItsBounds_data();
    void stopsAtItsBounds();
    void convertsOnSeveralThreadsAtOnce();

private:
    // Holds the generated sources under src/ for the whole run.
    QTemporaryDir m_dir;
    QString source(const char* name) const { return m_dir.filePath(QStringLiteral("src/") + QLatin1StringView(name)); }
};

// Makes every source once before the tests run; a failed pipeline fails the case with the file's
// name.
void TestWebMedia::initTestCase()
{
    // Must precede any other GStreamer call in the process.
    gst_init(nullptr, nullptr);
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("src")));
    const struct {
        const char* name;
        const char* description;
    } made[] = {{"tone.wav", kWavTone},     {"phone.wav", kWavPhone}, {"voice.mp3", kMp3},
                {"clip.avi", kAvi},         {"silent.avi", kAviSilent},
                {"clip.mpg", kMpeg},        {"clip.asf", kAsf},       {"long.avi", kLongVideo},
                {"picture.avi", kPng}};
    for (const auto& m : made)
        QVERIFY2(makeMedia(m.description, source(m.name)), m.name);
    // Plain text that is not sound despite its .wav name.
    QVERIFY(writeBytes(source("notes.wav"), QByteArrayLiteral("这不是声音，只是一段文字。\nJust some text.\n")));
    QVERIFY(writeBytes(source("empty.wav"), {}));
    const QByteArray wav = readBytes(source("tone.wav"));
    // Keeps only the first 30 bytes of the good tone. The next two files cut into the data
    // instead, at half the wav and two fifths of the avi.
    QVERIFY(writeBytes(source("cut-header.wav"), wav.left(30)));
    QVERIFY(writeBytes(source("cut.wav"), wav.left(wav.size() / 2)));
    const QByteArray avi = readBytes(source("clip.avi"));
    QVERIFY(writeBytes(source("cut.avi"), avi.left(avi.size() * 2 / 5)));
}

// Kinds are stored as int and cast back to WebMediaKind in the test. The clip.avi Voice row takes
// only the sound, and tone.wav as Video still gets video/webm with a single opus stream.
void TestWebMedia::convertsForBrowsers_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("streams"); // the coded streams of the result
    QTest::addColumn<QString>("mime");
    const int voice = int(WebMediaKind::Voice);
    const int video = int(WebMediaKind::Video);
    const QStringList opus{u"audio/x-opus"_qs};
    const QStringList vp8{u"video/x-vp8"_qs};
    const QStringList both{u"audio/x-opus"_qs, u"video/x-vp8"_qs};
    QTest::newRow("wav, stereo 44.1 kHz") << voice << u"tone.wav"_qs << opus << u"audio/webm"_qs;
    QTest::newRow("wav, mono 8 kHz") << voice << u"phone.wav"_qs << opus << u"audio/webm"_qs;
    QTest::newRow("mp3 with its tags") << voice << u"voice.mp3"_qs << opus << u"audio/webm"_qs;
    QTest::newRow("the sound of a video") << voice << u"clip.avi"_qs << opus << u"audio/webm"_qs;
    QTest::newRow("avi, mpeg-4 and pcm") << video << u"clip.avi"_qs << both << u"video/webm"_qs;
    QTest::newRow("avi without sound") << video << u"silent.avi"_qs << vp8 << u"video/webm"_qs;
    QTest::newRow("mpeg program stream") << video << u"clip.mpg"_qs << both << u"video/webm"_qs;
    QTest::newRow("asf, wmv and wma") << video << u"clip.asf"_qs << both << u"video/webm"_qs;
    QTest::newRow("a video of sound only") << video << u"tone.wav"_qs << opus << u"video/webm"_qs;
}

// The result is WebM with the streams a browser decodes, as long as the source (within 0.1 s), the pictures at
// their size; the folder holds the result only.
void TestWebMedia::convertsForBrowsers()
{
    QFETCH(int, kind);
    QFETCH(QString, file);
    QFETCH(QStringList, streams);
    QFETCH(QString, mime);
    const QString path = m_dir.filePath(u"src/"_qs + file);
    // The source is measured first; its spans and picture size are what the result must match.
    const Inspection before = inspect(path);
    QVERIFY2(before.error.isEmpty(), qPrintable(before.error));

    QTemporaryDir out;
    GstWebMediaConverter converter;
    const Result<WebMediaFile> made =
        converter.convert(WebMediaKind(kind), path, out.filePath(u"message"_qs));
    QVERIFY2(made, qPrintable(made.toString()));
    QCOMPARE(made->file, out.filePath(u"message.webm"_qs));
    QCOMPARE(made->mimeType, mime);
    // Only the result may remain in the folder, with no temporary or partial files.
    QCOMPARE(entries(out.path()), QStringList{u"message.webm"_qs});

    const Inspection after = inspect(made->file);
    QVERIFY2(after.error.isEmpty(), qPrintable(after.error));
    QVERIFY2(after.container == u"video/webm" || after.container == u"audio/webm", qPrintable(after.container));
    QCOMPARE(streamKinds(after.streams), streams);
    if (streams.contains(u"audio/x-opus"_qs)) {
        // Requiring more than 1 s of measured sound keeps two zero spans from passing the 0.1 s
        // comparison. Example: a 2.0 s tone converted to 2.03 s passes, while 1.85 s fails.
        QVERIFY(before.soundSeconds > 1.0);
        QVERIFY2(std::abs(after.soundSeconds - before.soundSeconds) <= 0.1,
                 qPrintable(u"%1 s from %2 s"_qs.arg(after.soundSeconds).arg(before.soundSeconds)));
    }
    if (streams.contains(u"video/x-vp8"_qs)) {
        QVERIFY(before.pictureSeconds > 1.0);
        QVERIFY2(std::abs(after.pictureSeconds - before.pictureSeconds) <= 0.1,
                 qPrintable(u"%1 s from %2 s"_qs.arg(after.pictureSeconds).arg(before.pictureSeconds)));
        QCOMPARE(after.width, before.width);
        QCOMPARE(after.height, before.height);
    }
}

void TestWebMedia::refusesWhatItCannotConvert_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<int>>("codes"); // any of these
    const int voice = int(WebMediaKind::Voice);
    const int video = int(WebMediaKind::Video);
    QTest::newRow("a text named .wav") << voice << u"notes.wav"_qs << QList<int>{int(Code::MediaNotRecognised)};
    QTest::newRow("an empty file") << voice << u"empty.wav"_qs << QList<int>{int(Code::MediaNotRecognised)};
    // A file cut this early may be reported as unrecognised, cut short or damaged, and each is
    // accepted.
    QTest::newRow("a wav cut in its header")
        << voice << u"cut-header.wav"_qs
        << QList<int>{int(Code::MediaCutShort), int(Code::MediaNotRecognised), int(Code::MediaDamaged)};
    QTest::newRow("a wav cut part way") << voice << u"cut.wav"_qs << QList<int>{int(Code::MediaCutShort)};
    QTest::newRow("an avi cut part way")
        << video << u"cut.avi"_qs << QList<int>{int(Code::MediaCutShort), int(Code::MediaDamaged)};
    QTest::newRow("a picture named .avi") << video << u"picture.avi"_qs << QList<int>{int(Code::MediaNotRecognised)};
    QTest::newRow("a voice from a video without sound")
        << voice << u"silent.avi"_qs << QList<int>{int(Code::MediaNoStream)};
    // gone.wav is never made.
    QTest::newRow("a file that is not there") << voice << u"gone.wav"_qs << QList<int>{int(Code::SourceMissing)};
    // "." names the src folder itself.
    QTest::newRow("a folder") << video << u"."_qs << QList<int>{int(Code::CannotOpenFile)};
}

// Each fails with its reason, naming the source, and leaves nothing in the target's folder.
void TestWebMedia::refusesWhatItCannotConvert()
{
    QFETCH(int, kind);
    QFETCH(QString, file);
    QFETCH(QList<int>, codes);
    // cleanPath turns src/. into src, so the path the status reports can be compared exactly.
    const QString path = QDir::cleanPath(m_dir.filePath(u"src/"_qs + file));
    QTemporaryDir out;
    GstWebMediaConverter converter;
    const Result<WebMediaFile> made = converter.convert(WebMediaKind(kind), path, out.filePath(u"message"_qs));
    // On an unexpected success, the made file's path is shown as the message.
    QVERIFY2(!made, qPrintable(made ? made->file : QString()));
    QVERIFY2(codes.contains(int(made.code())), qPrintable(made.toString()));
    // Every failure must name the source path it was given.
    QCOMPARE(made.status().details().path, path);
    QCOMPARE(entries(out.path()), QStringList());
}

// Names that a pipeline description would read as its own syntax convert like any other, and write nowhere else.
void TestWebMedia::namesAreNeverPartOfAPipeline()
{
    QTemporaryDir dir;
    // The name holds quotes, '!' and text that, if spliced into a pipeline description, would add
    // a filesink writing escaped.wav in the working folder.
    const QString odd = u"张三的 \"留言\" 'ok' ! filesink location=escaped.wav name=x"_qs;
    const QString path = dir.filePath(odd + u".wav"_qs);
    QVERIFY(QFile::copy(source("tone.wav"), path));
    QVERIFY(QDir(dir.path()).mkdir(u"出口 ! 目录"_qs));
    const QString out = dir.filePath(u"出口 ! 目录"_qs);
    GstWebMediaConverter converter;
    for (const WebMediaKind kind : {WebMediaKind::Voice, WebMediaKind::Video}) {
        // Each kind gets its own stem inside the folder whose name also holds '!'.
        const QString stem = QDir(out).filePath(odd + (kind == WebMediaKind::Voice ? u" 声"_qs : u" 影"_qs));
        const Result<WebMediaFile> made = converter.convert(kind, path, stem);
        QVERIFY2(made, qPrintable(made.toString()));
        QCOMPARE(made->file, stem + u".webm"_qs);
        // tone.wav has no pictures, so the Video kind also yields sound only.
        QCOMPARE(streamKinds(inspect(made->file).streams), QStringList{u"audio/x-opus"_qs});
    }
    QStringList expected{odd + u" 声.webm"_qs, odd + u" 影.webm"_qs};
    expected.sort();
    QCOMPARE(entries(out), expected);
    expected = QStringList{odd + u".wav"_qs, u"出口 ! 目录"_qs};
    expected.sort();
    QCOMPARE(entries(dir.path()), expected);
    // A relative path, so this checks the working folder where a parsed description would have
    // written.
    QVERIFY(!QFile::exists(u"escaped.wav"_qs));
}

// A title or an artist of the source (a name, a telephone number) is not in the result.
void TestWebMedia::theSourcesWordsStayBehind()
{
    const QByteArray title = u"张三的秘密留言"_qs.toUtf8();
    const QByteArray artist = u"电话一三八"_qs.toUtf8();
    const QByteArray mp3 = readBytes(source("voice.mp3"));
    // Confirms the source really holds both strings as UTF-8 bytes, so their absence from the
    // result means something.
    QVERIFY2(mp3.contains(title) && mp3.contains(artist), "the source carries the words");
    QTemporaryDir out;
    GstWebMediaConverter converter;
    const Result<WebMediaFile> made = converter.convert(WebMediaKind::Voice, source("voice.mp3"), out.filePath(u"m"_qs));
    QVERIFY2(made, qPrintable(made.toString()));
    const QByteArray webm = readBytes(made->file);
    // A result over 1000 bytes rules out passing merely by being empty.
    QVERIFY(webm.size() > 1000);
    QVERIFY(!webm.contains(title));
    QVERIFY(!webm.contains(artist));
}

// Each row sets one bound against the 12 s long.avi. Time rows leave the byte fields unused, and
// size rows allow 60 s. limit is the bound the failure must report: 20000 from the floor alone, or
// 2000 bytes per second × 12 s = 24000 when the floor is 0.
void TestWebMedia::stopsAtItsBounds_data()
{
    QTest::addColumn<double>("floorSeconds");
    QTest::addColumn<double>("secondsPerSecond");
    QTest::addColumn<qint64>("floorBytes");
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::addColumn<int>("code");
    QTest::addColumn<qint64>("limit");
    QTest::newRow("time") << 0.5 << 0.0 << qint64(1) << qint64(1) << int(Code::MediaTooSlow) << qint64(1);
    QTest::newRow("time per second") << 0.0 << 0.05 << qint64(1) << qint64(1) << int(Code::MediaTooSlow) << qint64(1);
    QTest::newRow("size") << 60.0 << 0.0 << qint64(20000) << qint64(0) << int(Code::MediaTooLarge) << qint64(20000);
    QTest::newRow("size per second")
        << 60.0 << 0.0 << qint64(0) << qint64(2000) << int(Code::MediaTooLarge) << qint64(24000);
}

// A conversion past its time or its size is stopped, fails, and leaves nothing; the same source converts within
// the usual limits.
void TestWebMedia::stopsAtItsBounds()
{
    QFETCH(double, floorSeconds);
    QFETCH(double, secondsPerSecond);
    QFETCH(qint64, floorBytes);
    QFETCH(qint64, bytesPerSecond);
    QFETCH(int, code);
    QFETCH(qint64, limit);
    // Byte fields are set only in size rows; time rows keep WebMediaLimits' byte fields as
    // constructed.
    const bool timed = Code(code) == Code::MediaTooSlow;
    WebMediaLimits limits;
    limits.floorSeconds = floorSeconds;
    limits.secondsPerSecond = secondsPerSecond;
    if (!timed) {
        limits.floorBytes = floorBytes;
        limits.bytesPerSecond = bytesPerSecond;
    }
    QTemporaryDir out;
    GstWebMediaConverter bounded(limits);
    QElapsedTimer clock;
    clock.start();
    const Result<WebMediaFile> stopped = bounded.convert(WebMediaKind::Video, source("long.avi"), out.filePath(u"v"_qs));
    const qint64 stoppedAfter = clock.elapsed();
    QVERIFY(!stopped);
    QCOMPARE(int(stopped.code()), code);
    if (timed) {
        // A timed stop must return within 5000 ms and report a limit of at most 1; the first row's
        // floor is 0.5.
        QVERIFY2(stoppedAfter < 5000, qPrintable(QString::number(stoppedAfter)));
        QVERIFY(stopped.status().details().limit <= limit);
    } else {
        QCOMPARE(stopped.status().details().limit, limit);
    }
    QCOMPARE(entries(out.path()), QStringList());

    // The same source converts with default limits, tying the failure to the bound; in size rows
    // the result must also exceed that bound.
    GstWebMediaConverter usual;
    const Result<WebMediaFile> made = usual.convert(WebMediaKind::Video, source("long.avi"), out.filePath(u"v"_qs));
    QVERIFY2(made, qPrintable(made.toString()));
    if (!timed)
        QVERIFY(QFileInfo(made->file).size() > limit);
}

// Conversions on two threads at once, each with its converter and with one shared, all complete.
void TestWebMedia::convertsOnSeveralThreadsAtOnce()
{
    QTemporaryDir out;
    GstWebMediaConverter shared;
    // Each slot starts as a MediaNotConverted error, so a thread that never stores a result fails
    // the checks below.
    std::vector<Result<WebMediaFile>> results(4, Result<WebMediaFile>(Status::error(Code::MediaNotConverted)));
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            GstWebMediaConverter own;
            // Threads 0 and 2 use their own converter, and 1 and 3 the shared one; 0 and 1 make
            // voice from tone.wav, and 2 and 3 make video from clip.avi. Each writes only its own
            // slot, and the vector is not resized meanwhile.
            WebMediaConverter& converter = i % 2 ? static_cast<WebMediaConverter&>(shared) : own;
            const WebMediaKind kind = i < 2 ? WebMediaKind::Voice : WebMediaKind::Video;
            // The distinct stems m0 to m3 keep the four outputs apart.
            results[size_t(i)] = converter.convert(kind, source(i < 2 ? "tone.wav" : "clip.avi"),
                                                   out.filePath(u"m%1"_qs.arg(i)));
        });
    }
    // The checks run only after every join, on the test's own thread.
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i) {
        const Result<WebMediaFile>& r = results[size_t(i)];
        QVERIFY2(r, qPrintable(r.toString()));
        QCOMPARE(streamKinds(inspect(r->file).streams),
                 i < 2 ? QStringList{u"audio/x-opus"_qs} : (QStringList{u"audio/x-opus"_qs, u"video/x-vp8"_qs}));
    }
    // Four results and nothing else remain in the folder.
    QCOMPARE(entries(out.path()).size(), 4);
}

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(TestWebMedia)
#include "tst_webmedia.moc"
