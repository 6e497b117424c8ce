// The query bar's commands: search, reset and all records on the view of the current record kind.
#include "gui/shell/MDIForm1.h"
#include "core/common/UiText.h"
#include "core/browse/QueryBar.h"
#include "gui/views/RecordView.h"
#include "gui/text/Messages.h"

#include <QLineEdit>

namespace mb {

void MDIForm1::Command1_Click()
{
    // The name box must be filled before anything is searched; the other four boxes may stay
    // empty.
    const SearchBoxes boxes{Text2->text(), Text3->text(), Text4->text(), Text5->text(), Text6->text()};
    if (boxes.name.isEmpty()) {
        m_services.prompt.message(QStringLiteral("姓名不可为空"), ui::kTitleWarning, Prompt::Icon::Warning);
        return;
    }
    // The search goes to the person view, not the current kind's view; with none open the command
    // does nothing.
    RecordView* v = personView();
    if (!v)
        return;
    if (!v->searchRecords(boxes)) {
        m_services.prompt.message(QStringLiteral("没有查到所需记录，请重新输入条件"), ui::kTitleNotice,
                                  Prompt::Icon::Information);
    }
}

void MDIForm1::Command2_Click()
{
    // Only the boxes are cleared; the view's records are left as they are.
    for (QLineEdit* box : {Text2, Text3, Text4, Text5, Text6})
        box->setText(QString());
}

void MDIForm1::Command3_Click()
{
    // All records come back on the view of the current record kind; a failure is reported with its
    // status described.
    RecordView* v = view(m_state.recordKind);
    if (!v)
        return;
    if (Status s = v->showAllRecords(); !s) {
        m_services.prompt.message(QStringLiteral("无法重新读取全部记录：%1").arg(text::describe(s)), ui::kTitleError,
                                  Prompt::Icon::Warning);
    }
}

} // namespace mb
