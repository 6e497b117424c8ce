/*
 * Picks a browser MIME type from the source's lower-cased extension and copies the file to the
 * target stem plus that same extension, labelling a voice message in WebM as audio rather than
 * video. An extension outside the table fails as not importable, and a failed copy removes
 * whatever it left behind.
 */
#include "core/web/DefaultWebMedia.h"

#include <QFile>
#include <QFileInfo>

namespace mb::web {

namespace {

struct Playable {
    const char* extension;
    const char* mimeType;
};

// Formats every current browser plays as they are.
constexpr Playable kPlayable[] = {
    {"mp3", "audio/mpeg"}, {"ogg", "audio/ogg"}, {"opus", "audio/ogg"},
    {"wav", "audio/wav"},  {"webm", "video/webm"}, {"mp4", "video/mp4"},
};

// Copies files that browsers already play and refuses any other format.
class CopyWebMedia final : public WebMediaConverter {
public:
    Result<WebMediaFile> convert(WebMediaKind kind, const QString& source, const QString& targetStem) override
    {
        // Suffix after the last dot, lower-cased: "Note.MP3" gives "mp3"; a name without a dot
        // gives an empty suffix that matches no entry.
        const QString extension = QFileInfo(source).suffix().toLower();
        for (const Playable& p : kPlayable) {
            if (extension != QLatin1String(p.extension))
                continue;
            QString mime = QString::fromLatin1(p.mimeType);
            if (kind == WebMediaKind::Voice && extension == u"webm")
                mime = QStringLiteral("audio/webm");
            const QString target = targetStem + QLatin1Char('.') + extension;
            // QFile::copy does not overwrite, so an earlier target is removed first.
            QFile::remove(target);
            if (!QFile::copy(source, target)) {
                QFile::remove(target);
                return Status::error(Status::Code::CannotCopy, {.path = source, .other = target});
            }
            return WebMediaFile{target, mime};
        }
        return Status::error(Status::Code::CannotImport, {.path = source});
    }
};

} // namespace

std::unique_ptr<WebMediaConverter> makeDefaultWebMediaConverter()
{
    return std::make_unique<CopyWebMedia>();
}

} // namespace mb::web
