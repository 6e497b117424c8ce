/*
 * Turns a voice or video file into WebM in two pipeline runs. probe prerolls the file into fake
 * sinks to learn its type, its sound and picture streams and its duration. convert then picks one
 * of three encoding pipelines, links decodebin's first audio and first video pad into it as they
 * appear, and writes to a temporary file. Pad probes drop tag and chapter events, record the
 * decoded time span and count bytes reaching the sink against a limit scaled by the duration.
 * waitFor polls the bus until end of stream, an error, the deadline or the byte limit, and only a
 * complete, long enough result is renamed onto the target.
 */
#include "core/web/GstWebMediaConverter.h"
#include "core/web/DefaultWebMedia.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <mutex>


namespace mb::web {

namespace {

using Code = Status::Code;
using Clock = std::chrono::steady_clock;

// The pipelines. Their descriptions are fixed: the files are set as the `location` of `src` and `sink`, never
// written into a description. decodebin's streams are linked by hand to `audio` and `video` (one of each; the rest
// go to fake sinks), which also lets the tags be dropped on the way.
constexpr const char* kProbe = "filesrc name=src ! decodebin name=dec";
// Voice path: decoded audio is converted, resampled and encoded as Opus at 48 kbit/s into WebM;
// the element named audio is where linkPad attaches the sound pad.
constexpr const char* kSound = "filesrc name=src ! decodebin name=dec "
                               "audioconvert name=audio ! audioresample ! opusenc bitrate=48000 ! "
                               "webmmux name=mux ! filesink name=sink";
// Video without sound: the element named video takes the picture pad, and VP8 is encoded at about
// 800 kbit/s.
constexpr const char* kPicture = "filesrc name=src ! decodebin name=dec "
                                 "queue name=video ! videoconvert ! "
                                 "vp8enc deadline=1 cpu-used=4 threads=2 target-bitrate=800000 ! queue ! "
                                 "webmmux name=mux ! filesink name=sink";
// Both streams: VP8 and Opus at 64 kbit/s feed one webmmux, the trailing "mux." joining the audio
// branch to the muxer named mux.
constexpr const char* kPictureAndSound = "filesrc name=src ! decodebin name=dec "
                                         "queue name=video ! videoconvert ! "
                                         "vp8enc deadline=1 cpu-used=4 threads=2 target-bitrate=800000 ! queue ! "
                                         "webmmux name=mux ! filesink name=sink "
                                         "queue name=audio ! audioconvert ! audioresample ! opusenc bitrate=64000 ! "
                                         "queue ! mux.";

// Longest single wait on the bus, so the stop condition and the deadline are looked at at least
// every tenth of a second.
constexpr auto kPoll = std::chrono::milliseconds(100);

void initialiseOnce()
{
    static std::once_flag once;
    // gst_init runs once per process however many converters are built, on whichever thread builds
    // the first.
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// Owns one reference returned by a transfer-full call such as gst_bin_get_by_name or
// gst_element_get_bus, and drops it on destruction.
template <typename T>
struct GstDeleter {
    void operator()(T* p) const { gst_object_unref(p); }
};
template <typename T>
using GstPtr = std::unique_ptr<T, GstDeleter<T>>;

struct MessageDeleter {
    void operator()(GstMessage* m) const { gst_message_unref(m); }
};
using MessagePtr = std::unique_ptr<GstMessage, MessageDeleter>;

// A pipeline that is stopped and released however the conversion ends.
class Pipeline {
public:
    explicit Pipeline(GstElement* element) : m_element(element) {}
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    // The state goes to NULL before the last reference is dropped, so streaming threads stop and
    // sinks close their files before the pipeline is freed.
    ~Pipeline()
    {
        if (m_element) {
            gst_element_set_state(m_element, GST_STATE_NULL);
            gst_object_unref(m_element);
        }
    }
    GstElement* get() const { return m_element; }
    GstBin* bin() const { return reinterpret_cast<GstBin*>(m_element); }
    // Looks up a named element of the description; the result is null when no element has the
    // name, as with audio in kPicture.
    GstPtr<GstElement> element(const char* name) const
    {
        return GstPtr<GstElement>(gst_bin_get_by_name(bin(), name));
    }
    GstPtr<GstBus> bus() const { return GstPtr<GstBus>(gst_element_get_bus(m_element)); }

private:
    GstElement* m_element;
};

// With fatal errors set, a missing plugin or a bad link fails the parse; any partial element is
// released and its message put in reason, which must not be null.
std::unique_ptr<Pipeline> launch(const char* description, QString* reason)
{
    GError* error = nullptr;
    GstElement* element = gst_parse_launch_full(description, nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error);
    if (error) {
        *reason = QString::fromUtf8(error->message);
        g_error_free(error);
        if (element)
            gst_object_unref(element);
        return nullptr;
    }
    return std::make_unique<Pipeline>(element);
}

void connect(GstElement* element, const char* signal, GCallback callback, gpointer data)
{
    // No destroy notifier is given, so data must stay valid for as long as the element can emit
    // the signal.
    g_signal_connect_data(element, signal, callback, data, nullptr, GConnectFlags(0));
}

// Name of the first structure, such as audio/x-raw; null, empty or ANY caps give an empty string,
// which matches no audio/ or video/ test.
QString capsName(GstCaps* caps)
{
    if (!caps || gst_caps_is_empty(caps) || gst_caps_is_any(caps))
        return {};
    return QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
}

QString padCapsName(GstPad* pad)
{
    GstCaps* caps = gst_pad_get_current_caps(pad);
    // A new pad may not have negotiated caps yet, so the caps it could produce are queried
    // instead.
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const QString name = capsName(caps);
    if (caps)
        gst_caps_unref(caps);
    return name;
}

// A stream nobody converts still has to flow, or decodebin stops the others.
void sinkAway(GstElement* pipeline, GstPad* pad)
{
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!sink)
        return;
    // With sync off the fake sink takes buffers as fast as they come, and with async off it does
    // not hold up the pipeline's state change.
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(reinterpret_cast<GstBin*>(pipeline), sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    // The sink is added while the pipeline is already changing state, so it is brought to its
    // parent's state to accept data.
    gst_element_sync_state_with_parent(sink);
}

// What the first look at a file found.
struct Scan {
    GstElement* pipeline = nullptr;
    // Guards type and the counts, which decodebin's threads write while probe reads them after
    // preroll.
    std::mutex mutex;
    QString type; // what typefind made of the file
    // Counts of audio and video pads decodebin added; probe only asks whether each is above zero.
    int sound = 0;
    int picture = 0;
};

// Handler for typefind's have-type signal; an empty name left here makes probe refuse the file.
void scanType(GstElement*, guint, GstCaps* caps, gpointer data)
{
    auto* scan = static_cast<Scan*>(data);
    std::lock_guard lock(scan->mutex);
    scan->type = capsName(caps);
}

// Handler for pad-added during the probe: counts the pad by the media prefix of its caps, then
// gives it a fake sink so the pipeline can reach PAUSED.
void scanPad(GstElement*, GstPad* pad, gpointer data)
{
    auto* scan = static_cast<Scan*>(data);
    const QString name = padCapsName(pad);
    {
        std::lock_guard lock(scan->mutex);
        if (name.startsWith(u"audio/"))
            ++scan->sound;
        else if (name.startsWith(u"video/"))
            ++scan->picture;
    }
    // Prerolling needs every stream to end in a sink.
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    if (!sink)
        return;
    gst_bin_add(reinterpret_cast<GstBin*>(scan->pipeline), sink);
    GstPad* sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    gst_element_sync_state_with_parent(sink);
}

// The streams being converted and what came through them.
struct Run {
    GstElement* pipeline = nullptr;
    GstElement* soundEntry = nullptr;   // not owned: the pipeline holds it
    GstElement* pictureEntry = nullptr; // not owned
    std::mutex mutex;
    // Set under the mutex so only the first audio pad and the first video pad reach the encoders,
    // even when pads are added at the same time.
    bool soundLinked = false;
    bool pictureLinked = false;
    // Nanoseconds: the start of the first sound or picture decoded and the end of the last (some containers start
    // their clock past zero).
    std::atomic<qint64> decodedStart{std::numeric_limits<qint64>::max()};
    std::atomic<qint64> decodedEnd{0};
    // Bytes that reached the file sink so far, compared with byteLimit by countWritten.
    std::atomic<qint64> written{0};
    qint64 byteLimit = 0;
    // Set once the limit is passed; the conversion's wait polls it to stop early.
    std::atomic<bool> tooLarge{false};
};

// Tags and chapters carry the source's words (a title, a comment, a name): they stay out of the site's file.
GstPadProbeReturn dropWordsAndMeasure(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* run = static_cast<Run*>(data);
    // Tag and TOC events are dropped; every other downstream event passes unchanged.
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        const GstEventType type = GST_EVENT_TYPE(event);
        return type == GST_EVENT_TAG || type == GST_EVENT_TOC ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
    }
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        if (GST_CLOCK_TIME_IS_VALID(pts)) {
            const GstClockTime duration = GST_BUFFER_DURATION(buffer);
            // End of this buffer in nanoseconds: a buffer at 2 s lasting 0.5 s gives 2.5 s;
            // without a duration the end is its start.
            const auto end = qint64(pts + (GST_CLOCK_TIME_IS_VALID(duration) ? duration : 0));
            qint64 seen = run->decodedEnd.load();
            // Lock-free maximum: retried until decodedEnd is at least end, since both linked pads
            // may update it at once.
            while (end > seen && !run->decodedEnd.compare_exchange_weak(seen, end)) {
            }
            seen = run->decodedStart.load();
            // Lock-free minimum in the same way, so decodedStart ends as the earliest timestamp
            // seen.
            while (qint64(pts) < seen && !run->decodedStart.compare_exchange_weak(seen, qint64(pts))) {
            }
        }
    }
    return GST_PAD_PROBE_OK;
}

// Sits on the file sink's input pad for buffers and buffer lists; once the running total passes
// byteLimit each further buffer is dropped and tooLarge set.
GstPadProbeReturn countWritten(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* run = static_cast<Run*>(data);
    qint64 size = 0;
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER)
        size = qint64(gst_buffer_get_size(GST_PAD_PROBE_INFO_BUFFER(info)));
    else if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST)
        size = qint64(gst_buffer_list_calculate_size(GST_PAD_PROBE_INFO_BUFFER_LIST(info)));
    // fetch_add returns the total before this buffer, so adding size tests the total after it;
    // with the defaults and a 60 s source the limit is 8 MiB + 60 × 512 KiB = 39845888 bytes.
    if (run->written.fetch_add(size) + size > run->byteLimit) {
        run->tooLarge = true;
        return GST_PAD_PROBE_DROP;
    }
    return GST_PAD_PROBE_OK;
}

