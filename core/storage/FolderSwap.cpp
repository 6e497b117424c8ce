/*
 * Replaces a set of named entries in a folder with same-named entries from a staging folder beside
 * it, so that a crash leaves either the old set or the new one. swapIntoFolder first writes a
 * journal naming the staging folder, a fresh aside folder, the entries and which of them already
 * exist. It then puts old entries aside, moves new ones in, runs an optional check and rewrites
 * the journal as done. It removes the aside folder, the staging folder and finally the journal. On
 * failure, or in settleFolderSwap at a later start, the journal drives a rollback or the rest of
 * the clean-up, and every step syncs the folder so the disk keeps the code's order.
 */
#include "core/storage/FolderSwap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

namespace mb {

namespace {

// All three names carry kSwapFolderPrefix, so the leftover scan in settleFolderSwap finds them; it
// skips the aside prefix.
const QString kJournalName = kSwapFolderPrefix + QStringLiteral("journal");
const QByteArray kJournalMagic = "memorybook-swap 1";
const QString kAsidePrefix = kSwapFolderPrefix + QStringLiteral("old-");

enum class SwapState { Moving, Done };

struct Journal {
    QString staging, aside;
    QStringList names, old;
    SwapState state = SwapState::Moving;
};

// A name in the journal is only ever one entry of the folder: never a path that leads elsewhere.
bool isEntryName(const QString& name)
{
    // Names are joined with '/' in the journal and appended to the folder path, so a '/' would
    // both split the list and reach outside the folder.
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool exists(const QString& path)
{
    // A dangling link is an entry too.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

QString journalPath(const QString& folder)
{
    return folder + QLatin1Char('/') + kJournalName;
}

Status writeJournal(const QString& folder, const Journal& j)
{
    // Six lines, each a key, a space and a value. An empty list is written as "names " and reads
    // back empty through SkipEmptyParts.
    QByteArray text = kJournalMagic + '\n';
    text += "staging " + j.staging.toUtf8() + '\n';
    text += "aside " + j.aside.toUtf8() + '\n';
    text += "names " + j.names.join(QLatin1Char('/')).toUtf8() + '\n';
    text += "old " + j.old.join(QLatin1Char('/')).toUtf8() + '\n';
    text += j.state == SwapState::Done ? "state done\n" : "state moving\n";
    // QSaveFile replaces the journal only on commit, so a reader finds the old journal or the new
    // one, never a half-written file.
    QSaveFile file(journalPath(folder));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return Status::error(Status::Code::CannotWrite, {.path = file.fileName(), .reason = file.errorString()});
    syncFolder(folder);
    return Status::ok();
}

// A journal that cannot be read whole is no plan: it is left alone rather than acted on.
std::optional<Journal> readJournal(const QString& folder)
{
    QFile file(journalPath(folder));
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Lines past the sixth are ignored; the trailing newline alone makes a seventh, empty one.
    if (lines.size() < 6 || lines[0] != kJournalMagic)
        return std::nullopt;
    Journal j;
    auto field = [&](int i, const char* key) -> std::optional<QString> {
        const QByteArray prefix = QByteArray(key) + ' ';
        if (!lines[i].startsWith(prefix))
            return std::nullopt;
        return QString::fromUtf8(lines[i].mid(prefix.size()));
    };
    const auto staging = field(1, "staging"), aside = field(2, "aside"), names = field(3, "names"),
               old = field(4, "old"), state = field(5, "state");
    if (!staging || !aside || !names || !old || !state)
        return std::nullopt;
    j.staging = *staging;
    j.aside = *aside;
    j.names = names->split(QLatin1Char('/'), Qt::SkipEmptyParts);
    j.old = old->split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Both folders must be single entries carrying the swap prefixes, so rollBack and cleanUp only
    // ever delete the swap's own folders.
    if (!j.staging.startsWith(kSwapFolderPrefix) || !j.aside.startsWith(kAsidePrefix) || !isEntryName(j.staging) ||
        !isEntryName(j.aside))
        return std::nullopt;
    for (const QString& name : std::as_const(j.names)) {
        // A prefixed name could be the journal or a swap folder itself.
        if (!isEntryName(name) || name.startsWith(kSwapFolderPrefix))
            return std::nullopt;
    }
    for (const QString& name : std::as_const(j.old)) {
        // Old entries are a subset of the names; rollBack only consults names.
        if (!j.names.contains(name))
            return std::nullopt;
    }
    if (*state == QStringLiteral("done"))
        j.state = SwapState::Done;
    else if (*state != QStringLiteral("moving"))
        return std::nullopt;
    return j;
}

bool move(const QString& from, const QString& to)
{
    // POSIX rename moves a link as a link and works only within one file system, hence the check
    // that staging sits inside the folder.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Puts the old entries back where they were: an entry put aside returns (the new one in its place goes back to
// staging), an entry that was never there and came with the swap goes back to staging.
Status rollBack(const QString& folder, const Journal& j)
{
    const QString staging = folder + QLatin1Char('/') + j.staging;
    const QString aside = folder + QLatin1Char('/') + j.aside;
    QStringList failed;
    for (const QString& name : j.names) {
        const QString here = folder + QLatin1Char('/') + name;
        const QString putAside = aside + QLatin1Char('/') + name;
        // Example: a name in old that was put aside has the new entry here, which goes to staging
        // before the old one returns. A name that is not in old had nothing before, so what is
        // here goes to staging. A name in old that never moved aside is left untouched.
        const bool wasAside = exists(putAside);
        const bool newHere = exists(here) && (wasAside || !j.old.contains(name));
        if (newHere) {
            (void)QDir().mkpath(staging);
            const QString back = staging + QLatin1Char('/') + name;
            // Skipping on failure keeps the old entry aside rather than letting rename replace
            // whatever is still here.
            if (exists(back) || !move(here, back)) {
                failed << name;
                continue;
            }
        }
        if (wasAside && !move(putAside, here))
            failed << name;
    }
    syncFolder(folder);
    if (!failed.isEmpty()) {
        return Status::error(Status::Code::CannotMoveBack,
                             {.name = failed.join(QLatin1Char('\n')), .path = folder, .other = aside});
    }
    return Status::ok();
}

// The journal goes last: until then a later start can still finish the clean-up.
void cleanUp(const QString& folder, const Journal& j, const SwapStep& step)
{
    // Aside goes before staging, and both go before the journal, so an interrupted clean-up is
    // repeated from the journal.
    QDir(folder + QLatin1Char('/') + j.aside).removeRecursively();
    if (step)
        step(QStringLiteral("old entries removed"));
    QDir(folder + QLatin1Char('/') + j.staging).removeRecursively();
    syncFolder(folder);
    QFile::remove(journalPath(folder));
    syncFolder(folder);
    if (step)
        step(QStringLiteral("journal removed"));
}

QString randomSuffix()
{
    // 64 random bits in base 36 give each swap its own aside name, and the mkdir below fails
    // rather than reusing one.
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

} // namespace

void syncFolder(const QString& folder)
{
    // fsync on the directory makes the renames in it durable; any failure is ignored.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

Status swapIntoFolder(const SwapRequest& r, bool* oldBack)
{
    if (oldBack)
        *oldBack = true;
    auto step = [&](const QString& what) {
        if (r.step)
            r.step(what);
    };
    Journal j;
    // Only the staging folder's name is journaled; the check below requires it to sit directly in
    // the folder.
    j.staging = QFileInfo(r.staging).fileName();
    j.aside = kAsidePrefix + randomSuffix();
    j.names = r.names;
    for (const QString& name : r.names) {
        if (exists(r.folder + QLatin1Char('/') + name))
            j.old << name;
    }
    if (QFileInfo(r.staging).absolutePath() != QFileInfo(r.folder).absoluteFilePath() ||
        !j.staging.startsWith(kSwapFolderPrefix))
        return Status::error(Status::Code::TempFolderElsewhere, {.path = r.folder});
    // A journal already present means an earlier swap is unsettled: settleFolderSwap must run
    // first.
    if (exists(journalPath(r.folder)))
        return Status::error(Status::Code::RestoreUnsettled);
    if (Status s = writeJournal(r.folder, j); !s)
        return s;
    step(QStringLiteral("journal written"));
    const QString aside = r.folder + QLatin1Char('/') + j.aside;
    Status moved = QDir().mkdir(aside) ? Status::ok()
                                       : Status::error(Status::Code::CannotCreateTempFolder, {.path = r.folder});
    // After the first failure both loops stop, and moved keeps that first error.
    for (const QString& name : std::as_const(j.old)) {
        if (!moved)
            break;
        if (!move(r.folder + QLatin1Char('/') + name, aside + QLatin1Char('/') + name))
            moved = Status::error(Status::Code::CannotMove, {.path = r.folder + QLatin1Char('/') + name});
        syncFolder(r.folder);
        step(QStringLiteral("put aside ") + name);
    }
    for (const QString& name : r.names) {
        if (!moved)
            break;
        const QString source = r.staging + QLatin1Char('/') + name;
        // A name with no staging entry is removed by the swap: its old entry waits aside and is
        // deleted in clean-up.
        if (!exists(source))
            continue;
        if (!move(source, r.folder + QLatin1Char('/') + name))
            moved = Status::error(Status::Code::CannotMove, {.path = source});
        syncFolder(r.folder);
        step(QStringLiteral("moved in ") + name);
    }
    // The check sees the new set in place; if it fails, everything is rolled back.
    if (moved && r.verify)
        moved = r.verify();
    if (moved) {
        j.state = SwapState::Done;
        // This write is the commit point: before it, a later start rolls back, and after it that
        // start only finishes the clean-up.
        moved = writeJournal(r.folder, j);
    }
    if (!moved) {
        const Status back = rollBack(r.folder, j);
        if (!back) {
            // The journal stays: the next start tries again to put the old entries back.
            if (oldBack)
                *oldBack = false;
            // The code is that of the failed rollback, with the swap's own failure chained after
            // it.
            return Status::error(back.code(), back.details(), moved); // what was put back, then why
        }
        // The rollback emptied the aside folder; the new entries went back into staging, which the
        // caller keeps.
        QDir(aside).removeRecursively();
        QFile::remove(journalPath(r.folder));
        syncFolder(r.folder);
        return moved;
    }
    step(QStringLiteral("journal done"));
    // The staging folder is the caller's; it is empty now but for what the swap removed.
    cleanUp(r.folder, j, step);
    return Status::ok();
}

// True when a journal was settled or leftovers were removed; an unreadable journal is an error and
// stays in place.
Result<bool> settleFolderSwap(const QString& folder)
{
    bool settled = false;
    if (exists(journalPath(folder))) {
        const std::optional<Journal> j = readJournal(folder);
        if (!j)
            return Status::error(Status::Code::UnknownJournal, {.name = kJournalName, .path = folder});
        if (j->state == SwapState::Moving) {
            if (Status s = rollBack(folder, *j); !s)
                return s;
        }
        cleanUp(folder, *j, {});
        settled = true;
    }
    // Staging folders of a process killed before its swap began hold nothing the book needs. Aside folders are
    // only ever made under a journal: one without (from an older version) is left for the user.
    const QStringList leftovers = QDir(folder).entryList({kSwapFolderPrefix + QLatin1Char('*')},
                                                         QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : leftovers) {
        if (name.startsWith(kAsidePrefix))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        // A link to a folder is removed as a link, never followed.
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
        settled = true;
    }
    if (settled)
        syncFolder(folder);
    return settled;
}

} // namespace mb
