#pragma once

// A small book for the web export, made on the spot in an application folder: teachers and classmates with
// Chinese names (two pairs whose initials collide), details of every kind, photos, a voice message as a real WAV
// file, a campus corner and an introduction.

#include "core/common/Settings.h"
#include "core/storage/AppPaths.h"
#include "core/storage/Bootstrap.h"
#include "core/storage/Database.h"
#include "core/storage/Schema.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QVariant>
#include <QtEndian>

#include <cmath>
#include <utility>

namespace webbook {

using Values = QList<std::pair<QString, QVariant>>;

// A picture whose left third is blue and the rest red, so that an orientation shows where the blue went.
inline QByteArray jpeg(QSize size, int quality = 90)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(220, 0, 0));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, size.width() / 3, size.height()), QColor(0, 0, 220));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// The JPEG with an EXIF orientation (an APP1 segment with one TIFF entry) right after its start-of-image marker.
inline QByteArray withOrientation(const QByteArray& jpegBytes, quint16 orientation)
{
    QByteArray tiff = QByteArray::fromHex("4d4d002a00000008000101120003000000010000");
    tiff[18] = char(orientation >> 8);
    tiff[19] = char(orientation & 0xff);
    tiff += QByteArray(6, '\0');
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    return jpegBytes.left(2) + QByteArray::fromHex("ffe1") + char(length >> 8) + char(length & 0xff) + payload +
           jpegBytes.mid(2);
}

// Half a second of a 440 Hz tone, 16-bit mono PCM.
inline QByteArray wav()
{
    const int rate = 8000;
    const int samples = rate / 2;
    QByteArray data(samples * 2, '\0');
    for (int i = 0; i < samples; ++i)
        qToLittleEndian(qint16(8000 * std::sin(2 * M_PI * 440 * i / rate)), data.data() + 2 * i);
    QByteArray out("RIFF");
    out += QByteArray(4, '\0');
    qToLittleEndian(quint32(36 + data.size()), out.data() + 4);
    out += "WAVEfmt ";
    QByteArray fmt(20, '\0');
    qToLittleEndian(quint32(16), fmt.data());
    qToLittleEndian(quint16(1), fmt.data() + 4); // PCM
    qToLittleEndian(quint16(1), fmt.data() + 6); // mono
    qToLittleEndian(quint32(rate), fmt.data() + 8);
    qToLittleEndian(quint32(rate * 2), fmt.data() + 12);
    qToLittleEndian(quint16(2), fmt.data() + 16);
    qToLittleEndian(quint16(16), fmt.data() + 18);
    out += fmt + "data";
    QByteArray size(4, '\0');
    qToLittleEndian(quint32(data.size()), size.data());
    return out + size + data;
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline bool insert(mb::Database& db, const QString& table, const Values& values)
{
    QStringList names, marks;
    for (const auto& [name, value] : values) {
        names << mb::quoteIdentifier(name);
        marks << QStringLiteral("?");
    }
    mb::Result<mb::Statement> stmt = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                    .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    if (!stmt)
        return false;
    int i = 1;
    for (const auto& [name, value] : values) {
        if (!stmt->bind(i++, value))
            return false;
    }
    return bool(stmt->run());
}

// The details of the book, each a value found nowhere else, so that a search of the site's bytes tells whether it
// was exported.
struct Detail {
    const char* column;
    const char* value;
};
inline constexpr Detail kDetails[] = {
    {"电话", "010-87654321"}, {"手机", "13800000000"},        {"QQ", "98765432"},
    {"E-Mail", "zhangsan@example.org"}, {"家庭住址", "幸福路七十七号"}, {"生日", "2006-07-15"},
};
// How a chosen birthday reads on the page.
inline const QString kShownBirthday = QStringLiteral("2006年7月15日");

struct Made {
    QStringList teachers;
    QStringList classmates; // in the book's order
    QString voiceOwner;
    QString voiceFile;
};

inline Made makeWebBook(const QString& folder)
{
    const mb::AppPaths paths(folder);
    Made made;
    if (!QDir().mkpath(folder) || !mb::bootstrapStorage(paths, mb::defaultDatabasePassword()))
        qFatal("bootstrap failed");
    mb::Result<mb::Database> db = mb::Database::open(paths.database(), mb::defaultDatabasePassword());
    if (!db)
        qFatal("open failed");
    const QString photo = mb::schema::kPhotoColumn;
    const auto ok = [](bool done) {
        if (!done)
            qFatal("insert failed");
    };
    ok(insert(*db, QStringLiteral("teacher"),
              {{QStringLiteral("姓名"), QStringLiteral("王芳")}, {QStringLiteral("执教课程"), QStringLiteral("语文")},
               {QStringLiteral("恩师留言"), QStringLiteral("愿你们前程似锦")}, {photo, jpeg(QSize(600, 800))}}));
    ok(insert(*db, QStringLiteral("teacher"),
              {{QStringLiteral("姓名"), QStringLiteral("赵大海")}, {QStringLiteral("执教课程"), QStringLiteral("数学")}}));
    made.teachers = {QStringLiteral("王芳"), QStringLiteral("赵大海")};

    Values zhang{{QStringLiteral("姓名"), QStringLiteral("张三")},
                 {QStringLiteral("人生格言"), QStringLiteral("天行健君子以自强不息")},
                 {QStringLiteral("同学赠言"), QStringLiteral("三年同窗情谊长存")},
                 {QStringLiteral("语音留言"), QStringLiteral("zhangsan.wav")},
                 {photo, jpeg(QSize(900, 1200))}};
    for (const Detail& d : kDetails)
        zhang.append({QString::fromUtf8(d.column), QString::fromUtf8(d.value)});
    ok(insert(*db, QStringLiteral("class"), zhang));
    // 周顺 shares 张三's initials, 李四 and 刘思 share theirs; 欧阳修 has a two-character surname.
    for (const QString& name : {QStringLiteral("周顺"), QStringLiteral("李四"), QStringLiteral("刘思"),
                                QStringLiteral("欧阳修"), QStringLiteral("安琪")}) {
        ok(insert(*db, QStringLiteral("class"),
                  {{QStringLiteral("姓名"), name}, {QStringLiteral("人生格言"), name + QStringLiteral("的格言")},
                   {photo, jpeg(QSize(300, 400))}}));
    }
    made.classmates = {QStringLiteral("张三"), QStringLiteral("周顺"), QStringLiteral("李四"),
                       QStringLiteral("刘思"), QStringLiteral("欧阳修"), QStringLiteral("安琪")};
    ok(insert(*db, QStringLiteral("school"),
              {{QStringLiteral("文字简介"), QStringLiteral("图书馆前的紫藤长廊")}, {photo, jpeg(QSize(800, 500))}}));
    made.voiceOwner = QStringLiteral("张三");
    made.voiceFile = QStringLiteral("zhangsan.wav");
    if (!writeFile(paths.musicFolder() + QStringLiteral("/zhangsan.wav"), wav()))
        qFatal("voice not written");
    // Title line in bold, then a paragraph: 阳光中学 / 欢迎来到本校
    if (!writeFile(paths.introduction(),
                   QByteArrayLiteral("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}"
                                     "\\pard\\qc\\b \\'d1\\'f4\\'b9\\'e2\\'d6\\'d0\\'d1\\'a7\\b0\\par"
                                     "\\pard \\'bb\\'b6\\'d3\\'ad\\'c0\\'b4\\'b5\\'bd\\'b1\\'be\\'d0\\'a3\\par}")))
        qFatal("introduction not written");
    return made;
}

} // namespace webbook
