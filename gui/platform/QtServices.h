#pragma once

#include "core/common/ServiceInterfaces.h"

class QWidget;

namespace mb {

// Modal message boxes parented to the main window.
class QtPrompt : public Prompt {
public:
    explicit QtPrompt(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParentWidget(QWidget* parent) { m_parent = parent; }
    void message(const QString& text, const QString& title, Icon icon) override;
    Answer question(const QString& text, const QString& title, Icon icon, Answer defaultButton) override;
    Answer questionWithCancel(const QString& text, const QString& title, Icon icon, Answer defaultButton) override;

private:
    QWidget* m_parent;
};

class QtFileDialogs : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParentWidget(QWidget* parent) { m_parent = parent; }
    std::optional<QString> openFile(const QString& title, const QString& filter, const QString& folder) override;
    std::optional<QString> saveFile(const QString& title, const QString& filter, const QString& proposed) override;
    std::optional<QColor> color(const QColor& initial) override;
    std::optional<QFont> font(const QFont& initial) override;

private:
    QWidget* m_parent;
};

// Asks for a file to open or save, or a folder, in the platform's file dialog, with its boxes labelled for a screen
// reader where the dialog is Qt's own; empty when cancelled.
enum class FileQuestion { Open, Save, Folder };
std::optional<QString> askForFile(QWidget* parent, FileQuestion question, const QString& title, const QString& start,
                                  const QString& filter = {});

// Whether the desktop has a program for the file's type. The desktop's opener starts even when nothing handles the
// file, and says so only on its own error output: the association is asked first (xdg-mime). True when that
// cannot be asked.
bool desktopCanOpen(const QString& path);

class QtShell : public Shell {
public:
    // False for a missing file, or a file that no program of the desktop opens.
    bool openDocument(const QString& path) override;
};

} // namespace mb
