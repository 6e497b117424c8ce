#pragma once

// What a person does to the book in the storage fault tests, written once for the test and for its child process:
// a new teacher with a photo confirmed, a stored teacher renamed and given a new photo, a teacher deleted.

#include "core/common/Settings.h"
#include "core/edit/EditSequence.h"
#include "core/storage/Adodc.h"
#include "core/storage/BookSession.h"
#include "core/storage/AppPaths.h"
#include "core/storage/Bootstrap.h"
#include "core/storage/Database.h"

#include <QCryptographicHash>
#include <QFile>

namespace scenario {

inline const QString kName = QStringLiteral("姓名");
inline const QString kPhoto = QStringLiteral("照片");
inline const QString kOldName = QStringLiteral("甲");
inline const QString kNewName = QStringLiteral("新名字");

// Bytes that differ with the seed at every position, so a photo with a hole or a piece of another never matches.
inline QByteArray photoBytes(quint32 seed, int length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (int i = 0; i < length; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

// The photo of the n-th teacher the kill test's helper adds: 1 KB to 120 KB.
inline QByteArray loopPhoto(int n)
{
    return photoBytes(quint32(n), 1000 + int((qint64(n) * 7919) % 120000));
}

inline QByteArray oldPhoto()
{
    return photoBytes(1, 20000);
}

inline QByteArray newPhoto()
{
    return photoBytes(2, 150000);
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QString photoPath(const mb::AppPaths& paths)
{
    return paths.folder() + QStringLiteral("/new-photo.jpg");
}

// A made book holding one teacher with a photo, and the photo file the person is about to choose.
inline mb::Status prepareBook(const mb::AppPaths& paths)
{
    if (mb::Status s = mb::bootstrapStorage(paths, mb::defaultDatabasePassword()); !s)
        return s;
    mb::Result<mb::Database> db = mb::Database::open(paths.database(), mb::defaultDatabasePassword());
    if (!db)
        return db.status();
    mb::Result<mb::Statement> insert = db->prepare(QStringLiteral("INSERT INTO teacher (姓名, 照片) VALUES (?, ?)"));
    if (!insert)
        return insert.status();
    if (mb::Status s = insert->bindAll({kOldName, oldPhoto()}); !s)
        return s;
    if (mb::Status s = insert->run(); !s)
        return s;
    if (!writeFile(photoPath(paths), newPhoto()))
        return mb::Status::error(mb::Status::Code::CannotWrite, {.path = photoPath(paths)});
    return mb::Status::ok();
}

enum class Operation { Add, Edit, Delete };

inline Operation operationNamed(const QString& name)
{
    return name == QLatin1String("add") ? Operation::Add
           : name == QLatin1String("edit") ? Operation::Edit
                                           : Operation::Delete;
}

// The teacher view's data control on the session's book, at its first row; the session is opened first.
inline mb::Status openTeachers(mb::BookSession& session, mb::Adodc& adodc)
{
    if (!session.isOpen()) {
        if (mb::Status s = session.open(); !s)
            return s;
    }
    adodc.setSession(&session);
    adodc.setRecordSource(QStringLiteral("teacher"));
    return adodc.refresh();
}

// The fields typed before the confirm.
inline mb::Status startEdit(mb::Recordset& rs, Operation op)
{
    if (op == Operation::Add)
        mb::startNewRecord(rs);
    if (op == Operation::Delete)
        return mb::Status::ok();
    return rs.field(kName).setValue(kNewName);
}

// The confirm (or the delete) as the main window runs it: what the person is then told.
struct Outcome {
    bool saved = false;
    bool photoWritten = false;
    mb::Status status; // why the row was not stored, else why the photo was not
    QString message;   // the same for test output
};

inline Outcome confirm(mb::Recordset& rs, Operation op, const QString& photo)
{
    if (op == Operation::Delete) {
        const mb::Status s = rs.deleteCurrent();
        return {s.isOk(), false, s, s.toString()};
    }
    const mb::RecordSave save = mb::savePendingRecord(rs, photo);
    const mb::Status why = save.saved ? save.photo.failure : save.saved;
    return {save.saved.isOk(), save.photo.outcome == mb::PhotoWrite::Outcome::Written, why,
            save.photo.failure.toString() + QLatin1Char('\n') + save.saved.toString()};
}

} // namespace scenario
