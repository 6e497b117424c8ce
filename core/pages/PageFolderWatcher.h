#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace mb {

// Watches the folder that classmates' page files (NAME.mbpage) are gathered into, often one a sync engine fills
// from other machines, and tells which pages are new or changed since they were last marked handled.
//
// Reports are settled: a burst of changes (a sync engine writing a file, an editor saving it in steps) gives one
// report once the folder has been quiet for the settle delay, or at the latest after a few delays of steady change.
// A page is reported once per version: its version is its size, modification time and a hash of its first bytes.
// It is reported again when it changes, or when it vanished and came back, unless that version was marked handled.
//
// Only complete pages count: names ending in .mbpage (any case), not starting with '.' or '~' (the temporary and
// lock files sync engines and editors write beside the real one, which arrives by rename), plain files (no
// sub-folders, no symbolic links), neither empty nor larger than the bound a page can reach.
//
// A folder that does not exist yet, or is removed and made again, is watched through its nearest existing parent
// until it is there. Everything runs on the thread that owns the watcher.
class PageFolderWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultSettleMs = 500;

    // Looks at the folder as soon as the event loop runs: the pages already there are reported first.
    PageFolderWatcher(const QString& folder, qint64 maxPageBytes, QObject* parent = nullptr);

    QString folder() const { return m_folder; }
    int settleDelay() const { return m_settleMs; }
    void setSettleDelay(int ms);

    // Every page in the folder now whose version was not marked handled, reported or not, sorted by name.
    [[nodiscard]] QStringList unhandledPages() const;

    // Marks the pages handled in the version that was reported (or, for one never reported, the version there now):
    // they are not reported again until they change. A page that changed after its report stays unhandled, so the
    // change is reported in turn. Call it right after reading the pages, before the event loop runs again.
    void markHandled(const QStringList& paths);

public slots:
    // Looks at the folder at once instead of after the settle delay.
    void rescan();

signals:
    // The pages new or changed since the last report, as absolute paths sorted by name; count is paths.size().
    void pagesChanged(int count, const QStringList& paths);

private:
    struct Version {
        qint64 size = -1;
        qint64 modifiedMs = 0;
        QByteArray headHash;
        friend bool operator==(const Version&, const Version&) = default;
    };

    void somethingChanged();
    void rewatch();
    [[nodiscard]] bool isCandidate(const QString& name) const;
    [[nodiscard]] QHash<QString, Version> pagesNow() const;
    [[nodiscard]] static Version versionOf(const QString& path);

    QString m_folder;
    qint64 m_maxPageBytes;
    int m_settleMs;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
    // When the current burst began: a folder that never stops changing is still reported.
    QElapsedTimer m_burst;
    // The folder cannot be watched (no watch left in the system): it is looked at every few settle delays instead.
    QTimer m_poll;
    QHash<QString, Version> m_reported;
    QHash<QString, Version> m_handled;
};

} // namespace mb