// Handler for pad-added during the conversion: routes each new decodebin pad either to an encoder
// branch or to a fake sink.
void linkPad(GstElement*, GstPad* pad, gpointer data)
{
    auto* run = static_cast<Run*>(data);
    const QString name = padCapsName(pad);
    GstElement* entry = nullptr;
    {
        std::lock_guard lock(run->mutex);
        // An entry is null when that stream is not converted, as with the picture of a voice
        // message, so such pads fall through to sinkAway.
        if (name.startsWith(u"audio/") && run->soundEntry && !run->soundLinked) {
            entry = run->soundEntry;
            run->soundLinked = true;
        } else if (name.startsWith(u"video/") && run->pictureEntry && !run->pictureLinked) {
            entry = run->pictureEntry;
            run->pictureLinked = true;
        }
    }
    // Extra streams, unconverted kinds and pads with unknown caps all end here.
    if (!entry) {
        sinkAway(run->pipeline, pad);
        return;
    }
    // The probe is added before the link, so no buffer or event reaches the encoder without
    // passing through it.
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      dropWordsAndMeasure, run, nullptr);
    GstPad* sinkPad = gst_element_get_static_pad(entry, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

// An error message of the pipeline as a status about `source`.
Status failure(GstMessage* message, GstElement* sink, const QString& source)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    const QString reason = QString::fromUtf8(error ? error->message : "");
    const GQuark domain = error ? error->domain : 0;
    const int code = error ? error->code : 0;
    if (error)
        g_error_free(error);
    g_free(debug);

    // Errors posted by the file sink concern the output, so they report writing, with a full disk
    // told apart from other write errors.
    if (sink && GST_MESSAGE_SRC(message) == reinterpret_cast<GstObject*>(sink)) {
        if (domain == GST_RESOURCE_ERROR && code == GST_RESOURCE_ERROR_NO_SPACE_LEFT)
            return Status::error(Code::DiskFull);
        return Status::error(Code::CannotWrite, {.path = source, .reason = reason});
    }
    // Errors from the rest of the pipeline are sorted by domain and code: unknown types or codecs
    // mean not recognised, decode and demux failures mean damaged.
    if (domain == GST_STREAM_ERROR) {
        switch (code) {
        case GST_STREAM_ERROR_TYPE_NOT_FOUND:
        case GST_STREAM_ERROR_WRONG_TYPE:
        case GST_STREAM_ERROR_CODEC_NOT_FOUND:
            return Status::error(Code::MediaNotRecognised, {.path = source, .reason = reason});
        case GST_STREAM_ERROR_DECODE:
        case GST_STREAM_ERROR_DEMUX:
        case GST_STREAM_ERROR_FORMAT:
        case GST_STREAM_ERROR_FAILED:
            return Status::error(Code::MediaDamaged, {.path = source, .reason = reason});
        default:
            break;
        }
    }
    if (domain == GST_CORE_ERROR && code == GST_CORE_ERROR_MISSING_PLUGIN)
        return Status::error(Code::MediaNotRecognised, {.path = source, .reason = reason});
    if (domain == GST_RESOURCE_ERROR)
        return Status::error(Code::CannotReadFile, {.path = source, .reason = reason});
    // Anything unclassified, including a message without a GError, becomes a general conversion
    // failure.
    return Status::error(Code::MediaNotConverted, {.path = source, .reason = reason});
}

