#pragma once

#include "core/common/ExchangeServices.h"
#include "core/common/ServiceInterfaces.h"
#include "core/exchange/ContactExport.h"
#include "core/storage/AppPaths.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>

class QRadioButton;

namespace mb {

class BookSession;
class RosterImportDialog;

// "导出通讯录…": which file to write; the export itself runs when the user presses 导出.
class ContactExportDialog : public QDialog {
    Q_OBJECT
public:
    enum class Format { VCard, TeachersCsv, ClassmatesCsv };

    ContactExportDialog(BookSession& session, Prompt& prompt, SaveDialogs& saveDialogs, QWidget* parent = nullptr);
    void setFormat(Format format);
    Format format() const;
    // Asks where to write, writes it (atomically) and says how many people went out; false when nothing was
    // written.
    bool exportNow();

    QRadioButton* vcardButton = nullptr;
    QRadioButton* teachersButton = nullptr;
    QRadioButton* classmatesButton = nullptr;

private:
    BookSession& m_session;
    Prompt& m_prompt;
    SaveDialogs& m_saveDialogs;
};

// The six commands of the menu "工具(&T)". The main window makes one, hands it its services and what only it
// knows, and connects each menu action to a slot.
class ExchangeCommands : public QObject {
    Q_OBJECT
public:
    struct Services {
        Prompt& prompt;
        FileDialogs& dialogs;
        SaveDialogs& saveDialogs;
        PasswordEntry& passwordEntry;
    };
    struct Hooks {
        // Close every connection to the book besides the session's (the views' record sets, the directory),
        // settling pending edits first; false when the user keeps an edit and the command must not go on.
        std::function<bool()> releaseConnections;
        // The book's records changed under the open views (an import, a restore): they should read it again.
        std::function<void()> dataChanged;
    };

    ExchangeCommands(QWidget* window, BookSession& session, Services services, Hooks hooks);

    // The export dialog while open, for tests.
    ContactExportDialog* exportDialog() const { return m_export.data(); }

public slots:
    void importRoster();   // 导入名单…
    void exportContacts(); // 导出通讯录…
    void backup();         // 备份…
    void restore();        // 恢复…
    void changePassword(); // 设置密码…
    void checkBook();      // 检查数据…

private:
    QWidget* m_window;
    BookSession& m_session;
    Services m_services;
    Hooks m_hooks;
    QPointer<RosterImportDialog> m_import;
    QPointer<ContactExportDialog> m_export;
};

} // namespace mb
