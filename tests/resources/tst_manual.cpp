// The compiled user manual, read back with chmlib's tools as a viewer would read it.
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kManual = QStringLiteral(MEMORYBOOK_MANUAL);
const QString kManualSources = QStringLiteral(MEMORYBOOK_SOURCE_DIR "/resources/manual");

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString kVersion = QStringLiteral(MEMORYBOOK_VERSION);
const QString kVersionMark = QStringLiteral("@MEMORYBOOK_VERSION@");

// The sources are UTF-8; in the CHM the text files are GBK, the code page viewers read a Chinese help file in, and
// say so in their charset.
QString readText(const QString& path)
{
    const QByteArray bytes = readAll(path);
    if (!path.startsWith(kManualSources) && (path.endsWith(u".html") || path.endsWith(u".hhc") || path.endsWith(u".hhp"))) {
        QStringDecoder gbk("GB18030");
        return QString(gbk(bytes)).replace(u"charset=gb2312"_qs, u"charset=utf-8"_qs);
    }
    return QString::fromUtf8(bytes);
}

// A source file as the manual must hold it: the build writes the project's version where the source marks it.
QString builtFromSource(const QString& name)
{
    return readText(kManualSources + QLatin1Char('/') + name).replace(kVersionMark, kVersion);
}

} // namespace

class TestManual : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void holdsEveryFileOfTheProject();
    void contentsNameEveryPageAndNothingElse();
    void everyInternalLinkResolves();
    void messagesAreQuotedFromTheProgram();
    void firstPageShowsTheVersion();

private:
    // The [FILES] section of the project: what the compiler was asked to put in.
    static QStringList projectFiles();
    QString extracted(const QString& name) const { return m_out.filePath(name); }
    QStringList pages() const;

    QTemporaryDir m_out;
    QSet<QString> m_listed; // every normal file the CHM's directory names, without the leading slash
};

QStringList TestManual::projectFiles()
{
    QStringList files{QStringLiteral("gmhelp.hhc")};
    bool inFiles = false;
    for (const QString& line : readText(kManualSources + u"/gmhelp.hhp"_qs).split(QLatin1Char('\n'))) {
        const QString l = line.trimmed();
        if (l.startsWith(QLatin1Char('[')))
            inFiles = l == u"[FILES]";
        else if (inFiles && !l.isEmpty())
            files << l;
    }
    return files;
}

QStringList TestManual::pages() const
{
    QStringList out;
    for (const QString& name : m_listed) {
        if (name.endsWith(u".html"))
            out << name;
    }
    out.sort();
    return out;
}

void TestManual::initTestCase()
{
    QVERIFY2(QFile::exists(kManual), qPrintable(kManual));
    QVERIFY(m_out.isValid());
    QProcess list;
    list.start(QStringLiteral("enum_chmLib"), {kManual});
    QVERIFY(list.waitForFinished(30000));
    QCOMPARE(list.exitCode(), 0);
    // "   1    19652     2162   normal file		/book.htm"
    const QRegularExpression fileLine(QStringLiteral("normal file\\s+/(\\S+)$"));
    for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch m = fileLine.match(line.trimmed()); m.hasMatch())
            m_listed.insert(m.captured(1));
    }
    QProcess extract;
    extract.start(QStringLiteral("extract_chmLib"), {kManual, m_out.path()});
    QVERIFY(extract.waitForFinished(30000));
    QCOMPARE(extract.exitCode(), 0);
}

void TestManual::holdsEveryFileOfTheProject()
{
    const QStringList files = projectFiles();
    QVERIFY(files.size() > 10);
    for (const QString& name : files) {
        QVERIFY2(m_listed.contains(name), qPrintable(name));
        // Decompressed by the reader exactly as written: the file is a sound CHM, not just a directory.
        QCOMPARE(readText(extracted(name)), builtFromSource(name));
    }
    // The pages on disk are the pages of the project: one left out of gmhelp.hhp would be missing from the manual.
    const QStringList onDisk = QDir(kManualSources).entryList({QStringLiteral("*.html"), QStringLiteral("*.htm")}, QDir::Files);
    for (const QString& page : onDisk)
        QVERIFY2(files.contains(page), qPrintable(page + u" is not in gmhelp.hhp"_qs));
}

