/*
 * Supports voice and video message attachments. It provides fixed per-kind definitions, file name
 * checks that keep typed names inside the media folder, and placeInFolder, which puts a chosen
 * file into a media folder under a given name. placeInFolder first decides whether a copy is
 * needed at all: the file may be the same one, have the same content, or depend on the user's
 * answer. It then copies in chunks through a QSaveFile, so the target changes only on commit. When
 * a CopyProgress is given, each pass is bracketed by begin and end, and advance can cancel it.
 */
#include "core/media/Attachments.h"

#include "core/common/FileErrors.h"
#include "core/intro/FileFilter.h"
#include "core/storage/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace mb {

namespace {

// Reads both files side by side; an unreadable file counts as different.
enum class Compare { Same, Different, Cancelled };

// Sizes are compared before opening, so files of different lengths are never read; a failure to
// open either file also counts as Different.
Compare compareFiles(const QString& a, const QString& b, CopyProgress* progress)
{
    QFile fa(a);
    QFile fb(b);
    if (fa.size() != fb.size() || !fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly))
        return Compare::Different;
    const qint64 total = fa.size();
    if (progress)
        progress->begin(total);
    qint64 done = 0;
    Compare result = Compare::Same;
    while (done < total) {
        const QByteArray ca = fa.read(kCopyChunkBytes);
        const QByteArray cb = fb.read(kCopyChunkBytes);
        // An empty chunk before total is reached means a read failure or a file shortened while
        // being read, and ends as Different.
        if (ca.isEmpty() || ca != cb) {
            result = Compare::Different;
            break;
        }
        done += ca.size();
        // done is cumulative, so with 256 KiB chunks advance receives 262144, 524288 and so on.
        if (progress && !progress->advance(done)) {
            result = Compare::Cancelled;
            break;
        }
    }
    // end pairs with begin; the early returns above come before begin, so they call neither.
    if (progress)
        progress->end();
    return result;
}

Status failure(const QString& source, const QString& target, const Status& why)
{
    return Status::error(Status::Code::CannotCopy, {.path = source, .other = target}, why);
}

Status systemError(const QFileDevice& file)
{
    return Status::error(Status::Code::SystemError, {.reason = file.errorString()});
}

} // namespace

const AttachmentDef& attachmentDef(MediaKind kind)
{
    static const AttachmentDef voice{MediaKind::Voice,
                                      QStringLiteral("Text10"),
                                      QStringLiteral("语音留言"),
                                      QStringLiteral("选择所取音频"),
                                      QStringLiteral("wav|*.wav|mp3|*.mp3|mid|*.mid|所有文件|*.*"),
                                      QStringLiteral("music")};
    static const AttachmentDef video{MediaKind::Video,
                                      QStringLiteral("Text11"),
                                      QStringLiteral("视频留言"),
                                      QStringLiteral("选择所取视频"),
                                      QStringLiteral("avi|*.avi|asf|*.asf|所有文件|*.*"),
                                      QStringLiteral("vidio")};
    // Any kind other than Voice gets the video definition; both function-local statics are built
    // once, on first call.
    return kind == MediaKind::Voice ? voice : video;
}

QString attachmentDialogFilter(MediaKind kind)
{
    return qtFileFilter(attachmentDef(kind).filter);
}

QString mediaFolder(const AppPaths& paths, MediaKind kind)
{
    return kind == MediaKind::Voice ? paths.musicFolder() : paths.videoFolder();
}

QString bareFileName(const QString& path)
{
    // With no separator both searches give -1, so cut + 1 is 0 and the whole text is returned:
    // "hello.wav" stays "hello.wav".
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return path.mid(cut + 1);
}

