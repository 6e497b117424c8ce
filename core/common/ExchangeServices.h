#pragma once

#include <QString>

#include <optional>

namespace mb {

// Asks for a password in a box that does not show what is typed. The Qt implementation is modal; tests answer
// with a fake. Nothing when cancelled. What was typed is never stored, shown or logged.
class PasswordEntry {
public:
    virtual ~PasswordEntry() = default;
    virtual std::optional<QString> password(const QString& title, const QString& label) = 0;

    // The question at start, whose box has one more button (`otherChoice`) besides OK and Cancel.
    struct Answer {
        enum class Choice { Password, Cancel, Other };
        Choice choice = Choice::Cancel;
        QString password; // with Choice::Password
    };
    virtual Answer passwordOrOther(const QString& title, const QString& label, const QString& otherChoice) = 0;
};

// The dialogs that choose where to write and which folder to read, which FileDialogs does not have.
// Nothing when cancelled.
class SaveDialogs {
public:
    virtual ~SaveDialogs() = default;
    // filter is in Qt's form ("vCard (*.vcf)"); suggested is a file path or a folder to start in.
    virtual std::optional<QString> saveFile(const QString& title, const QString& filter, const QString& suggested) = 0;
    virtual std::optional<QString> folder(const QString& title, const QString& start) = 0;
};

} // namespace mb
