#pragma once

// A roster of a million people for the import's benchmarks, made once into the bench cache folder.

#include "BenchSupport.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>

namespace bench {

inline constexpr int kLargeRosterRows = 1000000;
inline constexpr int kBadDateEvery = 997; // rows with a date that is none: more than the import dialog lists

// As a spreadsheet program on a Chinese system saves it (GB18030, a header, quoted addresses), written a piece at a
// time.
inline QString largeRosterFile()
{
    const QString path = cacheFolder() + QStringLiteral("/roster-%1.csv").arg(kLargeRosterRows);
    if (QFile::exists(path))
        return path;
    QDir().mkpath(cacheFolder());
    QFile file(path + QStringLiteral(".unfinished"));
    if (!file.open(QIODevice::WriteOnly))
        std::abort();
    QStringEncoder gb("GB18030");
    QString text = QStringLiteral("姓名,性别,出生日期,手机,电话,QQ,E-mail,地址,备注\r\n");
    for (int i = 0; i < kLargeRosterRows; ++i) {
        text += QStringLiteral("同学%1,%2,%3,139%4,010-6%5,%6,s%1@example.org,\"北京市海淀区,%1号\",第%7组\r\n")
                    .arg(i)
                    .arg(i % 2 ? QStringLiteral("男") : QStringLiteral("女"))
                    .arg(i % kBadDateEvery == 0 ? QStringLiteral("1990/2/30")
                                                : QStringLiteral("1990/%1/%2").arg(i % 12 + 1).arg(i % 28 + 1))
                    .arg(i, 8, 10, QLatin1Char('0'))
                    .arg(i % 10000000, 7, 10, QLatin1Char('0'))
                    .arg(100000 + i)
                    .arg(i % 10);
        if (text.size() > (1 << 20) || i + 1 == kLargeRosterRows) {
            const QByteArray bytes = gb(text);
            if (file.write(bytes) != bytes.size())
                std::abort();
            text.clear();
        }
    }
    file.close();
    if (!QFile::rename(path + QStringLiteral(".unfinished"), path))
        std::abort();
    return path;
}

} // namespace bench
