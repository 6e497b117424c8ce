/*
 * Puts the program's prompts, file, colour and font pickers and document opening on Qt widgets.
 * Each message box and file dialog is built on the stack, labelled for screen readers and run
 * modally with exec, so each call returns only once the user has answered. A cancelled picker
 * comes back as std::nullopt. Opening a document first checks that the file exists and that the
 * desktop has a program for its type, and only then hands it to QDesktopServices.
 */
#include "gui/platform/QtServices.h"

#include "core/common/UiText.h"
#include "gui/platform/Accessibility.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

namespace mb {

namespace {
// Prompt::Icon::None falls through to NoIcon, as does any value the switch does not name.
QMessageBox::Icon toQt(Prompt::Icon icon)
{
    switch (icon) {
    case Prompt::Icon::Information:
        return QMessageBox::Information;
    case Prompt::Icon::Warning:
        return QMessageBox::Warning;
    case Prompt::Icon::Critical:
        return QMessageBox::Critical;
    case Prompt::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The icon beside the message is a picture to a screen reader: it is told what the icon means.
void nameIcon(QMessageBox& box, Prompt::Icon icon)
{
    QString meaning;
    switch (icon) {
    case Prompt::Icon::Information:
        meaning = QStringLiteral("提示");
        break;
    case Prompt::Icon::Warning:
        meaning = QStringLiteral("警告");
        break;
    case Prompt::Icon::Critical:
        meaning = QStringLiteral("错误");
        break;
    case Prompt::Icon::None:
        return;
    }
    // Each label showing a pixmap is taken for the icon; labels with text only keep their own
    // names.
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (!label->pixmap().isNull())
            label->setAccessibleName(meaning);
    }
}

QString titleOrAppName(const QString& title)
{
    // A box without a title of its own is titled with the program's Chinese name, not its file name.
    return title.isEmpty() ? ui::kProgramName : title;
}
} // namespace

void QtPrompt::message(const QString& text, const QString& title, Icon icon)
{
    QMessageBox box(toQt(icon), titleOrAppName(title), text, QMessageBox::Ok, m_parent);
    nameIcon(box, icon);
    box.exec();
}

Prompt::Answer QtPrompt::question(const QString& text, const QString& title, Icon icon, Answer defaultButton)
{
    QMessageBox box(toQt(icon), titleOrAppName(title), text, QMessageBox::Yes | QMessageBox::No, m_parent);
    nameIcon(box, icon);
    // Chinese captions replace the stock ones; the &Y and &N keep Y and N as access keys.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    // Any default other than No selects Yes.
    box.setDefaultButton(defaultButton == Answer::No ? QMessageBox::No : QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

Prompt::Answer QtPrompt::questionWithCancel(const QString& text, const QString& title, Icon icon,
                                            Answer defaultButton)
{
    QMessageBox box(toQt(icon), titleOrAppName(title), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, m_parent);
    nameIcon(box, icon);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    // Escape gives Cancel.
    box.setEscapeButton(QMessageBox::Cancel);
    box.setDefaultButton(defaultButton == Answer::No       ? QMessageBox::No
                         : defaultButton == Answer::Cancel ? QMessageBox::Cancel
                                                           : QMessageBox::Yes);
    // Any result other than Yes or No counts as Cancel.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

std::optional<QString> askForFile(QWidget* parent, FileQuestion question, const QString& title, const QString& start,
                                  const QString& filter)
{
    // start is the folder for Open and the proposed name for Save, as the two wrappers below pass
    // it.
    QFileDialog dialog(parent, title, start, filter);
    switch (question) {
    case FileQuestion::Open:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileQuestion::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case FileQuestion::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    labelFileDialog(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // value(0) gives an empty string when nothing was selected, and an empty path counts as
    // cancelled.
    const QString path = dialog.selectedFiles().value(0);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QString> QtFileDialogs::openFile(const QString& title, const QString& filter, const QString& folder)
{
    return askForFile(m_parent, FileQuestion::Open, title, folder, filter);
}

std::optional<QString> QtFileDialogs::saveFile(const QString& title, const QString& filter, const QString& proposed)
{
    return askForFile(m_parent, FileQuestion::Save, title, proposed, filter);
}

std::optional<QColor> QtFileDialogs::color(const QColor& initial)
{
    // The colour dialog gives an invalid colour when cancelled, which becomes nullopt.
    const QColor chosen = QColorDialog::getColor(initial, m_parent);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

std::optional<QFont> QtFileDialogs::font(const QFont& initial)
{
    // getFont returns a font either way, so only ok tells a choice from a cancel.
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, m_parent);
    if (!ok)
        return std::nullopt;
    return chosen;
}

bool desktopCanOpen(const QString& path)
{
    // For example, a .pdf gives application/pdf; xdg-mime then prints the desktop entry of its
    // default program, or nothing.
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
    // A timeout after 5 seconds, a crash or a non-zero exit means the association could not be
    // asked. The process is then killed and given a second to end, and the file is let through.
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(1000);
        return true;
    }
    // Empty output means no program is registered for the type.
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

bool QtShell::openDocument(const QString& path)
{
    // A missing file never reaches xdg-mime, and openUrl's own result is passed back.
    if (!QFileInfo::exists(path) || !desktopCanOpen(path))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace mb
