#include "gui/platform/Fonts.h"
#include "gui/shell/Artwork.h"
#include "gui/shell/MDIForm1.h"
#include "gui/shell/StartFolder.h"
#include "gui/shell/WindowPlacement.h"
#include "gui/platform/QtServices.h"
#include "gui/platform/SingleInstance.h"
#include "gui/platform/Translations.h"
#include "core/common/Settings.h"
#include "gui/exchange/PasswordQuestions.h"
#include "gui/exchange/QtExchangeServices.h"
#include "core/storage/AppPaths.h"
#include "core/storage/BookSession.h"
#include "core/storage/FolderSwap.h"
#include "core/storage/Installation.h"
#include "core/common/UiText.h"
#include "core/common/Version.h"
#include "gui/text/Messages.h"
#include "gui/text/CommandLineText.h"
#include "gui/pages/PageFillWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

namespace {

void print(const QString& text, std::FILE* stream)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

} // namespace

int main(int argc, char* argv[])
{
    // --help, --version and a refused argument are answered first: no display, no settings, no book is touched.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const mb::CommandLine command = mb::readCommandLine(arguments);
    if (command.request != mb::CommandLine::Request::Start) {
        const mb::text::CommandLineAnswer answer = mb::text::answerCommandLine(command);
        print(answer.out, stdout);
        print(answer.err, stderr);
        return answer.exitCode;
    }
    // Before anything can start another program: none of them may inherit the password.
    QString password = mb::takeDatabasePassword();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("memorybook needs a display: start it from a desktop session, or run it inside a virtual "
                   "display with `xvfb-run -a memorybook`.\n",
                   stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("memorybook"));
    QApplication::setApplicationVersion(mb::programVersion());
    // No display name: the window system would append it to every title ("提示 — 同学录"); the desktop entry names
    // the program.
    // Docks and task bars match the windows to the desktop entry by its name.
    QGuiApplication::setDesktopFileName(mb::desktopEntryName());
    QApplication::setWindowIcon(mb::programIcon());
    mb::installQtTranslations(app);
    mb::installFontSubstitutions();
    QApplication::setFont(QFont(QStringLiteral("宋体"), 9));

    mb::QtPrompt prompt;
    mb::QtFileDialogs dialogs;
    // A classmate's page opens on its own: no book is looked for, made or locked, so it works on any machine.
    if (!command.pageFile.isEmpty()) {
        mb::QtCodeEntry codeEntry;
        if (!mb::openPageToFill(QFileInfo(command.pageFile).absoluteFilePath(), codeEntry, prompt, dialogs))
            return 1;
        return QApplication::exec();
    }
    mb::QtShell shell;
    // Beside the program when it runs from a folder of its own; an installed program, or one whose folder cannot
    // be written, keeps the book in the user's data folder, after asking about a book it would pass by.
    const mb::Installation installation(QCoreApplication::applicationDirPath());
    const mb::StartFolder start = mb::chooseBookFolder(installation, prompt);
    if (!start.folder)
        return start.exitCode;
    const std::optional<QString>& bookFolder = start.folder;
    // One program per book: a second start (a double click too many) brings the first one's window to the front
    // and ends, before it asks for a password or opens anything.
    mb::SingleInstance instance(*bookFolder);
    if (!instance.error().isEmpty()) {
        prompt.message(QStringLiteral("无法打开同学录的数据文件，程序将退出。\n%1").arg(instance.error()),
                       mb::ui::kTitleError, mb::Prompt::Icon::Critical);
        return 1;
    }
    if (!instance.isFirst()) {
        // Only someone who started it from a terminal reads this; the desktop shows the first window.
        if (instance.reachedRunning())
            std::fputs("同学录已经打开了这本纪念册：已把它的窗口切换到前面。\n", stdout);
        else
            std::fputs("同学录已经打开了这本纪念册，但它没有回应。\n", stderr);
        return 0;
    }
    // A restore that was killed half-way is put back or finished first: the password question must see the book
    // the folder will hold. (The start-up of the window settles it too; here it can only be earlier.)
    if (const mb::Result<bool> settled = mb::settleFolderSwap(*bookFolder); !settled) {
        prompt.message(QStringLiteral("无法打开同学录的数据文件，程序将退出。\n%1").arg(mb::text::describe(settled)),
                       mb::ui::kTitleError, mb::Prompt::Icon::Critical);
        return 1;
    }
    // A book with a key of its own asks for it before the window opens, offering a restore from a backup for a
    // forgotten one; a damaged one is reported.
    mb::QtPasswordEntry passwordEntry;
    std::optional<QString> bookPassword =
        mb::startupPassword(mb::AppPaths(*bookFolder), password, passwordEntry, dialogs, prompt);
    password.fill(QChar(0));
    if (!bookPassword)
        return 1;
    // From here on the session alone holds the password, and the lock: the window opens it once it has settled
    // an unfinished initialisation and made the book on a first start.
    mb::BookSession session(mb::AppPaths(*bookFolder), *bookPassword, instance.takeLock());
    bookPassword->fill(QChar(0));
    // The media player is made on the first playback: probing the audio devices at start costs time for nothing.
    mb::MDIForm1::Services services{prompt, dialogs, shell, nullptr};
    services.sharedFolder = installation.sharedFolder();
    mb::MDIForm1 window(session, services);
    prompt.setParentWidget(&window);
    dialogs.setParentWidget(&window);
    if (!window.MDIForm_Load())
        return 1;
    instance.setWindow(&window);
    mb::restoreWindowPlacement(window);
    window.show();
    // After a password question the dialog had the focus: the main window takes it back.
    window.activateWindow();
    const int status = QApplication::exec();
    mb::saveWindowPlacement(window);
    return status;
}