// Outcome of waitFor: the awaited message, an error message, the deadline passed, or the stop
// condition met.
enum class Waited { Done, Failed, TimedOut, Stopped };

// Waits on the pipeline's bus for `done` or an error, until `deadline` or until `stop` says so.
template <typename Stop>
Waited waitFor(GstBus* bus, GstMessageType done, Clock::time_point deadline, MessagePtr* error, Stop stop)
{
    // Errors are awaited beside done, so a failure ends the wait at once rather than at the
    // deadline.
    const auto types = GstMessageType(done | GST_MESSAGE_ERROR);
    for (;;) {
        if (stop())
            return Waited::Stopped;
        const auto now = Clock::now();
        if (now >= deadline)
            return Waited::TimedOut;
        // The last wait is cut to what is left before the deadline, e.g. 40 ms when only 40 ms
        // remain.
        const auto wait = std::min<Clock::duration>(kPoll, deadline - now);
        MessagePtr message(gst_bus_timed_pop_filtered(
            bus, GstClockTime(std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count()), types));
        // A null message only means this slice timed out; the loop returns to check stop and the
        // deadline.
        if (!message)
            continue;
        if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
            *error = std::move(message);
            return Waited::Failed;
        }
        return Waited::Done;
    }
}

struct Found {
    bool sound = false;
    bool picture = false;
    qint64 duration = -1; // nanoseconds, -1 when the file does not say
};

