#include "gui/exchange/QtExchangeServices.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QProgressDialog>

namespace mb {

std::optional<QString> QtPasswordEntry::password(const QString& title, const QString& label)
{
    bool ok = false;
    const QString typed = QInputDialog::getText(m_parent, title, label, QLineEdit::Password, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return typed;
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
