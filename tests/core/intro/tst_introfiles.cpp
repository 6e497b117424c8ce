/*
 * Checks the layer that turns intro files into documents and back: Windows-style filter strings
 * become Qt filters, raw bytes become plain text, documents are saved as RTF, and files are loaded
 * by looking at their content. Each slot with a _data twin runs once per row, and every file test
 * works in its own QTemporaryDir, so no row sees another's files. Save tests check that the whole
 * target is replaced, that only the owner may read it, and that no temporary file is left behind.
 * Failure tests check that the old file or document stays unchanged and that the error reports the
 * native path.
 */
#include "core/intro/DocumentFile.h"
#include "core/intro/FileFilter.h"
#include "core/intro/PlainText.h"
#include "core/intro/RtfReader.h"

#include "DocumentProbe.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

using namespace mb;
using namespace mb::test;

namespace {

// Builds legacy Chinese input that is not UTF-8, so the decoder's fallback path is exercised.
QByteArray gb18030(const QString& s)
{
    QStringEncoder e("GB18030");
    return e(s);
}

} // namespace

class TestIntroFiles : public QObject {
    Q_OBJECT

private slots:
    void filterConversion_data();
    void filterConversion();
    void plainTextDecoding_data();
    void plainTextDecoding();
    void plainTextRefusesBinary();
    void saveWritesRtf();
    void saveReplacesAnExistingFile();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void load_data();
    void load();
    void failedLoadKeepsTheDocument_data();
    void failedLoadKeepsTheDocument();
};

// Each input entry is a description followed by its patterns. Semicolons and stray spaces between
// patterns become single spaces inside parentheses, and a pattern list already in the description
// is not added again. An entry with no patterns is dropped, and the kept entries are joined with
// ";;". For example, "Text|*.txt" becomes "Text (*.txt)".
void TestIntroFiles::filterConversion_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("qt");
    QTest::newRow("the import filter") << u"(*.rtf)|*.rtf|(*.txt)|*.txt"_qs << u"(*.rtf);;(*.txt)"_qs;
    QTest::newRow("description without patterns") << u"Text|*.txt"_qs << u"Text (*.txt)"_qs;
    QTest::newRow("description with its patterns") << u"Text (*.txt)|*.txt"_qs << u"Text (*.txt)"_qs;
    QTest::newRow("several patterns") << u"图片|*.bmp;*.jpg; *.gif"_qs << u"图片 (*.bmp *.jpg *.gif)"_qs;
    QTest::newRow("empty description") << u"|*.wav"_qs << u"(*.wav)"_qs;
    QTest::newRow("entry without patterns dropped") << u"A|*.a|B"_qs << u"A (*.a)"_qs;
    QTest::newRow("empty patterns dropped") << u"A||B|*.b"_qs << u"B (*.b)"_qs;
    QTest::newRow("nothing") << QString() << QString();
}

void TestIntroFiles::filterConversion()
{
    QFETCH(QString, filter);
    QFETCH(QString, qt);
    QCOMPARE(qtFileFilter(filter), qt);
}

// Rows cover byte-order marks, valid UTF-8, the GB18030 fallback and line-end normalisation. Each
// row expects a result with isOk() true.
void TestIntroFiles::plainTextDecoding_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text");
    const QString chinese = u"学校简介：我们的学校。"_qs;
    QTest::newRow("ascii") << QByteArray("hello") << u"hello"_qs;
    QTest::newRow("utf-8") << chinese.toUtf8() << chinese;
    QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF") + chinese.toUtf8() << chinese;
    QTest::newRow("gb18030") << gb18030(chinese) << chinese;
    // A short GB18030 character followed by ASCII must not be taken for UTF-8, even if its first
    // bytes could start a UTF-8 sequence.
    QTest::newRow("gb18030 that is almost utf-8") << gb18030(u"张"_qs) + "abc" << u"张abc"_qs;
    QByteArray utf16;
    utf16.append("\xFF\xFE", 2);
    // Appends the string's UTF-16 code units as raw bytes after the little-endian mark, two bytes
    // per unit.
    utf16.append(reinterpret_cast<const char*>(chinese.utf16()), chinese.size() * 2);
    QTest::newRow("utf-16 with mark") << utf16 << chinese;
    // Both CRLF and a lone CR become LF, so "a\r\nb\rc\n" has three line feeds.
    QTest::newRow("windows line ends") << QByteArray("a\r\nb\rc\n") << u"a\nb\nc\n"_qs;
    // Empty input is a success with an empty string, not a failure.
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestIntroFiles::plainTextDecoding()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    const Result<QString> decoded = decodePlainText(data);
    QVERIFY(decoded.isOk());
    QCOMPARE(decoded.value(), text);
}

