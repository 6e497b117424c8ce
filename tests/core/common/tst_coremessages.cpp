#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

// The logic phrases no sentence for the user: a status carries a code and details, and the windows speak. This test
// reads the logic's sources and refuses a string literal that reads like a message: Chinese text with a sentence
// mark (。！？), a request (请), an error's shape (无法… / 不能… at the start, "：%1" before a detail), or any
// Chinese text handed to a message box or a question. Content is left alone: column names, captions, headings,
// labels and the ticker's sayings have none of these.
namespace {

bool hasChinese(const QString& text)
{
    static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    return chinese.match(text).hasMatch();
}

// The literal reads like a message to the user; `line` is the code around it.
bool readsLikeMessage(const QString& literal, const QString& line)
{
    if (!hasChinese(literal))
        return false;
    static const QRegularExpression sentence(QStringLiteral("[。！？]|请|：%\\d|^(无法|不能)"));
    static const QRegularExpression shown(QStringLiteral("\\b(message|question)\\("));
    return sentence.match(literal).hasMatch() || shown.match(line).hasMatch();
}

// The string literals of one line of C++, comments left out.
QStringList literalsOf(const QString& line)
{
    static const QRegularExpression comment(QStringLiteral("^\\s*//.*$|\\s//\\s.*$"));
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    QString code = line;
    code.remove(comment);
    QStringList found;
    for (auto it = literal.globalMatch(code); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

QStringList messagesIn(const QString& path, const QString& shownName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {shownName + QStringLiteral(": cannot be read")};
    QStringList found;
    int number = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        ++number;
        for (const QString& literal : literalsOf(line)) {
            if (readsLikeMessage(literal, line))
                found << QStringLiteral("%1:%2: %3").arg(shownName).arg(number).arg(literal);
        }
    }
    return found;
}

} // namespace

class TestCoreMessages : public QObject {
    Q_OBJECT
private slots:
    void theCheckTellsMessagesFromContent_data();
    void theCheckTellsMessagesFromContent();
    void theLogicPhrasesNoMessage();
};

void TestCoreMessages::theCheckTellsMessagesFromContent_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("message");
    QTest::newRow("sentence") << QStringLiteral("return QStringLiteral(\"备份已取消。\");") << true;
    QTest::newRow("exclamation") << QStringLiteral("u\"记录已删除！\"_qs") << true;
    QTest::newRow("question") << QStringLiteral("QStringLiteral(\"你确认吗？\")") << true;
    QTest::newRow("request") << QStringLiteral("QStringLiteral(\"请先保存记录\")") << true;
    QTest::newRow("an error with its detail") << QStringLiteral("QStringLiteral(\"文件夹不可写：%1\")") << true;
    QTest::newRow("an error's start") << QStringLiteral("QStringLiteral(\"无法复制 %1\")") << true;
    QTest::newRow("handed to a message box")
        << QStringLiteral("prompt.message(QStringLiteral(\"记录已经到达顶部\"), title, icon);") << true;
    QTest::newRow("column name") << QStringLiteral("text(u\"姓名\", 10), text(u\"性别\", 4),") << false;
    QTest::newRow("page footer") << QStringLiteral("QStringLiteral(\"第 %1 页\").arg(m_pages)") << false;
    QTest::newRow("ticker's saying") << QStringLiteral("QStringLiteral(\"忍一时风平浪静，退一步海阔天空\"),") << false;
    QTest::newRow("Latin text") << QStringLiteral("QStringLiteral(\"Cannot open. Please retry!\")") << false;
    QTest::newRow("sentence in a comment") << QStringLiteral("    // 名字。请看这里！") << false;
    QTest::newRow("after code, in a comment")
        << QStringLiteral("const int n = 1; // 请不要改。") << false;
}

void TestCoreMessages::theCheckTellsMessagesFromContent()
{
    QFETCH(QString, line);
    QFETCH(bool, message);
    bool found = false;
    for (const QString& literal : literalsOf(line))
        found = found || readsLikeMessage(literal, line);
    QCOMPARE(found, message);
}

void TestCoreMessages::theLogicPhrasesNoMessage()
{
    const QString root = QStringLiteral(MEMORYBOOK_SOURCE_DIR "/core");
    QStringList found;
    int files = 0;
    for (QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        const QString shownName = path.mid(root.size() + 1);
        ++files;
        found << messagesIn(path, shownName);
    }
    QVERIFY2(files > 50, qPrintable(QStringLiteral("only %1 sources under %2").arg(files).arg(root)));
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("sentences for the user belong in gui/text:\n") +
                                         found.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestCoreMessages)
#include "tst_coremessages.moc"
