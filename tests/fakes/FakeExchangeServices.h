#pragma once

#include "core/common/ExchangeServices.h"

#include <QList>
#include <QQueue>
#include <QString>

namespace mb {

// Answers password boxes from a queue; an empty queue is a cancelled box. Records the labels asked.
class FakePasswordEntry : public PasswordEntry {
public:
    std::optional<QString> password(const QString& title, const QString& label) override
    {
        asked.append(title + QLatin1Char('|') + label);
        if (answers.isEmpty())
            return std::nullopt;
        return answers.dequeue();
    }

    // The box with a further button: kOtherChoice in the queue presses that button.
    Answer passwordOrOther(const QString& title, const QString& label, const QString& otherChoice) override
    {
        asked.append(title + QLatin1Char('|') + label);
        otherChoices.append(otherChoice);
        if (answers.isEmpty())
            return {};
        const QString next = answers.dequeue();
        if (next == kOtherChoice)
            return {Answer::Choice::Other, {}};
        return {Answer::Choice::Password, next};
    }

    static inline const QString kOtherChoice = QStringLiteral("\x01other button");
    QQueue<QString> answers;
    QList<QString> asked;
    QList<QString> otherChoices; // the further button's text, for each box that had one
};

// Answers save and folder dialogs from queues; an empty queue is a cancelled dialog.
class FakeSaveDialogs : public SaveDialogs {
public:
    std::optional<QString> saveFile(const QString& title, const QString&, const QString&) override
    {
        asked.append(title);
        if (files.isEmpty())
            return std::nullopt;
        return files.dequeue();
    }
    std::optional<QString> folder(const QString& title, const QString&) override
    {
        asked.append(title);
        if (folders.isEmpty())
            return std::nullopt;
        return folders.dequeue();
    }

    QQueue<QString> files;
    QQueue<QString> folders;
    QList<QString> asked;
};

} // namespace mb
