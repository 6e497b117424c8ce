#pragma once

#include "core/storage/BookLock.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QLocalServer;
class QWidget;

namespace mb {

// One program per book, for the start-up: takes the book's lock and, when another program has the book, asks
// that one to bring its window to the front instead of opening the book a second time. The program that has the
// book listens for such requests for as long as it runs.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& bookFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // This start has the book and goes on.
    bool isFirst() const { return m_first; }
    // The lock could not be made at all: why, for the user. Empty otherwise.
    const QString& error() const { return m_error; }
    // Hands the book's lock to its holder for the rest of the run (the book session); this object keeps
    // listening for later starts.
    std::unique_ptr<BookLock> takeLock() { return std::move(m_lock); }
    // A later start: whether the program that has the book answered that its window came to the front.
    bool reachedRunning() const { return m_reached; }

    // The window that a later start brings to the front. Until there is one (the password question runs before
    // it), the modal dialog on screen comes forward instead.
    void setWindow(QWidget* window);

signals:
    // A later start asked, and `shown` (the window or the modal dialog) was brought to the front.
    void activated(QWidget* shown);

private:
    void listen();
    void answer();
    void bringToFront();

    std::unique_ptr<BookLock> m_lock;
    bool m_first = false;
    QString m_error;
    QString m_activationName;
    QLocalServer* m_server = nullptr;
    QPointer<QWidget> m_window;
    bool m_reached = false;
};

// Asks the program listening under `name` to bring its window to the front and waits for its answer. Retries for
// a while: the program may have taken the lock an instant before it began to listen.
bool askRunningProgramToShow(const QString& name, int timeoutMs = 5000);

} // namespace mb
