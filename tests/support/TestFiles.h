#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>

// Small file helpers shared by the tests.

// Writes the bytes to the file, replacing it; false when it cannot be written whole.
inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Writes the file and gives its path, for tests that go on to hand the path over.
inline QString writeFile(const QString& path, const QByteArray& bytes)
{
    (void)writeBytes(path, bytes);
    return path;
}

inline QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes)
{
    return writeFile(QDir(folder).filePath(name), bytes);
}

// The file's bytes; a file that cannot be read gives a marker no test writes, so it never passes for empty.
inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Every file under the folder, by its path relative to it, with its bytes: two folders with equal maps hold the same
// files with the same contents.
inline QMap<QString, QByteArray> filesUnder(const QString& folder)
{
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    QList<QString> pending{folder};
    while (!pending.isEmpty()) {
        const QDir dir(pending.takeFirst());
        for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (entry.isDir())
                pending << entry.filePath();
            else
                files.insert(root.relativeFilePath(entry.filePath()), readBytes(entry.filePath()));
        }
    }
    return files;
}
