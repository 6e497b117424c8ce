#pragma once

#include "core/storage/Status.h"

#include <QString>

#include <functional>
#include <optional>

namespace mb {

class AppPaths;

// The two message attachments of a teacher or classmate record.
enum class MediaKind { Voice, Video };

// What the attaching of one kind uses: the field, its column, the file dialog and the media folder.
struct AttachmentDef {
    MediaKind kind;
    QString field;      // object name of the view's text box
    QString column;     // the record's column
    QString title;      // file dialog title
    QString filter;     // common-dialog form, "description|pattern|..."
    QString folderName; // sub-folder of the application folder
};

const AttachmentDef& attachmentDef(MediaKind kind);
// The dialog filter in the form FileDialogs takes.
QString attachmentDialogFilter(MediaKind kind);
// Full path of the kind's media folder.
QString mediaFolder(const AppPaths& paths, MediaKind kind);

// The text after the last "\" or "/" of a path: "C:\voice\hello.wav" gives "hello.wav".
QString bareFileName(const QString& path);
// A name that addresses a file inside a folder and nothing else: not empty, no separator, not "." or "..".
bool isBareFileName(const QString& name);
// The file that playback opens for a field's text: the folder joined with the trimmed text. Nothing when the text
// is not a bare file name (the field is typed input and must not reach outside its folder).
std::optional<QString> mediaFilePath(const QString& folder, const QString& fieldText);

// Progress of a long copy; the Qt side shows a dialog, tests script cancellation.
class CopyProgress {
public:
    virtual ~CopyProgress() = default;
    // A pass over `total` bytes starts (a comparison, then maybe a copy).
    virtual void begin(qint64 total) = 0;
    // `done` of `total` bytes handled. Returning false cancels.
    virtual bool advance(qint64 done) = 0;
    // The work is over, whatever its outcome.
    virtual void end() = 0;
};

// How a chosen file got into its media folder.
enum class PlaceOutcome {
    Copied,          // copied under the name, new or replacing a different file the user agreed to replace
    Reused,          // a file of that name and the same content was there already
    AlreadyInFolder, // the chosen file is the media folder's own file of that name
    Declined,        // a different file of that name was there and the user kept it
    Cancelled,       // the user cancelled the copy
    Failed,          // see the status message
};

struct PlaceResult {
    PlaceOutcome outcome;
    Status status; // set when Failed
    // True when the field may take the name: the folder now holds the chosen content under it.
    bool usable() const
    {
        return outcome == PlaceOutcome::Copied || outcome == PlaceOutcome::Reused ||
               outcome == PlaceOutcome::AlreadyInFolder;
    }
};

// Puts `source` into `folder` under `name`. A different file of that name is replaced only when `confirmReplace`
// agrees, since another record may use it. The copy goes to a temporary file in the folder that is renamed over
// the name at the end, so a failed or cancelled copy leaves the folder as it was. `progress` may be null.
PlaceResult placeInFolder(const QString& source, const QString& folder, const QString& name, CopyProgress* progress,
                          const std::function<bool()>& confirmReplace);

// Bytes read and written per step of a copy or comparison.
inline constexpr qint64 kCopyChunkBytes = 256 * 1024;

} // namespace mb
