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

class QtShell : public Shell {
public:
    bool openDocument(const QString& path) override;
};

} // namespace mb
