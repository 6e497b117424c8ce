#pragma once

// A book written by something other than this program, or damaged: every kind of value a column can hold that the
// program would never store. Browsing it must neither crash nor hang nor take a spike of memory.
#include "TestPhotos.h"

#include "core/common/Settings.h"
#include "core/storage/AppPaths.h"
#include "core/storage/Database.h"

#include <QStringList>

namespace hostile {

// A memo of this many characters on one line.
inline constexpr int kLongMemo = 1'000'000;

inline QString longMemo()
{
    QString memo;
    memo.reserve(kLongMemo + 16);
    for (int i = 0; memo.size() < kLongMemo; ++i)
        memo += QStringLiteral("第%1句，").arg(i);
    return memo.left(kLongMemo);
}

// Names a voice or video field may hold that point outside the media folder, or nowhere.
inline QStringList attachmentNames()
{
    return {QStringLiteral("../../../etc/passwd"), QStringLiteral("/etc/passwd"), QStringLiteral(".."),
            QStringLiteral("C:\\Windows\\win.ini"), QStringLiteral("a/../../b.wav"), QString(5000, QLatin1Char('x')),
            QStringLiteral("  .  "), QStringLiteral("voice\nwav"), QStringLiteral("没有这个文件.wav")};
}

// Values as SQL expressions, so that types and bytes the binding would never produce get in.
struct Value {
    QString column;
    QString sql;                 // an SQL expression, or "?" for the bound value
    QVariant bound = QVariant(); // used when sql is "?"
};

inline void insertRow(mb::Database& db, const QString& table, const QList<Value>& values)
{
    QStringList columns;
    QStringList expressions;
    QVariantList bound;
    for (const Value& v : values) {
        columns << QStringLiteral("\"%1\"").arg(v.column);
        expressions << v.sql;
        if (v.sql == QLatin1String("?"))
            bound << v.bound;
    }
    const QString sql = values.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                         : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                               .arg(table, columns.join(QLatin1Char(',')),
                                                    expressions.join(QLatin1Char(',')));
    mb::Result<mb::Statement> insert = db.prepare(sql);
    const mb::Status done = insert ? (insert->bindAll(bound) ? insert->run() : insert->bindAll(bound)) : insert.status();
    if (!done)
        qFatal("cannot insert a hostile row into %s: %s", qPrintable(table), qPrintable(done.toString()));
}

// Fills a made book with hostile rows in all three tables. Returns the number of rows written.
inline int fill(const mb::AppPaths& paths)
{
    mb::Result<mb::Database> opened = mb::Database::open(paths.database(), mb::defaultDatabasePassword());
    if (!opened)
        qFatal("cannot open the book: %s", qPrintable(opened.toString()));
    mb::Database& db = opened.value();
    const QString memo = longMemo();
    const QByteArray progressive = testphotos::claimingSize(testphotos::progressiveJpeg({96, 64}), 10950, 10950);
    const QByteArray baselineHuge = testphotos::claimingSize(testphotos::jpeg({64, 64}), 60000, 60000);
    const QByteArray good = testphotos::jpeg({300, 200});
    const QByteArray truncated = good.left(good.size() / 2);
    const QString photo = QStringLiteral("照片");
    int rows = 0;

    for (const QString& person : {QStringLiteral("teacher"), QStringLiteral("class")}) {
        const QString words = person == QLatin1String("teacher") ? QStringLiteral("恩师留言") : QStringLiteral("同学赠言");
        const QList<QList<Value>> people = {
            {{QStringLiteral("姓名"), QStringLiteral("'张' || char(0) || '三'")}, // a NUL inside a name
             {photo, QStringLiteral("?"), good}},
            {{QStringLiteral("姓名"), QStringLiteral("CAST(X'E5BCA0C328FFFE' AS TEXT)")},
             {QStringLiteral("备注"), QStringLiteral("CAST(X'80818283' AS TEXT)")}}, // bad UTF-8
            {{QStringLiteral("姓名"), QStringLiteral("'文字照片'")}, {photo, QStringLiteral("'not a photo'")}},
            {{QStringLiteral("姓名"), QStringLiteral("'整数照片'")}, {photo, QStringLiteral("42")}},
            {{QStringLiteral("姓名"), QStringLiteral("'小数照片'")}, {photo, QStringLiteral("3.25")}},
            {{QStringLiteral("姓名"), QStringLiteral("X'00FF00'")}, {QStringLiteral("生日"), QStringLiteral("'2023-02-30'")}},
            {{QStringLiteral("姓名"), QStringLiteral("'坏日期'")}, {QStringLiteral("生日"), QStringLiteral("'yesterday'")}},
            {{QStringLiteral("姓名"), QStringLiteral("'数字日期'")}, {QStringLiteral("生日"), QStringLiteral("20230101")}},
            {{QStringLiteral("姓名"), QStringLiteral("'大日期'")}, {QStringLiteral("生日"), QStringLiteral("'99999-99-99'")},
             {QStringLiteral("QQ"), QStringLiteral("123456789012345678901234567890")}},
            {{QStringLiteral("姓名"), QStringLiteral("'渐进大图'")}, {photo, QStringLiteral("?"), progressive}},
            {{QStringLiteral("姓名"), QStringLiteral("'巨图'")}, {photo, QStringLiteral("?"), baselineHuge}},
            {{QStringLiteral("姓名"), QStringLiteral("'半张图'")}, {photo, QStringLiteral("?"), truncated}},
            {{QStringLiteral("姓名"), QStringLiteral("'长留言'")}, {words, QStringLiteral("?"), memo}},
            {{QStringLiteral("姓名"), QStringLiteral("?"), memo}}, // a million-character name in a TEXT(10) column
            {}, // every column null
        };
        for (const QList<Value>& row : people) {
            insertRow(db, person, row);
            ++rows;
        }
        for (const QString& name : attachmentNames()) {
            insertRow(db, person,
                      {{QStringLiteral("姓名"), QStringLiteral("'附件'")},
                       {QStringLiteral("语音留言"), QStringLiteral("?"), name},
                       {QStringLiteral("视频留言"), QStringLiteral("?"), name}});
            ++rows;
        }
    }
    const QList<QList<Value>> corners = {
        {{QStringLiteral("文字简介"), QStringLiteral("?"), memo}, {photo, QStringLiteral("?"), progressive}},
        {{QStringLiteral("文字简介"), QStringLiteral("X'0001'")}, {photo, QStringLiteral("7")}},
        {{QStringLiteral("文字简介"), QStringLiteral("'正常'")}, {photo, QStringLiteral("?"), good}},
        {},
    };
    for (const QList<Value>& row : corners) {
        insertRow(db, QStringLiteral("school"), row);
        ++rows;
    }
    return rows;
}

} // namespace hostile
