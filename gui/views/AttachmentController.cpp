/*
 * Ties the voice and video text boxes of a record view to the media folder. The constructor finds
 * both fields by name, filters their double-clicks and sets a default progress factory. A
 * double-click on an enabled field runs attach. attach picks a file and checks its bare name
 * against the column size in the schema. It then copies the file with placeInFolder, under a
 * progress dialog and a replace question, and writes the name into the field only when the result
 * is usable.
 */
#include "gui/views/AttachmentController.h"

#include "core/common/ServiceInterfaces.h"
#include "core/common/UiText.h"
#include "core/storage/Schema.h"
#include "gui/views/RecordView.h"
#include "gui/text/Messages.h"

#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QProgressDialog>

namespace mb {

namespace {

// A cancellable progress dialog. It appears only when a copy lasts, and it keeps the rest of the program from
// running a command while the copy is under way.
class DialogProgress : public CopyProgress {
public:
    DialogProgress(const QString& label, QWidget* parent)
        : m_dialog(label, QStringLiteral("取消"), 0, 0, parent)
    {
        m_dialog.setWindowTitle(ui::kTitleNotice);
        m_dialog.setWindowModality(Qt::ApplicationModal);
        // The dialog stays hidden for copies expected to finish within half a second.
        m_dialog.setMinimumDuration(500);
        // Without auto reset and close, reaching the maximum does not hide the dialog; end()
        // resets it explicitly.
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
    }
    void begin(qint64 total) override
    {
        // QProgressDialog counts in int, so a larger total is scaled down. Example: a total of
        // 5,000,000,000 gives 5,000,000,000 / 2,147,483,647 + 1 = 3, so the range is 0 to
        // 1,666,666,666.
        m_scale = total > std::numeric_limits<int>::max() ? total / std::numeric_limits<int>::max() + 1 : 1;
        m_dialog.setRange(0, int(total / m_scale));
        m_dialog.setValue(0);
    }
    bool advance(qint64 done) override
    {
        m_dialog.setValue(int(done / m_scale));
        // Returning false once Cancel was pressed tells the copy to stop.
        return !m_dialog.wasCanceled();
    }
    void end() override { m_dialog.reset(); }

private:
    QProgressDialog m_dialog;
    qint64 m_scale = 1;
};

// Gives the declared size of the column in the view's table, or 0 when the table or column is not
// in the schema; attach treats 0 as no limit.
int columnSize(const RecordView* view, const QString& column)
{
    const TableDef* table = schema::find(view->tableName());
    const ColumnDef* def = table ? table->column(column) : nullptr;
    return def ? def->size : 0;
}

} // namespace

AttachmentController::AttachmentController(RecordView* view, const AppPaths& paths, Prompt& prompt,
                                           FileDialogs& dialogs)
    : QObject(view), m_view(view), m_paths(paths), m_prompt(prompt), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("attachments"));
    // A view without a field of that name leaves the pointer null; it gets no filter and attach
    // ignores it.
    m_voiceField = view->findChild<QLineEdit*>(attachmentDef(MediaKind::Voice).field);
    m_videoField = view->findChild<QLineEdit*>(attachmentDef(MediaKind::Video).field);
    for (QLineEdit* f : {m_voiceField.data(), m_videoField.data()}) {
        if (f)
            f->installEventFilter(this);
    }
    // The default dialog is parented to the view's top-level window; setProgressFactory can
    // replace this.
    m_progressFactory = [this](const QString& label) -> std::unique_ptr<CopyProgress> {
        return std::make_unique<DialogProgress>(label, m_view->window());
    };
}

bool AttachmentController::eventFilter(QObject* watched, QEvent* event)
{
    // Only a double-click on an enabled field is consumed; every other event passes on to the
    // field.
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == m_voiceField && m_voiceField->isEnabled()) {
            Text10_DblClick();
            return true;
        }
        if (watched == m_videoField && m_videoField->isEnabled()) {
            Text11_DblClick();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AttachmentController::Text10_DblClick()
{
    attach(MediaKind::Voice);
}

void AttachmentController::Text11_DblClick()
{
    attach(MediaKind::Video);
}

QLineEdit* AttachmentController::field(MediaKind kind) const
{
    // Every kind other than Voice maps to the video field.
    return kind == MediaKind::Voice ? m_voiceField.data() : m_videoField.data();
}

void AttachmentController::attach(MediaKind kind)
{
    QLineEdit* target = field(kind);
    // A disabled field takes no double-click: attaching belongs to editing.
    if (!target || !target->isEnabled())
        return;
    const AttachmentDef& def = attachmentDef(kind);

    // The last chosen path is where the dialog starts.
    const std::optional<QString> chosen = m_dialogs.openFile(def.title, attachmentDialogFilter(kind), m_lastChosen);
    // A cancelled dialog changes nothing.
    if (!chosen || chosen->isEmpty())
        return;
    m_lastChosen = *chosen;

    // Playback trims the field's text, so a name with spaces around it would never be found again.
    const QString name = bareFileName(*chosen).trimmed();
    const QString folder = mediaFolder(m_paths, kind);
    // The record would refuse a longer name at save time, after the file was copied for nothing.
    const int limit = columnSize(m_view, def.column);
    // Example: with a limit of 20, a 25-character name shows this warning and nothing is copied.
    if (limit > 0 && name.size() > limit) {
        m_prompt.message(QStringLiteral("文件名“%1”有%2个字符，“%3”最多只能保存%4个字符。\n"
                                        "请把文件改成较短的名字后再选择。")
                             .arg(name)
                             .arg(name.size())
                             .arg(def.column)
                             .arg(limit),
                         ui::kTitleWarning, Prompt::Icon::Warning);
        return;
    }

    const std::unique_ptr<CopyProgress> progress =
        m_progressFactory ? m_progressFactory(QStringLiteral("正在复制“%1”……").arg(name)) : nullptr;
    // The callback answers whether a differing file of the same name may be replaced; No is the
    // default answer.
    const PlaceResult placed = placeInFolder(*chosen, folder, name, progress.get(), [&] {
        const QString text = QStringLiteral("文件夹“%1”中已有一个名为“%2”的文件，内容与所选文件不同，"
                                            "它可能正被其他记录使用。\n要用所选文件替换它吗？")
                                 .arg(def.folderName, name);
        return m_prompt.question(text, ui::kTitleWarning, Prompt::Icon::Warning, Prompt::Answer::No) ==
               Prompt::Answer::Yes;
    });
    // Only a failure shows a message here; other outcomes stay silent.
    if (placed.outcome == PlaceOutcome::Failed)
        m_prompt.message(text::describe(placed.status), ui::kTitleError, Prompt::Icon::Warning);
    // Only a name whose file is in the folder goes into the field.
    if (placed.usable())
        target->setText(name);
}

} // namespace mb