// Identifies the file and its streams by prerolling it into fake sinks.
Result<Found> probe(const QString& source, Clock::time_point deadline)
{
    Scan scan; // outlives the pipeline, whose threads call into it
    QString reason;
    const std::unique_ptr<Pipeline> pipeline = launch(kProbe, &reason);
    if (!pipeline)
        return Status::error(Code::MediaNotConverted, {.path = source, .reason = reason});
    const QByteArray location = QFile::encodeName(source);
    g_object_set(pipeline->element("src").get(), "location", location.constData(), nullptr);
    scan.pipeline = pipeline->get();
    {
        // decodebin's own typefind says what the file is.
        const GstPtr<GstElement> decoder = pipeline->element("dec");
        // typefind is looked up inside decodebin by name; when it is absent no type is recorded
        // and the file is refused as unrecognised.
        const GstPtr<GstElement> find(gst_bin_get_by_name(reinterpret_cast<GstBin*>(decoder.get()), "typefind"));
        if (find)
            connect(find.get(), "have-type", reinterpret_cast<GCallback>(scanType), &scan);
    }
    connect(pipeline->element("dec").get(), "pad-added", reinterpret_cast<GCallback>(scanPad), &scan);

    const GstPtr<GstBus> bus = pipeline->bus();
    MessagePtr error;
    // PAUSED makes the pipeline preroll: decodebin adds its pads and each stream must reach a sink
    // before ASYNC_DONE.
    if (gst_element_set_state(pipeline->get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        error.reset(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
        if (error)
            return failure(error.get(), nullptr, source);
        return Status::error(Code::MediaNotConverted, {.path = source});
    }
    // The probe never stops early, and its deadline is the floor alone since the duration is not
    // yet known.
    const Waited waited = waitFor(bus.get(), GST_MESSAGE_ASYNC_DONE, deadline, &error, [] { return false; });
    if (waited == Waited::Failed)
        return failure(error.get(), nullptr, source);
    // Only a timeout remains here, since the stop callback never fires.
    if (waited != Waited::Done)
        return Status::error(Code::MediaTooSlow, {.path = source});

    QString kind;
    {
        std::lock_guard lock(scan.mutex);
        kind = scan.type;
    }
    // A picture or a text is found and even decoded, but it is no message.
    if (kind.isEmpty() || kind.startsWith(u"image/") || kind.startsWith(u"text/"))
        return Status::error(Code::MediaNotRecognised, {.path = source, .reason = kind});

    Found found;
    {
        std::lock_guard lock(scan.mutex);
        found.sound = scan.sound > 0;
        found.picture = scan.picture > 0;
    }
    // The duration is asked after preroll; a file that does not state it leaves -1, which later
    // gives only the floor limits.
    gint64 duration = -1;
    if (gst_element_query_duration(pipeline->get(), GST_FORMAT_TIME, &duration) && duration >= 0)
        found.duration = duration;
    return found;
}

// RIFF files (WAV, AVI) state their length in their first bytes; their readers play a file cut short as far as it
// goes, and without the index at its end an AVI even reports the shorter length.
bool riffCutShort(const QString& source, qint64 size)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A RIFF header is the tag RIFF, a 32-bit little-endian length, then the form type.
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF"))
        return false;
    const auto byte = [&head](int i) { return quint32(quint8(head[i])); };
    // Little-endian: bytes 10 00 00 00 give 16.
    const quint32 stated = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
    // Writers that stream leave the length unset.
    if (stated == 0 || stated >= 0xfffffff0u)
        return false;
    // The stated length counts everything after the first 8 bytes: a file stating 1000 is whole at
    // 1008 bytes or more and cut short at 1007.
    return qint64(stated) + 8 > size;
}

// Creates an empty file with a random name beside the target, such as out.webm.0000abcd.part;
// NewOnly refuses an existing name, so up to 100 names are tried, and an empty result leaves file
// holding the last error.
QString temporaryBeside(const QString& target, QFile* file)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral("%1.%2.part").arg(target).arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                         QLatin1Char('0'));
        file->setFileName(name);
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file->close();
            return name;
        }
    }
    return {};
}

} // namespace

