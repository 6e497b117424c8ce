#include "gui/exchange/QtExchangeServices.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QScreen>

namespace mb {

std::optional<QString> QtPasswordEntry::password(const QString& title, const QString& label)
{
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    if (!m_parent) {
        // At start there is no window yet: stand in the middle of the screen, where a person looks first.
        dialog.adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> QtSaveDialogs::saveFile(const QString& title, const QString& filter, const QString& suggested)
{
    const QString path = QFileDialog::getSaveFileName(m_parent, title, suggested, filter);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> QtSaveDialogs::folder(const QString& title, const QString& start)
{
    const QString path = QFileDialog::getExistingDirectory(m_parent, title, start);
    if (path.isEmpty())
        return std::nullopt;
    return path;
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
