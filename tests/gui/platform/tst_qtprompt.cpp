// The real message boxes, answered by a timer as a person would: their titles, buttons and what each key gives.
#include "gui/platform/QtServices.h"

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace mb;

namespace {

struct SeenBox {
    QString title;
    QString text;
    QStringList buttons;
    QString defaultButton;
    // What a screen reader finds in the box: the names of its texts and pictures, by role.
    QStringList texts;
    QStringList pictures;
};

void readAccessible(QAccessibleInterface* iface, SeenBox& seen, int depth = 0)
{
    if (!iface || depth > 6 || iface->state().invisible)
        return;
    if (iface->role() == QAccessible::StaticText || iface->role() == QAccessible::EditableText)
        seen.texts << iface->text(QAccessible::Name);
    if (iface->role() == QAccessible::Graphic)
        seen.pictures << iface->text(QAccessible::Name);
    for (int i = 0; i < iface->childCount(); ++i)
        readAccessible(iface->child(i), seen, depth + 1);
}

// Runs `show` and, once its box is up, reads it and lets `answer` close it.
SeenBox whenShown(const std::function<void()>& show, const std::function<void(QMessageBox*)>& answer)
{
    SeenBox seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen.title = box->windowTitle();
        seen.text = box->text();
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text();
        seen.buttons.sort();
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text();
        readAccessible(QAccessible::queryAccessibleInterface(box), seen);
        answer(box);
        // A key the box ignored fails the test instead of leaving it waiting.
        QTimer::singleShot(3000, box, [box] { box->done(-1); });
    });
    show();
    return seen;
}

} // namespace

class TestQtPrompt : public QObject {
    Q_OBJECT
private slots:
    void titles_data();
    void titles();
    void questionsAnswerAsPressed_data();
    void questionsAnswerAsPressed();
    void screenReaderReadsTextAndIcon_data();
    void screenReaderReadsTextAndIcon();
};

void TestQtPrompt::titles_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");
    QTest::newRow("given") << u"提示"_qs << u"提示"_qs;
    // The empty-photo message has no title: the program's Chinese name, never its file name.
    QTest::newRow("none") << QString() << u"同学录"_qs;
}

void TestQtPrompt::titles()
{
    QFETCH(QString, title);
    QFETCH(QString, shown);
    QCoreApplication::setApplicationName(u"memorybook"_qs);
    QtPrompt prompt;
    const SeenBox seen = whenShown([&] { prompt.message(u"照片无内容"_qs, title, Prompt::Icon::None); },
                                   [](QMessageBox* box) { box->accept(); });
    QCOMPARE(seen.title, shown);
    QCOMPARE(seen.text, u"照片无内容"_qs);
}

void TestQtPrompt::questionsAnswerAsPressed_data()
{
    QTest::addColumn<bool>("withCancel");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer");
    QTest::newRow("yes/no, Enter takes the default") << false << int(Qt::Key_Return) << int(Prompt::Answer::No);
    QTest::newRow("yes/no, the letter Y") << false << int(Qt::Key_Y) << int(Prompt::Answer::Yes);
    QTest::newRow("yes/no/cancel, Enter") << true << int(Qt::Key_Return) << int(Prompt::Answer::No);
    QTest::newRow("yes/no/cancel, Escape cancels") << true << int(Qt::Key_Escape) << int(Prompt::Answer::Cancel);
}

void TestQtPrompt::questionsAnswerAsPressed()
{
    QFETCH(bool, withCancel);
    QFETCH(int, key);
    QFETCH(int, answer);
    QtPrompt prompt;
    Prompt::Answer given = Prompt::Answer::Ok;
    const SeenBox seen = whenShown(
        [&] {
            given = withCancel ? prompt.questionWithCancel(u"保存吗？"_qs, u"提示"_qs, Prompt::Icon::Warning,
                                                           Prompt::Answer::No)
                               : prompt.question(u"删除吗？"_qs, u"警告"_qs, Prompt::Icon::None, Prompt::Answer::No);
        },
        [key](QMessageBox* box) {
            // The letter of a button's mnemonic presses it, as Enter presses the default and Escape cancels.
            QWidget* target = key == Qt::Key_Y || !box->focusWidget() ? box : box->focusWidget();
            QTest::keyClick(target, Qt::Key(key));
        });
    QCOMPARE(int(given), answer);
    QCOMPARE(seen.title, withCancel ? u"提示"_qs : u"警告"_qs);
    QVERIFY2(seen.buttons.contains(u"是(&Y)"_qs) && seen.buttons.contains(u"否(&N)"_qs), qPrintable(seen.buttons.join(u',')));
    QCOMPARE(seen.buttons.size(), withCancel ? 3 : 2);
}

void TestQtPrompt::screenReaderReadsTextAndIcon_data()
{
    QTest::addColumn<int>("kind"); // 0 message, 1 question, 2 question with cancel
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("iconName"); // empty: no icon shown
    QTest::newRow("message, information") << 0 << int(Prompt::Icon::Information) << u"提示"_qs;
    QTest::newRow("message, warning") << 0 << int(Prompt::Icon::Warning) << u"警告"_qs;
    QTest::newRow("message, critical") << 0 << int(Prompt::Icon::Critical) << u"错误"_qs;
    QTest::newRow("message, no icon") << 0 << int(Prompt::Icon::None) << QString();
    QTest::newRow("question, warning") << 1 << int(Prompt::Icon::Warning) << u"警告"_qs;
    QTest::newRow("question with cancel, critical") << 2 << int(Prompt::Icon::Critical) << u"错误"_qs;
}

void TestQtPrompt::screenReaderReadsTextAndIcon()
{
    QFETCH(int, kind);
    QFETCH(int, icon);
    QFETCH(QString, iconName);
    const QString text = u"数据库文件已损坏。\n请从备份恢复。"_qs;
    QtPrompt prompt;
    const SeenBox seen = whenShown(
        [&] {
            const auto i = Prompt::Icon(icon);
            if (kind == 0)
                prompt.message(text, u"检查数据"_qs, i);
            else if (kind == 1)
                (void)prompt.question(text, u"检查数据"_qs, i, Prompt::Answer::No);
            else
                (void)prompt.questionWithCancel(text, u"检查数据"_qs, i, Prompt::Answer::No);
        },
        [](QMessageBox* box) { box->done(QMessageBox::No); });
    // The message itself, not only the title, is there to be read.
    QVERIFY2(seen.texts.contains(text), qPrintable(seen.texts.join(u" | ")));
    // The icon says what it means; a box without one shows no nameless picture.
    if (iconName.isEmpty()) {
        QVERIFY2(!seen.pictures.contains(QString()), qPrintable(seen.pictures.join(u" | ")));
    } else {
        QCOMPARE(seen.pictures, QStringList{iconName});
    }
}

QTEST_MAIN(TestQtPrompt)
#include "tst_qtprompt.moc"
