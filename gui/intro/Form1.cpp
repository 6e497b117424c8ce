/*
 * Runs a fixed-size window for editing the school introduction as rich text, laid out in twips.
 * Save writes the editor's document as RTF to the introduction path under the app folder, clears
 * the modified flag and closes the window. Import loads an RTF or text file into the editor and
 * marks it unsaved unless it is the introduction itself. `settleUnsavedText` decides whether the
 * window may close. `showReadOnly` turns the window into a viewer with both buttons disabled. The
 * editor's context menu adds the colour and font actions of `mnufile`, which apply to the current
 * selection.
 */
#include "gui/intro/Form1.h"
#include "gui/platform/Fonts.h"
#include "gui/views/ChildWindow.h"

#include "core/common/ServiceInterfaces.h"
#include "core/intro/DocumentFile.h"
#include "core/intro/FileFilter.h"
#include "core/intro/LineBreaks.h"
#include "core/storage/AppPaths.h"
#include "core/common/Twips.h"
#include "core/common/UiText.h"
#include "gui/platform/Accessibility.h"
#include "gui/text/Messages.h"

#include <QAction>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTextEdit>

#include <memory>

namespace mb {

namespace {

QFont songTi12()
{
    return formFont(QStringLiteral("宋体"), 12);
}

} // namespace

Form1::Form1(QString appFolder, Prompt& prompt, FileDialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_appFolder(std::move(appFolder)), m_prompt(prompt), cmdopen(dialogs)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("学校简介"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The fixed size and every geometry below are given in twips and converted to pixels.
    setFixedSize(twipsToPixels(6705, 5325));
    useFormFont(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 128, 255));
    setPalette(pal);
    setAutoFillBackground(true);

    RichTextBox1 = new QTextEdit(this);
    RichTextBox1->setObjectName(QStringLiteral("RichTextBox1"));
    // The window's only text is what the window is about.
    nameControl(RichTextBox1, windowTitle());
    RichTextBox1->setAcceptRichText(true);
    RichTextBox1->setGeometry(twipsToPixels(360, 240, 5895, 4215));
    RichTextBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    RichTextBox1->setFont(QFont(QStringLiteral("宋体"), 9)); // the system's default for a text box

    Command1 = new QPushButton(QStringLiteral("保存"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twipsToPixels(4440, 4680, 1095, 495));
    Command1->setFont(songTi12());

    Command2 = new QPushButton(QStringLiteral("导入"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(twipsToPixels(1200, 4680, 1095, 495));
    Command2->setFont(songTi12());

    setTabOrder(RichTextBox1, Command1);
    setTabOrder(Command1, Command2);

    mnufile = new QMenu(QStringLiteral("文件"), this);
    mnufile->setObjectName(QStringLiteral("mnufile"));
    mnucolor = mnufile->addAction(QStringLiteral("颜色"));
    mnucolor->setObjectName(QStringLiteral("mnucolor"));
    mnufont = mnufile->addAction(QStringLiteral("字体"));
    mnufont->setObjectName(QStringLiteral("mnufont"));

    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(mnucolor, &QAction::triggered, this, &Form1::mnucolor_Click);
    connect(mnufont, &QAction::triggered, this, &Form1::mnufont_Click);
    connect(RichTextBox1, &QWidget::customContextMenuRequested, this, &Form1::RichTextBox1_ContextMenu);
}

QMdiSubWindow* Form1::showIn(QMdiArea& area)
{
    QMdiSubWindow* sub = frameOf(this);
    // The window gets a new frame unless it already has one in this area; the existing frame is
    // reused and only shown and raised again.
    if (!sub || sub->mdiArea() != &area) {
        sub = area.addSubWindow(this, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setFixedSize(sub->sizeHint()); // a fixed border: the frame around the fixed client area
    }
    sub->showNormal();
    area.setActiveSubWindow(sub);
    sub->raise();
    return sub;
}

void Form1::Command1_Click()
{
    const Status saved = saveRtfFile(*RichTextBox1->document(), AppPaths(m_appFolder).introduction());
    if (!saved) {
        m_prompt.message(text::describe(saved), QStringLiteral("错误"), Prompt::Icon::Critical);
        return;
    }
    // Cleared only after a successful save. A failed save leaves the text modified, so
    // `settleUnsavedText` does not let the window close.
    RichTextBox1->document()->setModified(false);
    unload();
}

bool Form1::settleUnsavedText()
{
    // There is nothing to ask when the text is unchanged or read-only.
    if (!RichTextBox1->document()->isModified() || RichTextBox1->isReadOnly())
        return true;
    switch (m_prompt.questionWithCancel(QStringLiteral("学校简介还没有保存，是否保存？"), ui::kTitleNotice,
                                        Prompt::Icon::Warning, Prompt::Answer::Yes)) {
    case Prompt::Answer::Yes:
        Command1_Click();
        // The window may close only if saving cleared the modified flag.
        return !RichTextBox1->document()->isModified();
    case Prompt::Answer::No:
        return true;
    default:
        // Cancel, or any other answer, keeps the window open.
        return false;
    }
}

void Form1::showReadOnly()
{
    (void)loadIntoEditor(AppPaths(m_appFolder).introduction());
    RichTextBox1->document()->setModified(false);
    RichTextBox1->setReadOnly(true);
    RichTextBox1->moveCursor(QTextCursor::Start);
    Command1->setEnabled(false);
    Command2->setEnabled(false);
}

// The text box lays a document out as it arrives, and a run in which no line may break costs it time growing with
// the run's square at word boundaries (a million letters: minutes). So the text comes in broken anywhere, which is
// linear, and goes back to word boundaries when it has no such run. Only the display changes; the text is kept.
Status Form1::loadIntoEditor(const QString& path)
{
    RichTextBox1->setWordWrapMode(QTextOption::WrapAnywhere);
    const Status loaded = loadDocumentFile(path, RichTextBox1->document());
    // Word-boundary wrapping comes back only when no run exceeds `kLongestWordWrappedRun`;
    // otherwise the text stays wrapped anywhere.
    if (longestUnbreakableRun(RichTextBox1->document()->toPlainText()) <= kLongestWordWrappedRun)
        RichTextBox1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return loaded;
}

void Form1::Command2_Click()
{
    const std::optional<QString> chosen = cmdopen.openFile(
        QStringLiteral("打开"), qtFileFilter(QStringLiteral("(*.rtf)|*.rtf|(*.txt)|*.txt")), m_appFolder);
    if (!chosen || chosen->isEmpty())
        return;
    const Status loaded = loadIntoEditor(*chosen);
    if (!loaded) {
        m_prompt.message(text::describe(loaded), QStringLiteral("错误"), Prompt::Icon::Critical);
        return;
    }
    // Text imported from another file is not the introduction yet: it is unsaved until 保存.
    RichTextBox1->document()->setModified(QFileInfo(*chosen) != QFileInfo(AppPaths(m_appFolder).introduction()));
    RichTextBox1->moveCursor(QTextCursor::Start);
}

void Form1::mnucolor_Click()
{
    const std::optional<QColor> chosen = cmdopen.color(m_cmdopenColor);
    if (!chosen)
        return; // cancelled: the selection keeps its colour
    // The chosen colour is remembered and offered as the starting colour the next time.
    m_cmdopenColor = *chosen;
    QTextCharFormat format;
    format.setForeground(*chosen);
    RichTextBox1->mergeCurrentCharFormat(format);
}

void Form1::mnufont_Click()
{
    const std::optional<QFont> chosen =
        cmdopen.font(RichTextBox1->currentCharFormat().font().resolve(RichTextBox1->document()->defaultFont()));
    if (!chosen)
        return; // cancelled: the selection keeps its font
    QTextCharFormat format;
    format.setFontFamilies(QStringList{chosen->family()});
    // A font without a point size reports a non-positive `pointSizeF`, and the selection then
    // keeps its size.
    if (chosen->pointSizeF() > 0)
        format.setFontPointSize(chosen->pointSizeF());
    format.setFontWeight(chosen->bold() ? QFont::Bold : QFont::Normal);
    format.setFontItalic(chosen->italic());
    format.setFontStrikeOut(chosen->strikeOut());
    format.setFontUnderline(chosen->underline());
    RichTextBox1->mergeCurrentCharFormat(format);
}

QMenu* Form1::createRichTextBox1Menu()
{
    QMenu* menu = RichTextBox1->createStandardContextMenu();
    menu->addSeparator();
    // The actions belong to `mnufile`, so deleting this popup does not delete them.
    menu->addActions(mnufile->actions());
    return menu;
}

void Form1::RichTextBox1_ContextMenu(const QPoint& pos)
{
    // The menu is deleted when `exec` returns, so a new one is built for each request.
    const std::unique_ptr<QMenu> menu(createRichTextBox1Menu());
    menu->exec(RichTextBox1->viewport()->mapToGlobal(pos));
}

void Form1::unload()
{
    closeWindowOf(this);
}

} // namespace mb
