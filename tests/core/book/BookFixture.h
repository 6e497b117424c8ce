#pragma once

// A small book whose every part is known, and the way the tests export it.

#include "MemoryBookSource.h"
#include "PdfProbe.h"
#include "TestPhotos.h"

#include "core/book/BookWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace bookfixture {

using Row = MemoryBookSource::Row;

inline QByteArray introRtf()
{
    // Title line, a bold red phrase, an italic blue one and a second paragraph.
    return QByteArrayLiteral("{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
                             "{\\f1\\fswiss Arial;}}{\\colortbl;\\red200\\green0\\blue0;\\red0\\green0\\blue200;}"
                             "\\pard\\qc\\f0\\fs44\\b \\'d1\\'f4\\'b9\\'e2\\'d6\\'d0\\'d1\\'a7\\b0\\par"
                             "\\pard\\f0\\fs24 Founded 1950. \\cf1\\b\\f1 Bold Red Words\\b0\\cf0  and "
                             "\\cf2\\i\\f1 Italic Blue Words\\i0\\cf0 .\\par"
                             "\\f0 \\'bb\\'b6\\'d3\\'ad\\'c0\\'b4\\'b5\\'bd\\'b1\\'be\\'d0\\'a3\\'a3\\'a1\\par}");
}

inline QByteArray photo(QSize size = QSize(300, 400))
{
    return testphotos::jpeg(size);
}

// Two teachers, three classmates and a campus corner; names chosen so that pinyin order differs from the order
// of the book and from code-point order.
inline void fill(MemoryBookSource& book)
{
    book.introduction = introRtf();
    book.teachers = {
        MemoryBookSource::person(QStringLiteral("王芳"),
                                 {{QStringLiteral("性别"), QStringLiteral("女")},
                                  {QStringLiteral("执教课程"), QStringLiteral("语文")},
                                  {QStringLiteral("生日"), QStringLiteral("1975-03-08")},
                                  {QStringLiteral("电话"), QStringLiteral("010-62345678")},
                                  {QStringLiteral("工作单位"), QStringLiteral("阳光中学")},
                                  {QStringLiteral("恩师留言"), QStringLiteral("愿你们前程似锦，不忘初心。")}},
                                 photo()),
        MemoryBookSource::person(QStringLiteral("赵大海"), {{QStringLiteral("执教课程"), QStringLiteral("数学")}}),
    };
    book.classmates = {
        MemoryBookSource::person(QStringLiteral("张伟"),
                                 {{QStringLiteral("学号"), QStringLiteral("2024001")},
                                  {QStringLiteral("人生格言"), QStringLiteral("天行健，君子以自强不息")},
                                  {QStringLiteral("最尊敬的人"), QStringLiteral("我的母亲")},
                                  {QStringLiteral("同学赠言"), QStringLiteral("三年同窗，情谊长存。")}},
                                 photo(QSize(400, 300))),
        MemoryBookSource::person(QStringLiteral("陈晨"), {{QStringLiteral("学号"), QStringLiteral("2024002")}}),
        MemoryBookSource::person(QStringLiteral("安琪"), {{QStringLiteral("语音留言"), QStringLiteral("anqi.wav")}},
                                 photo()),
    };
    book.campus = {{{{QStringLiteral("文字简介"), QStringLiteral("图书馆前的紫藤长廊，春天开满紫色的花。")}},
                    photo(QSize(800, 500))}};
}

// Exports into a fresh folder and keeps the file there for the test to read.
class Export {
public:
    explicit Export(mb::BookSource& source, const mb::BookOptions& options = {}, const mb::BookProgress& progress = {})
        : m_path(m_dir.filePath(QStringLiteral("纪念册.pdf"))),
          outcome(mb::exportBookPdf(source, m_path, options, progress))
    {
        // Set MEMORYBOOK_KEEP_BOOKS to a folder to look at the books the tests make.
        const QString keep = qEnvironmentVariable("MEMORYBOOK_KEEP_BOOKS");
        if (!keep.isEmpty() && QFile::exists(m_path)) {
            static int n = 0;
            QDir().mkpath(keep);
            QFile::copy(m_path, QStringLiteral("%1/book-%2.pdf").arg(keep).arg(++n, 3, 10, QLatin1Char('0')));
        }
    }

    const QString& path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;

public:
    const mb::BookOutcome outcome;
};

// The first page (from 1) whose text holds the words; 0 when none does.
inline int pageWith(const QStringList& pages, const QString& words, int from = 1)
{
    for (int i = from - 1; i < pages.size(); ++i) {
        if (pdfprobe::compact(pages[i]).contains(pdfprobe::compact(words)))
            return i + 1;
    }
    return 0;
}

} // namespace bookfixture
