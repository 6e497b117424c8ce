#pragma once

#include "core/web/WebMedia.h"

namespace mb::web {

// How long a conversion may run and how much it may write, in proportion to the source's duration. A source whose
// duration is not known gets the floors only.
struct WebMediaLimits {
    double secondsPerSecond = 4.0; // time allowed per second of the source, beside the floor
    double floorSeconds = 30.0;
    qint64 bytesPerSecond = 512 * 1024; // output allowed per second of the source, beside the floor
    qint64 floorBytes = 8 * 1024 * 1024;
};

// Converts through GStreamer: a voice message into Opus in WebM, a video into VP8 with Opus in WebM. Nothing is
// copied as it is, though browsers play WAV and MP3: a copy would carry the source's tags (a title, a comment,
// a name) into the site, and the conversion drops them.
// The source is identified and checked first (a file GStreamer does not recognise, a damaged one, one without the
// stream the kind needs fails with its reason); the output goes to a temporary name beside the target that is
// renamed when complete and removed on any failure. Calls from several threads are safe: each has its own pipeline.
class GstWebMediaConverter final : public WebMediaConverter {
public:
    explicit GstWebMediaConverter(WebMediaLimits limits = {});
    Result<WebMediaFile> convert(WebMediaKind kind, const QString& source, const QString& targetStem) override;

private:
    WebMediaLimits m_limits;
};

} // namespace mb::web