bool isBareFileName(const QString& name)
{
    // Both separators are refused on every platform, as is an embedded NUL; "." and ".." alone are
    // refused, while "..x.wav" passes.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

std::optional<QString> mediaFilePath(const QString& folder, const QString& fieldText)
{
    // Surrounding spaces are dropped before the check: " a.wav " gives folder + "/a.wav", while
    // "../a.wav" gives nothing.
    const QString name = fieldText.trimmed();
    if (!isBareFileName(name))
        return std::nullopt;
    return folder + QLatin1Char('/') + name;
}

PlaceResult placeInFolder(const QString& source, const QString& folder, const QString& name, CopyProgress* progress,
                          const std::function<bool()>& confirmReplace)
{
    // The name is checked before it is joined to the folder, so the target cannot lie outside it.
    if (!isBareFileName(name))
        return {PlaceOutcome::Failed, failure(source, name, Status::error(Status::Code::InvalidFileName))};
    const QString target = folder + QLatin1Char('/') + name;
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile())
        return {PlaceOutcome::Failed, failure(source, target, Status::error(Status::Code::SourceMissing))};
    if (!QFileInfo(folder).isDir())
        return {PlaceOutcome::Failed, failure(source, target, Status::error(Status::Code::MediaFolderMissing, {.path = folder}))};

    const QFileInfo targetInfo(target);
    if (targetInfo.exists()) {
        // Canonical paths resolve links and relative parts, so choosing the folder's own file
        // through another path is caught without reading it.
        if (targetInfo.canonicalFilePath() == sourceInfo.canonicalFilePath())
            return {PlaceOutcome::AlreadyInFolder, {}};
        // A target that exists but is not a regular file skips the comparison and goes straight to
        // the question.
        if (targetInfo.isFile()) {
            switch (compareFiles(source, target, progress)) {
            case Compare::Same:
                return {PlaceOutcome::Reused, {}};
            case Compare::Cancelled:
                return {PlaceOutcome::Cancelled, {}};
            case Compare::Different:
                break;
            }
        }
        // A null confirmReplace counts as a refusal.
        if (!confirmReplace || !confirmReplace())
            return {PlaceOutcome::Declined, {}};
    }

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return {PlaceOutcome::Failed, failure(source, target, systemError(in))};
    // Written beside the target and renamed over it on commit; dropped unless committed.
    QSaveFile out(target);
    // Unbuffered, so that a write that fails says why at once (errno).
    errno = 0;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return {PlaceOutcome::Failed, failure(source, target, writeFailureCause(out, errno))};
    // A message is as private as the book it belongs to, whatever the source file's mode.
    (void)out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    const qint64 total = in.size();
    if (progress)
        progress->begin(total);
    qint64 done = 0;
    PlaceResult result{PlaceOutcome::Copied, {}};
    for (;;) {
        const QByteArray chunk = in.read(kCopyChunkBytes);
        // An empty read ends the loop. It counts as a failure when the device reports an error, or
        // when fewer bytes were copied than the size taken at the start.
        if (chunk.isEmpty()) {
            if (in.error() != QFileDevice::NoError || done < total)
                result = {PlaceOutcome::Failed, failure(source, target, systemError(in))};
            break;
        }
        // errno is cleared before each write and before the commit, so writeFailureCause sees only
        // the error of that call.
        errno = 0;
        if (out.write(chunk) != chunk.size()) {
            result = {PlaceOutcome::Failed, failure(source, target, writeFailureCause(out, errno))};
            break;
        }
        done += chunk.size();
        if (progress && !progress->advance(done)) {
            result = {PlaceOutcome::Cancelled, {}};
            break;
        }
    }
    errno = 0;
    // Commit happens only after a complete copy; any other outcome discards the temporary file,
    // leaving an existing target as it was.
    if (result.outcome == PlaceOutcome::Copied && !out.commit())
        result = {PlaceOutcome::Failed, failure(source, target, writeFailureCause(out, errno))};
    if (result.outcome != PlaceOutcome::Copied)
        out.cancelWriting();
    // Reached on every path after begin, so a progress dialog is always closed.
    if (progress)
        progress->end();
    return result;
}

} // namespace mb
