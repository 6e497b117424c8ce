#include "gui/web/WebCommands.h"

#include "core/book/BookOptions.h"
#include "core/intro/DocumentFile.h"
#include "core/pages/PageBook.h"
#include "core/web/DefaultWebMedia.h"
#include "core/web/WebBookFolder.h"
#include "gui/platform/UserSettings.h"
#include "gui/text/WebMessages.h"
#include "gui/web/WebBookDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTextDocument>

namespace mb {

namespace {

const QString kFolderKey = QStringLiteral("web/folder");

} // namespace

WebCommands::WebCommands(QWidget* window, BookSession& session, const AppPaths& paths, Services services)
    : QObject(window), m_window(window), m_session(session), m_paths(paths), m_services(services)
{
}

WebCommands::~WebCommands() = default;

WebBookDialog* WebCommands::dialog() const
{
    return m_dialog.data();
}

void WebCommands::setConverter(std::unique_ptr<web::WebMediaConverter> converter)
{
    m_converter = std::move(converter);
}

void WebCommands::exportWebBook()
{
    // A dialog closed a moment ago goes at the next turn of the event loop: it is not the one to raise.
    if (m_dialog && m_dialog->isVisible()) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    web::WebOptions proposed;
    QTextDocument introduction;
    // No introduction yet only means the usual title.
    (void)loadDocumentFile(m_paths.introduction(), &introduction);
    proposed.title = defaultBookTitle(introduction);
    auto* dialog = new WebBookDialog(proposed, m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The export runs after the dialog has finished closing: its progress box turns the event loop, which would
    // delete the dialog in the middle of its own accept.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        QMetaObject::invokeMethod(this, [this, options = dialog->options()] { exportWith(options); },
                                  Qt::QueuedConnection);
    });
    m_dialog = dialog;
    dialog->show();
}

void WebCommands::exportWith(const web::WebOptions& options)
{
    QSettings settings = userSettings();
    const QString start = settings.value(kFolderKey, QDir::homePath()).toString();
    const std::optional<QString> parent = m_services.saveDialogs.folder(text::webFolderQuestion(), start);
    if (!parent)
        return;
    settings.setValue(kFolderKey, *parent);

    // The site's folder is named after the book. One the program wrote before may be replaced, after asking; anything
    // else of that name is left alone and the next free name taken.
    const QDir into(*parent);
    const QString stem = pages::safeFileName(options.title.isEmpty() ? QStringLiteral("毕业纪念册") : options.title);
    QString target = into.filePath(stem);
    if (QFileInfo::exists(target) && web::isWebBookFolder(target)) {
        if (m_services.prompt.question(text::replaceWebBook(target), text::webTitle(), Prompt::Icon::Warning,
                                       Prompt::Answer::No) != Prompt::Answer::Yes)
            return;
    } else {
        for (int n = 2; QFileInfo::exists(target); ++n)
            target = into.filePath(QStringLiteral("%1 (%2)").arg(stem).arg(n));
    }

    if (!m_converter)
        m_converter = web::makeDefaultWebMediaConverter();
    QProgressDialog progress(text::webProgress(), QStringLiteral("取消"), 0, 0, m_window);
    progress.setWindowTitle(text::webTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    const Result<web::WebExportDone> done =
        web::exportWebBook(m_session, m_paths, options, target, *m_converter, [&progress](int step, int total) {
            progress.setMaximum(total);
            progress.setValue(qMin(step, total));
            return !progress.wasCanceled();
        });
    progress.reset();
    if (!done) {
        // Stopped by the user: nothing was written, nothing to say.
        if (!done.status().involves(Status::Code::WebCancelled))
            m_services.prompt.message(text::webNotExported(done.status()), text::webTitle(), Prompt::Icon::Warning);
        return;
    }
    if (m_services.prompt.question(text::webExported(done.value()), text::webTitle(), Prompt::Icon::Information,
                                   Prompt::Answer::Yes) == Prompt::Answer::Yes)
        (void)m_services.shell.openDocument(QDir(done->folder).filePath(QStringLiteral("index.html")));
}

} // namespace mb
