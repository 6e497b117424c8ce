#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "core/storage/Status.h"

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPushButton;
class QTextEdit;

namespace mb {

class FileDialogs;
class Prompt;

// "学校简介": a small rich-text editor whose text is saved as RTF to sys.txt in the application folder. It opens
// empty; the saved text comes back only by importing sys.txt.
class Form1 : public QWidget {
    Q_OBJECT

public:
    Form1(QString appFolder, Prompt& prompt, FileDialogs& dialogs, QWidget* parent = nullptr);

    // Shows the editor as a child window of area: fixed size, no maximise button, deleted when closed. When it
    // is already there, brings it to the front with its text unchanged.
    QMdiSubWindow* showIn(QMdiArea& area);

    // "保存": writes the whole text as RTF to sys.txt, then closes the editor. A failed save is reported and the
    // editor stays open with its text.
    void Command1_Click();
    // "导入": lets the user pick an .rtf or .txt file and shows its content in place of the text. Cancelling
    // changes nothing; a file that cannot be read is reported and the text stays as it was.
    void Command2_Click();
    // "颜色": the colour of the selected text (or of what is typed next).
    void mnucolor_Click();
    // "字体": font name, size, bold, italic, strike-through and underline of the selected text.
    void mnufont_Click();

    // Before the main window closes: text typed or imported and not saved is asked for (保存 / 不保存 / 取消).
    // Returns false when the user stays, or when the save failed (said so; the editor keeps its text).
    bool settleUnsavedText();

    // For the sample book: shows the saved introduction, with saving and importing switched off.
    void showReadOnly();

    // The text box's context menu: the usual edit actions, then the colour and font commands. Caller owns it.
    QMenu* createRichTextBox1Menu();

private:
    void RichTextBox1_ContextMenu(const QPoint& pos);
    void unload();
    Status loadIntoEditor(const QString& path);

    QString m_appFolder;
    Prompt& m_prompt;
    FileDialogs& cmdopen;              // serves the import, colour and font dialogs
    QColor m_cmdopenColor = Qt::black; // the colour dialog starts from the last colour chosen

    QTextEdit* RichTextBox1;
    QPushButton* Command1;
    QPushButton* Command2;
    QMenu* mnufile; // never shown as a menu of its own: its items appear in the text box's context menu
    QAction* mnucolor;
    QAction* mnufont;
};

} // namespace mb
