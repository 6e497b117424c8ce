#pragma once

#include "core/common/ExchangeServices.h"

#include <functional>

class QProgressDialog;
class QWidget;

namespace mb {

// A modal box with a password field that shows dots.
class QtPasswordEntry : public PasswordEntry {
public:
    explicit QtPasswordEntry(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParentWidget(QWidget* parent) { m_parent = parent; }
    std::optional<QString> password(const QString& title, const QString& label) override;
    Answer passwordOrOther(const QString& title, const QString& label, const QString& otherChoice) override;

private:
    QWidget* m_parent;
};

class QtSaveDialogs : public SaveDialogs {
public:
    explicit QtSaveDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParentWidget(QWidget* parent) { m_parent = parent; }
    std::optional<QString> saveFile(const QString& title, const QString& filter, const QString& suggested) override;
    std::optional<QString> folder(const QString& title, const QString& start) override;

private:
    QWidget* m_parent;
};

// A progress window for a long piece of work, shown after a moment; its Cancel button makes the callback answer
// false. Closes when destroyed.
class ProgressWindow {
public:
    ProgressWindow(QWidget* parent, const QString& label);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    bool update(qint64 done, qint64 total);
    template <typename Done, typename Total>
    std::function<bool(Done, Total)> callback()
    {
        return [this](Done done, Total total) { return update(qint64(done), qint64(total)); };
    }

private:
    QProgressDialog* m_dialog;
};

} // namespace mb
