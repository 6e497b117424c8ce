#pragma once

#include "core/storage/Status.h"

#include <QString>

namespace mb::web {

enum class WebMediaKind { Voice, Video };

// A voice or video message made playable in every browser.
struct WebMediaFile {
    QString file;     // the file written: the target stem with the extension of the format chosen
    QString mimeType; // for the <source type="…"> of the page
};

// Turns a voice or video message into a format every browser plays. The exporter writes through it, so that tests
// can answer without converting.
class WebMediaConverter {
public:
    virtual ~WebMediaConverter() = default;
    // Converts `source` into `targetStem` + an extension of its choosing (the stem is a path in a folder that
    // exists); a file that cannot be converted is a failure with its reason, and nothing is left at the target.
    virtual Result<WebMediaFile> convert(WebMediaKind kind, const QString& source, const QString& targetStem) = 0;
};

} // namespace mb::web
