#include "gui/exchange/QtExchangeServices.h"

#include "gui/platform/Accessibility.h"
#include "gui/platform/QtServices.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>

namespace mb {

namespace {

// The dialog's result when the further button closed it.
constexpr int kOtherChosen = 2;

// Asks in `dialog`; with `otherChoice`, the box has that button too, which closes it with kOtherChosen.
int askPassword(QInputDialog& dialog, QWidget* parent, const QString& title, const QString& label,
                const QString& otherChoice = {})
{
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // The question is the field's label, which the dialog makes its buddy; the name drops the closing colon.
    if (auto* field = dialog.findChild<QLineEdit*>())
        nameControl(field, label);
    if (!otherChoice.isEmpty()) {
        // The input dialog builds its button box when it is first laid out: sizeHint does that, to add to it.
        (void)dialog.sizeHint();
        if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
            QPushButton* other = box->addButton(otherChoice, QDialogButtonBox::ActionRole);
            other->setObjectName(QStringLiteral("otherChoiceButton"));
            QObject::connect(other, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(kOtherChosen); });
        }
    }
    if (!parent) {
        // At start there is no window yet: stand in the middle of the screen, where a person looks first.
        dialog.adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    }
    return dialog.exec();
}

} // namespace

std::optional<QString> QtPasswordEntry::password(const QString& title, const QString& label)
{
    QInputDialog dialog(m_parent);
    if (askPassword(dialog, m_parent, title, label) != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

PasswordEntry::Answer QtPasswordEntry::passwordOrOther(const QString& title, const QString& label,
                                                       const QString& otherChoice)
{
    QInputDialog dialog(m_parent);
    const int result = askPassword(dialog, m_parent, title, label, otherChoice);
    if (result == kOtherChosen)
        return {Answer::Choice::Other, {}};
    if (result != QDialog::Accepted)
        return {};
    return {Answer::Choice::Password, dialog.textValue()};
}

std::optional<QString> QtSaveDialogs::saveFile(const QString& title, const QString& filter, const QString& suggested)
{
    return askForFile(m_parent, FileQuestion::Save, title, suggested, filter);
}

std::optional<QString> QtSaveDialogs::folder(const QString& title, const QString& start)
{
    return askForFile(m_parent, FileQuestion::Folder, title, start);
}

ProgressWindow::ProgressWindow(QWidget* parent, const QString& label)
    : m_dialog(new QProgressDialog(label, QStringLiteral("取消"), 0, 1000, parent))
{
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(500);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
}

ProgressWindow::~ProgressWindow()
{
    delete m_dialog;
}

bool ProgressWindow::update(qint64 done, qint64 total)
{
    m_dialog->setValue(total > 0 ? int(std::min<qint64>(1000, done * 1000 / total)) : 0);
    QCoreApplication::processEvents();
    return !m_dialog->wasCanceled();
}

} // namespace mb
