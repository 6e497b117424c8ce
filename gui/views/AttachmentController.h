#pragma once

#include "core/storage/AppPaths.h"
#include "core/media/Attachments.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QLineEdit;

namespace mb {

class FileDialogs;
class Prompt;
class RecordView;

// Attaches voice and video files to the record a teacher or classmate view shows: a double-click on the enabled
// voice field (Text10) or video field (Text11) picks a file, copies it into the media folder and puts its bare
// name into the field. Installed from outside the view, whose fields stay plain text boxes; lives as its child.
class AttachmentController : public QObject {
    Q_OBJECT
public:
    using ProgressFactory = std::function<std::unique_ptr<CopyProgress>(const QString& label)>;

    AttachmentController(RecordView* view, const AppPaths& paths, Prompt& prompt, FileDialogs& dialogs);

    // Makes the progress shown during a copy; the default is a cancellable progress dialog over the view.
    void setProgressFactory(ProgressFactory factory) { m_progressFactory = std::move(factory); }

    // Handlers of the two fields' double-click; they do nothing while the field is disabled.
    void Text10_DblClick();
    void Text11_DblClick();


protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void attach(MediaKind kind);
    QLineEdit* field(MediaKind kind) const;

    RecordView* m_view;
    AppPaths m_paths;
    Prompt& m_prompt;
    FileDialogs& m_dialogs;
    QPointer<QLineEdit> m_voiceField;
    QPointer<QLineEdit> m_videoField;
    ProgressFactory m_progressFactory;
    // The path the file dialog returned last; the next dialog opens on it.
    QString m_lastChosen;
};

} // namespace mb
