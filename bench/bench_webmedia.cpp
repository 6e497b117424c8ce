// Voice and video made playable in browsers: seconds of conversion per minute of a voice message (WAV, 44.1 kHz
// mono) and of a 640x480 video (MPEG-4 and PCM in AVI, 25 frames a second). The sources are made once, outside the
// timing.

#include "core/web/GstWebMediaConverter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gst/gst.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace mb;
using namespace mb::web;

// All sources last 60 seconds. The voice is 3000 × 882 = 2,646,000 samples at 44,100 Hz, and the
// video is 1500 frames at 25 per second.
constexpr int kSeconds = 60;

const char* const kVoice = "audiotestsrc num-buffers=3000 samplesperbuffer=882 wave=pink-noise ! "
                           "audio/x-raw,rate=44100,channels=1 ! wavenc ! filesink name=sink";
// The video's audio is also 1500 × 1764 = 2,646,000 samples, which is 60 s at 44.1 kHz, and it is
// muxed with the video into one AVI. The file sink must be named "sink" so that `make` can set its
// location.
const char* const kVideo = "videotestsrc num-buffers=1500 pattern=smpte ! "
                           "video/x-raw,width=640,height=480,framerate=25/1 ! avenc_mpeg4 ! queue ! "
                           "avimux name=mux ! filesink name=sink "
                           "audiotestsrc num-buffers=1500 samplesperbuffer=1764 ! audio/x-raw,rate=44100,channels=2 ! "
                           "queue ! mux.";

// Runs a pipeline description until end of stream, writing the file `name` into `dir`. An error,
// or no end within 300 seconds, ends the process with status 1.
QString make(const QTemporaryDir& dir, const char* name, const char* description)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    GstElement* pipeline = gst_parse_launch(description, nullptr);
    GstElement* sink = gst_bin_get_by_name(reinterpret_cast<GstBin*>(pipeline), "sink");
    g_object_set(sink, "location", QFile::encodeName(path).constData(), nullptr);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* end = gst_bus_timed_pop_filtered(bus, 300 * GST_SECOND,
                                                 GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    // A timeout returns no message and counts as a failure, the same as an error.
    const bool made = end && GST_MESSAGE_TYPE(end) == GST_MESSAGE_EOS;
    if (end)
        gst_message_unref(end);
    gst_object_unref(bus);
    // The pipeline is set to `NULL` before its last reference is dropped, as GStreamer requires.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!made) {
        std::fprintf(stderr, "cannot make %s\n", name);
        std::exit(1);
    }
    return path;
}

void convertMinute(benchmark::State& state, WebMediaKind kind, const char* name, const char* description)
{
    QTemporaryDir dir;
    // The source is made before the loop, so only the conversion is timed.
    const QString source = make(dir, name, description);
    GstWebMediaConverter converter;
    double seconds = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const Result<WebMediaFile> made = converter.convert(kind, source, dir.filePath(QStringLiteral("out")));
        seconds = double(clock.nsecsElapsed()) / 1e9;
        if (!made) {
            state.SkipWithError(qPrintable(made.toString()));
            return;
        }
        bytes = QFile(made->file).size();
        // The output is removed, so each iteration starts without the previous one's file.
        QFile::remove(made->file);
    }
    // The results are scaled to one minute. With the 60-second sources the factor is 1, so a
    // conversion of 3.2 s reports 3.2.
    state.counters["s_per_minute"] = seconds * 60.0 / kSeconds;
    state.counters["output_KB_per_minute"] = double(bytes) / 1024.0 * 60.0 / kSeconds;
}

void BM_VoiceMinute(benchmark::State& state)
{
    convertMinute(state, WebMediaKind::Voice, "voice.wav", kVoice);
}

void BM_Video640x480Minute(benchmark::State& state)
{
    convertMinute(state, WebMediaKind::Video, "video.avi", kVideo);
}

} // namespace

BENCHMARK(BM_VoiceMinute)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Video640x480Minute)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // GStreamer is initialised before any benchmark parses a pipeline in `make`.
    gst_init(&argc, &argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
