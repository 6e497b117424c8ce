#pragma once

// Reads back a PDF through the poppler command-line tools, as a person's PDF viewer would see it.

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace pdfprobe {

inline bool available()
{
    for (const char* tool : {"pdftotext", "pdfinfo", "pdffonts", "pdfimages", "pdftoppm"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    }
    return true;
}

// The tool's standard output; an empty result when it fails, with the reason in a warning.
inline QByteArray run(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(tool), process.readAllStandardError().constData());
        return {};
    }
    return process.readAllStandardOutput();
}

// The text of each page, laid out as on the page.
inline QStringList pages(const QString& pdf)
{
    QStringList out = QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf,
                                                                           QStringLiteral("-")}))
                          .split(QLatin1Char('\f'));
    if (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast(); // after the last page's form feed
    return out;
}

// The page's text with all white space taken out, for finding words that a line break may have split.
inline QString compact(const QString& text)
{
    QString out = text;
    out.remove(QRegularExpression(QStringLiteral("\\s+")));
    return out;
}

inline QString info(const QString& pdf, const QString& key)
{
    const QString text = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char(':')))
            return line.mid(key.size() + 1).trimmed();
    }
    return {};
}

inline int pageCount(const QString& pdf)
{
    return info(pdf, QStringLiteral("Pages")).toInt();
}

struct Font {
    QString name;
    QString type;
    bool embedded = false;
    bool unicode = false;
};

inline QList<Font> fonts(const QString& pdf)
{
    QList<Font> out;
    const QStringList lines = QString::fromUtf8(run(QStringLiteral("pdffonts"), {pdf})).split(QLatin1Char('\n'));
    for (const QString& line : lines.mid(2)) {
        const QStringList t = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (t.size() < 7)
            continue;
        // name type... encoding emb sub uni object generation
        out.append({t.first(), t.mid(1, t.size() - 7).join(QLatin1Char(' ')), t[t.size() - 5] == u"yes",
                    t[t.size() - 3] == u"yes"});
    }
    return out;
}

struct Image {
    int page = 0;
    int width = 0;
    int height = 0;
    int xPpi = 0;
    int yPpi = 0;
};

inline QList<Image> images(const QString& pdf)
{
    QList<Image> out;
    const QStringList lines =
        QString::fromUtf8(run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})).split(QLatin1Char('\n'));
    for (const QString& line : lines.mid(2)) {
        const QStringList t = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (t.size() < 14 || t[2] != u"image")
            continue;
        out.append({t[0].toInt(), t[3].toInt(), t[4].toInt(), t[12].toInt(), t[13].toInt()});
    }
    return out;
}

struct Word {
    int page = 0; // from 1
    QString text;
    double x = 0; // left, in points from the page's left edge
    double y = 0; // top, in points from the page's top edge
    double pageWidth = 0;
    double right = 0;  // points from the page's left edge
    double bottom = 0; // points from the page's top edge
};

// Every word with its place on its page.
inline QList<Word> words(const QString& pdf)
{
    QList<Word> out;
    QXmlStreamReader xml(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    int page = 0;
    double width = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"page") {
            ++page;
            width = xml.attributes().value(QStringLiteral("width")).toDouble();
        } else if (xml.name() == u"word") {
            const QXmlStreamAttributes a = xml.attributes();
            const double x = a.value(QStringLiteral("xMin")).toDouble();
            const double y = a.value(QStringLiteral("yMin")).toDouble();
            const double right = a.value(QStringLiteral("xMax")).toDouble();
            const double bottom = a.value(QStringLiteral("yMax")).toDouble();
            out.append({page, xml.readElementText(), x, y, width, right, bottom});
        }
    }
    return out;
}

// One page drawn at the resolution given.
inline QImage render(const QString& pdf, int page, int dpi = 60)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                     QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                     QString::number(page), QStringLiteral("-singlefile"), pdf, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

} // namespace pdfprobe

#define SKIP_WITHOUT_POPPLER()                                                                                          \
    do {                                                                                                               \
        if (!pdfprobe::available())                                                                                    \
            QSKIP("poppler-utils (pdftotext, pdfinfo, pdffonts, pdfimages, pdftoppm) not installed");                 \
    } while (false)
