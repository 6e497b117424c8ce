#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

namespace mb {

// Message boxes. The Qt implementation shows modal boxes; tests answer with a fake.
class Prompt {
public:
    enum class Icon { None, Information, Warning, Critical };
    enum class Answer { Ok, Yes, No, Cancel };

    virtual ~Prompt() = default;
    // A box with one OK button. An empty title means the application's own name.
    virtual void message(const QString& text, const QString& title, Icon icon) = 0;
    // A box with Yes and No buttons.
    virtual Answer question(const QString& text, const QString& title, Icon icon, Answer defaultButton) = 0;
    // A box with Yes, No and Cancel buttons; closing the box answers Cancel.
    virtual Answer questionWithCancel(const QString& text, const QString& title, Icon icon, Answer defaultButton) = 0;
};

// Common dialogs. A cancelled dialog returns nothing.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // filter is in Qt's form ("Rich text (*.rtf);;Text (*.txt)").
    virtual std::optional<QString> openFile(const QString& title, const QString& filter, const QString& folder) = 0;
    // Asks where to write a file, proposing a path; the dialog itself asks before an existing file is replaced.
    virtual std::optional<QString> saveFile(const QString& title, const QString& filter, const QString& proposed) = 0;
    virtual std::optional<QColor> color(const QColor& initial) = 0;
    virtual std::optional<QFont> font(const QFont& initial) = 0;
};

// Opens a document with the program the desktop associates with it.
class Shell {
public:
    virtual ~Shell() = default;
    virtual bool openDocument(const QString& path) = 0;
};

} // namespace mb
