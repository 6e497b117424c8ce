#pragma once

#include "core/common/ServiceInterfaces.h"
#include "core/pages/Gathering.h"

#include <QDialog>
#include <QHash>

#include <functional>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTemporaryDir;

namespace mb {

class BookSession;

// "收集同学的页…": every page of the folder with its state; for the page selected, its changes field by field
// (the value when invited, the book's, the page's; conflicts marked) and both photos. The user takes whole pages or
// chosen fields, and for a conflict the side; 收集 writes them into the book in one go, after a backup.
class GatheringDialog : public QDialog {
    Q_OBJECT
public:
    GatheringDialog(BookSession& session, Prompt& prompt, pages::GatheringPlan plan,
                    std::unique_ptr<QTemporaryDir> scratch, QWidget* parent = nullptr);
    ~GatheringDialog() override;

    const pages::GatheringPlan& plan() const { return m_plan; }
    // The row of the page file in the list; -1 when it is not listed.
    int rowOf(const QString& file) const;
    void selectPage(int row);
    // Takes a whole page (or none of it); false when the page cannot be taken.
    bool takeWholePage(int row, bool take = true);
    // Takes one field of the page selected; false when the page has no such change or cannot be taken.
    bool takeField(const QString& column, bool take = true);
    // Which side a conflicting field of the page selected goes to.
    bool chooseSide(const QString& column, pages::Side side);
    QHash<QString, pages::PageChoice> choices() const { return m_choices; }
    // Asked before anything is written; false stops the writing.
    void setBeforeWriting(std::function<bool()> beforeWriting) { m_beforeWriting = std::move(beforeWriting); }
    // Writes what was chosen; false, after saying why, when nothing was written.
    bool gatherNow();

    QTableWidget* pageTable = nullptr;   // 收取整页 (check), 文件, 姓名, 状态, 说明
    QTableWidget* changeTable = nullptr; // 收取 (check), 项目, 邀请时, 同学录中, 同学页中, 冲突时采用
    QLabel* bookPhoto = nullptr;
    QLabel* pagePhoto = nullptr;
    QPushButton* gatherButton = nullptr;

signals:
    // Pages were written into the book: open views should read it again.
    void gathered();

private:
    void fillPages();
    void showChanges();
    void showPhotos();
    const pages::PlannedPage* selected() const;
    static bool takeable(const pages::PlannedPage& page);

    BookSession& m_session;
    Prompt& m_prompt;
    pages::GatheringPlan m_plan;
    std::unique_ptr<QTemporaryDir> m_scratch;
    QHash<QString, pages::PageChoice> m_choices;
    std::function<bool()> m_beforeWriting;
    bool m_filling = false;
};

} // namespace mb