void TestIntroFiles::plainTextRefusesBinary()
{
    // The input is binary with NUL bytes. It must fail with the NotText code rather than come back
    // as garbled text.
    const Result<QString> decoded = decodePlainText(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    QVERIFY(!decoded.isOk());
    QCOMPARE(decoded.code(), Status::Code::NotText);
}

void TestIntroFiles::saveWritesRtf()
{
    QTemporaryDir dir;
    // The target is named .txt but must still receive RTF. Loading sniffs the content, so the
    // extension does not matter.
    const QString path = dir.filePath(u"sys.txt"_qs);
    QTextDocument doc;
    doc.setHtml(u"<p align=center><b>学校简介</b></p><p>正文</p>"_qs);
    QVERIFY(saveRtfFile(doc, path).isOk());
    const QByteArray data = readBytes(path);
    QVERIFY(data.startsWith("{\\rtf1"));
    QTextDocument back;
    // A round trip through readRtf compares paragraph text only; formatting is covered by the
    // reader's own tests.
    QVERIFY(readRtf(data, &back).isOk());
    QCOMPARE(mb::test::paragraphs(back), (QStringList{u"学校简介"_qs, u"正文"_qs}));
    // The folder must contain the target and nothing else, hidden files included, so no temporary
    // copy used while writing may remain.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"sys.txt"_qs});
    // The introduction is part of the book: its owner's only, whatever the umask (Debian's is 022).
    QCOMPARE(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

void TestIntroFiles::saveReplacesAnExistingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"sys.txt"_qs);
    // The 100000-byte file of 'x' is much larger than the new content. Any leftover 'x' would show
    // that the old file was only partly overwritten.
    QVERIFY(writeBytes(path, QByteArray(100000, 'x')));
    // Group and other read bits are set first, so the last check proves the save does not carry
    // the old permissions over.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QTextDocument empty;
    QVERIFY(saveRtfFile(empty, path).isOk());
    const QByteArray data = readBytes(path);
    QVERIFY(data.startsWith("{\\rtf1"));
    QVERIFY(!data.contains('x'));
    QTextDocument back;
    // The document starts with text, so isEmpty() afterwards shows that reading an empty RTF
    // clears what was there.
    back.setPlainText(u"something"_qs);
    QVERIFY(readRtf(data, &back).isOk());
    QVERIFY(back.isEmpty());
    QCOMPARE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

void TestIntroFiles::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only file") << u"readonly"_qs;
    QTest::newRow("folder in the way") << u"folder"_qs;
    QTest::newRow("missing application folder") << u"nofolder"_qs;
}

void TestIntroFiles::failedSaveKeepsTheOldFile()
{
    // "readonly" leaves an old file that cannot be written, and "folder" puts a directory at the
    // target path. Any other kind aims at a path inside a folder that does not exist.
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString path = dir.filePath(u"sys.txt"_qs);
    const QByteArray old = "{\\rtf1 old introduction}";
    if (kind == u"readonly") {
        QVERIFY(writeBytes(path, old));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    } else if (kind == u"folder") {
        QVERIFY(QDir(dir.path()).mkdir(u"sys.txt"_qs));
        QVERIFY(writeBytes(path + u"/inside"_qs, old));
    } else {
        path = dir.filePath(u"missing/sys.txt"_qs);
    }
    QTextDocument doc;
    doc.setPlainText(u"新的简介"_qs);
    const Status saved = saveRtfFile(doc, path);
    QVERIFY(!saved.isOk());
    // The error must name the target in native separators. The status text is printed when this
    // check fails.
    QVERIFY2(saved.details().path == QDir::toNativeSeparators(path), qPrintable(saved.toString()));
    if (kind == u"readonly")
        QCOMPARE(readBytes(path), old);
    if (kind == u"folder")
        QCOMPARE(readBytes(path + u"/inside"_qs), old);
    // No temporary file is left behind.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // QDir::Files lists no directories, so in the folder case an empty list is expected even
    // though sys.txt exists as a folder.
    QCOMPARE(left, kind == u"readonly" ? QStringList{u"sys.txt"_qs} : QStringList());
}

// The content decides the format, not the name. RTF named .txt or in capitals is parsed as RTF,
// and RTF-like braces inside UTF-8 text stay literal. A file with no extension loads as plain
// text.
void TestIntroFiles::load_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("bold");
    QTest::newRow("rtf") << u"a.rtf"_qs << QByteArray("{\\rtf1 {\\b \\u31895?}\\par \\u20108?}")
                         << QStringList{u"粗"_qs, u"二"_qs} << true;
    QTest::newRow("rtf named .txt") << u"sys.txt"_qs << QByteArray("{\\rtf1 {\\b \\u31895?}}") << QStringList{u"粗"_qs}
                                    << true;
    QTest::newRow("rtf named in capitals")
        << u"A.RTF"_qs << QByteArray("{\\rtf1 {\\b \\u31895?}}") << QStringList{u"粗"_qs} << true;
    // The trailing "\n" ends the last line, which leaves an empty third paragraph.
    QTest::newRow("utf-8 text") << u"a.txt"_qs << u"一行\n{\\b 不是格式}\n"_qs.toUtf8()
                                << QStringList{u"一行"_qs, u"{\\b 不是格式}"_qs, QString()} << false;
    QTest::newRow("gb18030 text") << u"b.txt"_qs << gb18030(u"张三\r\n李四"_qs) << QStringList{u"张三"_qs, u"李四"_qs}
                                  << false;
    QTest::newRow("other name") << u"notes"_qs << QByteArray("plain") << QStringList{u"plain"_qs} << false;
}

