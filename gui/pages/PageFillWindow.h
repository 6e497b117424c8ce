#pragma once

#include "core/common/ExchangeServices.h"
#include "core/common/ServiceInterfaces.h"
#include "core/pages/PageFile.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTemporaryDir;

namespace mb {

class Form5;

// One classmate's page, filled in by that classmate: the person's details, photo, motto, message and voice and
// video messages, and nothing else of the book. 保存 writes the page back under the same code.
class PageFillWindow : public QWidget {
    Q_OBJECT
public:
    // `scratch` holds the page's media as opened; the window keeps it while it is open.
    PageFillWindow(const QString& path, const QString& code, const pages::PageContent& content,
                   std::unique_ptr<QTemporaryDir> scratch, Prompt& prompt, FileDialogs& dialogs,
                   QWidget* parent = nullptr);
    ~PageFillWindow() override;

    // The field of a fillable column (QLineEdit, QComboBox for 性别, QPlainTextEdit for 同学赠言); null for others.
    QWidget* field(const QString& column) const;
    QString value(const QString& column) const;
    void setValue(const QString& column, const QString& value);
    // Takes a photo file; false, after saying so, when it cannot be shown.
    bool choosePhoto(const QString& path);
    void removePhoto();
    // Opens the photo picker; its choice comes to choosePhoto.
    void showPhotoPicker();
    // Attaches a voice or video message (a file the book takes for that kind); false, after saying why, when not.
    bool chooseMedia(pages::SectionType type, const QString& path);
    void askMedia(pages::SectionType type);
    void clearMedia(pages::SectionType type);
    // What the page will hold.
    pages::PageContent content() const;
    // Writes the page; false, after saying why, when it was not written.
    bool save();

    const QString& path() const { return m_path; }
    bool hasPhoto() const { return !m_content.photo.isEmpty(); }
    Form5* photoPicker() const;

    QLineEdit* nameEdit = nullptr;
    QLabel* photoLabel = nullptr;
    QPushButton* saveButton = nullptr;

private:
    void showPhoto();
    QLineEdit* mediaEdit(pages::SectionType type) const;

    QString m_path;
    QString m_code;
    pages::PageContent m_content;
    std::unique_ptr<QTemporaryDir> m_scratch;
    Prompt& m_prompt;
    FileDialogs& m_dialogs;
    QHash<QString, QWidget*> m_fields;
    QLineEdit* m_voiceEdit = nullptr;
    QLineEdit* m_videoEdit = nullptr;
    QPointer<Form5> m_picker;
};

// Asks for the page's code until it opens the page or the user gives up (a wrong code is said so and asked again),
// then shows the fill-in window for it; null when the page was not opened. No book is opened.
PageFillWindow* openPageToFill(const QString& path, PasswordEntry& codeEntry, Prompt& prompt, FileDialogs& dialogs,
                               QWidget* parent = nullptr);

// The code's question: a small box that shows what is typed, since the code comes from a printed list.
class QtCodeEntry : public PasswordEntry {
public:
    explicit QtCodeEntry(QWidget* parent = nullptr) : m_parent(parent) {}
    std::optional<QString> password(const QString& title, const QString& label) override;
    Answer passwordOrOther(const QString& title, const QString& label, const QString& otherChoice) override;

private:
    QWidget* m_parent;
};

} // namespace mb
