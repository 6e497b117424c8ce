// "打开示例纪念册": the sample book in a window of its own, over a copy in a temporary folder, with every command
// that would change it switched off. The user's own book and the copy the program ships are never touched.
#include "gui/shell/MDIForm1.h"

#include "core/common/UiText.h"
#include "core/shell/SampleBook.h"
#include "core/storage/BookSession.h"
#include "core/storage/Installation.h"
#include "gui/text/Messages.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>

namespace mb {

void MDIForm1::openSampleBook()
{
    if (m_sampleWindow) {
        m_sampleWindow->showNormal();
        m_sampleWindow->raise();
        m_sampleWindow->activateWindow();
        return;
    }
    auto copy = std::make_unique<QTemporaryDir>(QDir::tempPath() + u"/memorybook-sample-XXXXXX"_qs);
    const Status copied = copy->isValid() ? copySampleBook(sampleBookFolder(sharedFolder()), copy->path())
                                          : Status::error(Status::Code::SystemError, {.reason = copy->errorString()});
    if (!copied) {
        m_services.prompt.message(QStringLiteral("无法打开示例纪念册：%1").arg(text::describe(copied)), ui::kTitleError,
                                  Prompt::Icon::Warning);
        return;
    }
    Services services = m_services;
    services.sharedFolder = sharedFolder();
    services.sample = true;
    // The sample is made with the default password, whatever the user's is.
    auto session = std::make_unique<BookSession>(AppPaths(copy->path()), defaultDatabasePassword());
    auto* sample = new MDIForm1(*session, services);
    sample->m_sampleCopy = std::move(copy);
    sample->m_sampleSession = std::move(session);
    sample->setAttribute(Qt::WA_DeleteOnClose);
    if (!sample->MDIForm_Load()) {
        delete sample;
        return;
    }
    m_sampleWindow = sample;
    // A little down and to the right: both books stay in sight.
    sample->move(pos() + QPoint(40, 40));
    sample->show();
    sample->activateWindow();
}

MDIForm1* MDIForm1::sampleWindow() const
{
    return m_sampleWindow.data();
}

void MDIForm1::applySampleLimits()
{
    setWindowTitle(QStringLiteral("示例纪念册（只读）"));
    for (QAction* a : {mnuadd, mnurepair, mnudel, mnuremove, actionImportRoster, actionRestore, actionChangePassword,
                       actionOpenSample})
        a->setEnabled(false);
    for (const char* key : {"add", "modify", "del"})
        toolbarButton(QString::fromLatin1(key))->setEnabled(false);
}

} // namespace mb