void TestManual::contentsNameEveryPageAndNothingElse()
{
    const QString contents = readText(extracted(QStringLiteral("gmhelp.hhc")));
    QStringList named;
    const QRegularExpression local(QStringLiteral("<param name=\"Local\" value=\"([^\"]+)\">"));
    for (auto it = local.globalMatch(contents); it.hasNext();)
        named << it.next().captured(1);
    QCOMPARE(named.size(), QSet<QString>(named.begin(), named.end()).size()); // no page twice
    named.sort();
    QCOMPARE(named, pages());
}

void TestManual::everyInternalLinkResolves()
{
    const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"]*)\""));
    const QRegularExpression external(QStringLiteral("^[a-z]+:"));
    QStringList broken;
    int links = 0;
    for (const QString& page : pages()) {
        const QString text = readText(extracted(page));
        for (auto it = link.globalMatch(text); it.hasNext();) {
            const QString target = it.next().captured(1);
            if (external.match(target).hasMatch())
                continue;
            ++links;
            const qsizetype hash = target.indexOf(QLatin1Char('#'));
            const QString file = hash < 0 ? target : target.left(hash);
            const QString anchor = hash < 0 ? QString() : target.mid(hash + 1);
            const QString into = file.isEmpty() ? page : file;
            if (!m_listed.contains(into)) {
                broken << page + u" → "_qs + target;
                continue;
            }
            if (!anchor.isEmpty() && !readText(extracted(into)).contains(u"id=\""_qs + anchor + u'"'))
                broken << page + u" → "_qs + target + u" (no such place)"_qs;
        }
    }
    QVERIFY(links > 30);
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(u"; "_qs)));
}

void TestManual::messagesAreQuotedFromTheProgram()
{
    // The manual quotes each message as the program shows it; "……" stands for what the program fills in.
    QString program;
    for (const char* folder : {"core", "gui", "app"}) {
        QDirIterator it(QStringLiteral(MEMORYBOOK_SOURCE_DIR "/") + QLatin1String(folder),
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            program += readText(it.next());
    }
    QVERIFY(program.contains(u"记录已经到达顶部"_qs));
    const QRegularExpression quoted(QStringLiteral("<span class=\"msg\">(.*?)</span>"));
    QStringList misquoted;
    int quotes = 0;
    for (const QString& page : pages()) {
        for (auto it = quoted.globalMatch(readText(extracted(page))); it.hasNext();) {
            ++quotes;
            for (const QString& piece : it.next().captured(1).split(u"……"_qs)) {
                const QString text = piece.trimmed();
                if (!text.isEmpty() && !program.contains(text))
                    misquoted << page + u": "_qs + text;
            }
        }
    }
    QVERIFY(quotes > 40);
    QVERIFY2(misquoted.isEmpty(), qPrintable(misquoted.join(u"; "_qs)));
}

void TestManual::firstPageShowsTheVersion()
{
    // The page a viewer opens first is the project's default topic.
    const QRegularExpression defaultTopic(QStringLiteral("^Default topic=(\\S+)\\s*$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch topic = defaultTopic.match(readText(kManualSources + u"/gmhelp.hhp"_qs));
    QVERIFY(topic.hasMatch());
    const QString first = readText(extracted(topic.captured(1)));
    const QRegularExpression version(QStringLiteral("<p class=\"version\">([^<]*)</p>"));
    const QRegularExpressionMatch shown = version.match(first);
    QVERIFY2(shown.hasMatch(), qPrintable(topic.captured(1) + u" has no version line"_qs));
    QVERIFY2(shown.captured(1).split(QLatin1Char(' ')).contains(kVersion), qPrintable(shown.captured(1)));
    // Right after the title, before anything else on the page.
    QVERIFY(first.indexOf(shown.captured(0)) < first.indexOf(u"<p>"_qs));

    // No page keeps the mark the build replaces.
    QVERIFY(readText(kManualSources + QLatin1Char('/') + topic.captured(1)).contains(kVersionMark));
    for (const QString& page : pages())
        QVERIFY2(!readText(extracted(page)).contains(kVersionMark), qPrintable(page));
}

QTEST_GUILESS_MAIN(TestManual)
#include "tst_manual.moc"