GstWebMediaConverter::GstWebMediaConverter(WebMediaLimits limits) : m_limits(limits)
{
    // GStreamer is initialised at construction so convert can build pipelines straight away.
    initialiseOnce();
}

Result<WebMediaFile> GstWebMediaConverter::convert(WebMediaKind kind, const QString& source, const QString& targetStem)
{
    // Both time limits count from here, so the probe's time is part of the whole allowance.
    const auto start = Clock::now();
    const QFileInfo info(source);
    if (!info.exists())
        return Status::error(Code::SourceMissing, {.path = source});
    // A pipe or a device would be read without end.
    if (!info.isFile() || !info.isReadable())
        return Status::error(Code::CannotOpenFile, {.path = source});
    // An empty file cannot hold any stream.
    if (info.size() == 0)
        return Status::error(Code::MediaNotRecognised, {.path = source});
    // Checked before decoding, since such a file would otherwise decode without an error up to
    // where it stops.
    if (riffCutShort(source, info.size()))
        return Status::error(Code::MediaCutShort, {.path = source});

    // The probe gets the floor alone: with the default 30 s it must preroll within 30 s of start.
    const auto floor = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_limits.floorSeconds));
    Result<Found> found = probe(source, start + floor);
    if (!found) {
        // The probe's timeout is reported again with the floor as its limit in whole seconds.
        if (found.code() == Code::MediaTooSlow)
            return Status::error(Code::MediaTooSlow, {.path = source, .limit = qint64(m_limits.floorSeconds)});
        return found.status();
    }
    const bool sound = found->sound;
    // A voice message converts only sound even when the source has a picture; a video without
    // sound still converts its picture.
    const bool picture = kind == WebMediaKind::Video && found->picture;
    if (!sound && !picture)
        return Status::error(Code::MediaNoStream, {.path = source});

    const double seconds = found->duration > 0 ? double(found->duration) / 1e9 : 0.0;
    // With the defaults a 60 s source is allowed 30 + 4 × 60 = 270 s in all; an unknown duration
    // gives 30 s.
    const double allowedSeconds = m_limits.floorSeconds + m_limits.secondsPerSecond * seconds;
    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(allowedSeconds));

    Run run; // outlives the pipeline, whose threads call into it
    QString reason;
    // sound is always true when picture is false here, so the sound-only pipeline serves that
    // case.
    const char* description = !picture ? kSound : sound ? kPictureAndSound : kPicture;
    std::unique_ptr<Pipeline> pipeline = launch(description, &reason);
    if (!pipeline)
        return Status::error(Code::MediaNotConverted, {.path = source, .reason = reason});

    const QString target = targetStem + QStringLiteral(".webm");
    QFile part;
    const QString partName = temporaryBeside(target, &part);
    if (partName.isEmpty())
        return Status::error(Code::CannotWrite, {.path = target, .reason = part.errorString()});
    // Whatever happens below, the temporary file goes unless it became the target.
    bool renamed = false;
    const auto removePart = qScopeGuard([&] {
        if (!renamed) {
            pipeline.reset(); // the sink closes its file first
            QFile::remove(partName);
        }
    });

    const QByteArray sourceLocation = QFile::encodeName(source);
    const QByteArray partLocation = QFile::encodeName(partName);
    g_object_set(pipeline->element("src").get(), "location", sourceLocation.constData(), nullptr);
    const GstPtr<GstElement> sink = pipeline->element("sink");
    g_object_set(sink.get(), "location", partLocation.constData(), nullptr);

    run.pipeline = pipeline->get();
    // Entries are fetched only for the streams to convert; a null entry makes linkPad send that
    // kind to a fake sink.
    const GstPtr<GstElement> soundEntry = sound ? pipeline->element("audio") : nullptr;
    const GstPtr<GstElement> pictureEntry = picture ? pipeline->element("video") : nullptr;
    run.soundEntry = soundEntry.get();
    run.pictureEntry = pictureEntry.get();
    // An unknown duration counts as 0 s, so the limit is floorBytes alone, 8 MiB by default.
    run.byteLimit = m_limits.floorBytes + qint64(double(m_limits.bytesPerSecond) * seconds);
    // Connected before the state change, since decodebin adds its pads only once the pipeline
    // starts.
    connect(pipeline->element("dec").get(), "pad-added", reinterpret_cast<GCallback>(linkPad), &run);
    {
        GstPad* sinkPad = gst_element_get_static_pad(sink.get(), "sink");
        // Counting at the sink's input measures what the muxer writes, headers included.
        gst_pad_add_probe(sinkPad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          countWritten, &run, nullptr);
        gst_object_unref(sinkPad);
    }

    const GstPtr<GstBus> bus = pipeline->bus();
    MessagePtr error;
    if (gst_element_set_state(pipeline->get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        error.reset(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
        if (error)
            return failure(error.get(), sink.get(), source);
        return Status::error(Code::MediaNotConverted, {.path = source});
    }
    // Stops early once countWritten flags tooLarge, without waiting for end of stream.
    const Waited waited =
        waitFor(bus.get(), GST_MESSAGE_EOS, deadline, &error, [&run] { return run.tooLarge.load(); });
    if (waited == Waited::Failed) {
        // An error after the limit was passed is reported as the size limit.
        if (run.tooLarge)
            return Status::error(Code::MediaTooLarge, {.path = source, .limit = run.byteLimit});
        return failure(error.get(), sink.get(), source);
    }
    if (waited == Waited::Stopped)
        return Status::error(Code::MediaTooLarge, {.path = source, .limit = run.byteLimit});
    if (waited == Waited::TimedOut)
        return Status::error(Code::MediaTooSlow, {.path = source, .limit = qint64(allowedSeconds + 0.5)});
    // Stopping finishes the file and the sink closes it.
    gst_element_set_state(pipeline->get(), GST_STATE_NULL);
    // The file is finished during the stop, so the limit is checked once more.
    if (run.tooLarge)
        return Status::error(Code::MediaTooLarge, {.path = source, .limit = run.byteLimit});

    const qint64 end = run.decodedEnd.load();
    // No buffer with a timestamp reached an encoder.
    if (end <= 0)
        return Status::error(Code::MediaNoStream, {.path = source});
    // A file cut off or damaged part way often decodes up to the damage and ends there without an error: its
    // header still tells the length it should have.
    const qint64 decoded = end - std::min(run.decodedStart.load(), end);
    if (found->duration > 0) {
        // Tolerance is a tenth of the stated duration but at least one second: a 60 s file needs
        // 54 s decoded, a 5 s file 4 s.
        const qint64 tolerance = std::max<qint64>(qint64(1) * GST_SECOND, found->duration / 10);
        if (decoded < found->duration - tolerance)
            return Status::error(Code::MediaCutShort, {.path = source});
    }

    // std::rename replaces an existing target on POSIX systems, where QFile::rename would refuse.
    if (std::rename(partLocation.constData(), QFile::encodeName(target).constData()) != 0)
        return Status::error(Code::CannotRename, {.path = partName, .other = target});
    // From here the guard leaves the file, now the target, in place.
    renamed = true;
    return WebMediaFile{target, kind == WebMediaKind::Voice ? QStringLiteral("audio/webm") : QStringLiteral("video/webm")};
}

std::unique_ptr<WebMediaConverter> makeDefaultWebMediaConverter()
{
    return std::make_unique<GstWebMediaConverter>();
}

} // namespace mb::web
