#include "core/pages/PageFolderWatcher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace mb {

namespace {

const QString kSuffix = QStringLiteral(".mbpage");

// Enough of a page to tell two versions of the same size and time apart, and cheap to read on every look.
constexpr qint64 kHeadBytes = 4096;

// A burst of changes is reported after this many settle delays at the latest.
constexpr int kLongestBurst = 4;

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

PageFolderWatcher::PageFolderWatcher(const QString& folder, qint64 maxPageBytes, QObject* parent)
    : QObject(parent), m_folder(absoluteClean(folder)), m_maxPageBytes(maxPageBytes), m_settleMs(kDefaultSettleMs)
{
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, &PageFolderWatcher::rescan);
    connect(&m_poll, &QTimer::timeout, this, &PageFolderWatcher::rescan);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &PageFolderWatcher::somethingChanged);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &PageFolderWatcher::somethingChanged);
    m_poll.setInterval(kLongestBurst * m_settleMs);
    rewatch();
    m_settle.start(0);
}

void PageFolderWatcher::setSettleDelay(int ms)
{
    m_settleMs = std::max(ms, 1);
    m_poll.setInterval(kLongestBurst * m_settleMs);
}

void PageFolderWatcher::somethingChanged()
{
    if (!m_settle.isActive() || !m_burst.isValid())
        m_burst.start();
    // A folder that keeps changing is still reported: the timer left running fires within the delay.
    if (m_settle.isActive() && m_burst.elapsed() >= qint64(kLongestBurst) * m_settleMs)
        return;
    m_settle.start(m_settleMs);
}

void PageFolderWatcher::rewatch()
{
    // Watches on a folder that was removed are gone with it: every look starts from what exists now. The folder is
    // watched afresh each time, since one removed and made again between two looks is another folder to the system.
    const QStringList watched = m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);

    bool watching = false;
    if (QFileInfo(m_folder).isDir()) {
        watching = m_watcher.addPath(m_folder);
    } else {
        // The folder's appearance changes the nearest parent that exists.
        QString parent = m_folder;
        do {
            parent = QFileInfo(parent).absolutePath();
        } while (!QFileInfo(parent).isDir() && parent != QDir::rootPath());
        watching = QFileInfo(parent).isDir() && m_watcher.addPath(parent);
        // Made between the look and the watch: nothing would tell.
        if (QFileInfo(m_folder).isDir())
            somethingChanged();
    }
    if (watching)
        m_poll.stop();
    else if (!m_poll.isActive())
        m_poll.start();
}

void PageFolderWatcher::rescan()
{
    m_settle.stop();
    m_burst.invalidate();
    rewatch();

    const QHash<QString, Version> now = pagesNow();
    // A page that vanished is reported again when it comes back, unless that version was handled.
    for (auto it = m_reported.begin(); it != m_reported.end();) {
        if (now.contains(it.key()))
            ++it;
        else
            it = m_reported.erase(it);
    }

    QStringList changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (m_handled.value(it.key()) == it.value() || m_reported.value(it.key()) == it.value())
            continue;
        m_reported.insert(it.key(), it.value());
        changed.append(it.key());
    }

    // A page changed in place changes no entry of the folder: each page is watched itself.
    QStringList stale;
    for (const QString& file : m_watcher.files()) {
        if (!now.contains(file))
            stale.append(file);
    }
    if (!stale.isEmpty())
        m_watcher.removePaths(stale);
    QStringList fresh;
    const QStringList files = m_watcher.files();
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (!files.contains(it.key()))
            fresh.append(it.key());
    }
    if (!fresh.isEmpty())
        (void)m_watcher.addPaths(fresh);

    if (!changed.isEmpty()) {
        changed.sort();
        emit pagesChanged(int(changed.size()), changed);
    }
}

QStringList PageFolderWatcher::unhandledPages() const
{
    QStringList pages;
    const QHash<QString, Version> now = pagesNow();
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (m_handled.value(it.key()) != it.value())
            pages.append(it.key());
    }
    pages.sort();
    return pages;
}

void PageFolderWatcher::markHandled(const QStringList& paths)
{
    for (const QString& path : paths) {
        const QString key = absoluteClean(path);
        const auto reported = m_reported.constFind(key);
        const Version version = reported != m_reported.cend() ? reported.value() : versionOf(key);
        if (version.size > 0)
            m_handled.insert(key, version);
    }
}

bool PageFolderWatcher::isCandidate(const QString& name) const
{
    return name.size() > kSuffix.size() && name.endsWith(kSuffix, Qt::CaseInsensitive) &&
           !name.startsWith(QLatin1Char('.')) && !name.startsWith(QLatin1Char('~'));
}

QHash<QString, PageFolderWatcher::Version> PageFolderWatcher::pagesNow() const
{
    QHash<QString, Version> pages;
    const QFileInfoList entries = QDir(m_folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (!isCandidate(entry.fileName()) || entry.size() <= 0 || entry.size() > m_maxPageBytes)
            continue;
        const QString path = absoluteClean(entry.filePath());
        const Version version = versionOf(path);
        // Gone or unreadable since the listing, or grown past the bound while being read.
        if (version.size > 0 && version.size <= m_maxPageBytes)
            pages.insert(path, version);
    }
    return pages;
}

PageFolderWatcher::Version PageFolderWatcher::versionOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    Version version;
    version.size = info.size();
    version.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    version.headHash = QCryptographicHash::hash(file.read(kHeadBytes), QCryptographicHash::Sha256);
    return version;
}

} // namespace mb