void TestIntroFiles::load()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, expected);
    QFETCH(bool, bold);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(writeBytes(path, data));
    QTextDocument doc;
    // The document starts with italic text in two paragraphs, so the checks below show that none
    // of it survives the load.
    doc.setHtml(u"<p><i>old</i></p><p>text</p>"_qs);
    QVERIFY(loadDocumentFile(path, &doc).isOk());
    QCOMPARE(mb::test::paragraphs(doc), expected);
    // Bold is checked on the first expected paragraph only; that is the run the rtf rows wrap in
    // \b.
    QCOMPARE(formatOf(doc, expected.first()).font().bold(), bold);
    QVERIFY(!formatOf(doc, expected.first()).font().italic());
}

void TestIntroFiles::failedLoadKeepsTheDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    // An empty data column means no file is written. The folder and huge rows build their path
    // specially below.
    QTest::newRow("missing file") << u"missing.rtf"_qs << QByteArray();
    QTest::newRow("rtf name, other content") << u"fake.rtf"_qs << QByteArray("PK\x03\x04 not rtf");
    QTest::newRow("binary text file") << u"image.txt"_qs << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    QTest::newRow("folder") << u"folder.txt"_qs << QByteArray();
    QTest::newRow("too large") << u"huge.txt"_qs << QByteArray();
}

void TestIntroFiles::failedLoadKeepsTheDocument()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (!data.isEmpty())
        QVERIFY(writeBytes(path, data));
    if (name == u"folder.txt")
        QVERIFY(QDir(dir.path()).mkdir(name));
    if (name == u"huge.txt") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is one byte over kMaxImportBytes. The size check must refuse it before reading.
        QVERIFY(f.resize(kMaxImportBytes + 1)); // sparse: costs no disk
    }
    QTextDocument doc;
    doc.setHtml(u"<p><b>原来的</b>文字</p>"_qs);
    // The full HTML is compared, so formatting changes count as well as text changes.
    const QString before = doc.toHtml();
    const Status loaded = loadDocumentFile(path, &doc);
    QVERIFY(!loaded.isOk());
    QVERIFY2(loaded.details().path == QDir::toNativeSeparators(path), qPrintable(loaded.toString()));
    QCOMPARE(doc.toHtml(), before);
}

QTEST_MAIN(TestIntroFiles)
#include "tst_introfiles.moc"
