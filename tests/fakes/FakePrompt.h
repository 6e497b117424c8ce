#pragma once

#include "core/common/ServiceInterfaces.h"

#include <QList>

#include <functional>
#include <QQueue>
#include <QString>

namespace mb {

// Records every box it is asked to show and answers questions from a queue (once the queue is empty: No, or
// Cancel where the box has it).
class FakePrompt : public Prompt {
public:
    struct Shown {
        enum class Kind { Message, Question };
        Kind kind;
        QString text;
        QString title;
        Icon icon;
        Answer defaultButton = Answer::Ok; // questions only
        Answer answer = Answer::Ok; // what was answered
    };

    void message(const QString& text, const QString& title, Icon icon) override
    {
        shown.append({Shown::Kind::Message, text, title, icon, Answer::Ok, Answer::Ok});
        if (whenShown)
            whenShown(shown.last());
    }

    Answer question(const QString& text, const QString& title, Icon icon, Answer defaultButton) override
    {
        const Answer answer = answers.isEmpty() ? Answer::No : answers.dequeue();
        shown.append({Shown::Kind::Question, text, title, icon, defaultButton, answer});
        if (whenShown)
            whenShown(shown.last());
        return answer;
    }

    Answer questionWithCancel(const QString& text, const QString& title, Icon icon, Answer defaultButton) override
    {
        const Answer answer = answers.isEmpty() ? Answer::Cancel : answers.dequeue();
        shown.append({Shown::Kind::Question, text, title, icon, defaultButton, answer});
        if (whenShown)
            whenShown(shown.last());
        return answer;
    }

    QList<Shown> messages() const { return ofKind(Shown::Kind::Message); }
    QList<Shown> questions() const { return ofKind(Shown::Kind::Question); }

    QQueue<Answer> answers; // answers for the next questions, in order
    QList<Shown> shown; // every box, messages and questions, in the order shown
    std::function<void(const Shown&)> whenShown; // looks at the windows while a box would be up

private:
    QList<Shown> ofKind(Shown::Kind kind) const
    {
        QList<Shown> result;
        for (const Shown& s : shown)
            if (s.kind == kind)
                result.append(s);
        return result;
    }
};

} // namespace mb
