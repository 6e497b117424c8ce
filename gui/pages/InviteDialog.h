#pragma once

#include "core/common/ExchangeServices.h"
#include "core/common/ServiceInterfaces.h"
#include "core/pages/PageBook.h"

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace mb {

class BookSession;

// "邀请同学填写…": the classmates to invite (checked in a list), names for blank pages, the folder the page files
// go to; then the invitation list, every name with its code and file, savable as an HTML page to print.
class InviteDialog : public QDialog {
    Q_OBJECT
public:
    InviteDialog(BookSession& session, Prompt& prompt, SaveDialogs& saveDialogs, QWidget* parent = nullptr);

    // Reads the classmates into the list; false, after saying why, when the book cannot be read.
    bool loadClassmates();
    // Checks the classmate of that name in the list (all of that name); false when there is none.
    bool checkClassmate(const QString& name, bool checked = true);
    // A blank page for someone not yet in the book; a name already listed is not added twice.
    void addBlankName(const QString& name);
    void setFolder(const QString& folder);
    // Asks for the folder (SaveDialogs).
    void chooseFolder();
    // Writes the pages and shows the invitation list; false when nothing was written.
    bool inviteNow();
    // Asks where to save the list (SaveDialogs) and writes it; false when it was not written.
    bool saveList();

    const QList<pages::Invitation>& invitations() const { return m_invitations; }

    QTableWidget* classmateTable = nullptr; // 邀请 (check), 姓名, 学号
    QLineEdit* blankNameEdit = nullptr;
    QListWidget* blankList = nullptr;
    QLineEdit* folderEdit = nullptr;
    QPushButton* inviteButton = nullptr;
    QTableWidget* resultTable = nullptr; // 姓名, 页码, 文件
    QPushButton* addBlankButton = nullptr;
    QPushButton* saveListButton = nullptr;
    QLabel* summaryLabel = nullptr;

    // Closing with codes that were neither saved nor printed asks first: the codes are nowhere else.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BookSession& m_session;
    Prompt& m_prompt;
    SaveDialogs& m_saveDialogs;
    QList<pages::Invitation> m_invitations;
    bool m_listSaved = false;
};

} // namespace mb
