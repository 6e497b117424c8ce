#include "gui/platform/SingleInstance.h"
#include "gui/text/Messages.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

#include <cstdio>

namespace mb {

namespace {
// One line each way: the request, and the answer once the window is in front.
constexpr char kRequest[] = "show\n";
constexpr char kAnswer[] = "shown\n";
constexpr int kLineLimit = 64;
} // namespace

SingleInstance::SingleInstance(const QString& bookFolder, QObject* parent)
    : QObject(parent), m_lock(std::make_unique<BookLock>(bookFolder)), m_first(m_lock->isTaken()),
      m_error(text::describe(m_lock->failure())), m_activationName(m_lock->activationName())
{
    if (m_first)
        listen();
    else if (m_lock->outcome() == BookLock::Outcome::HeldElsewhere)
        m_reached = askRunningProgramToShow(m_activationName);
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::setWindow(QWidget* window)
{
    m_window = window;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
    // Holding the lock means no running program of this book owns the name: a socket file left by a killed one
    // would only make listening fail.
    QLocalServer::removeServer(m_activationName);
    if (!m_server->listen(m_activationName)) {
        // The book is still protected by the lock; only the bringing to the front is lost.
        std::fprintf(stderr, "同学录无法接收再次启动的请求：%s\n", qPrintable(m_server->errorString()));
    }
}

void SingleInstance::answer()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kLineLimit)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kLineLimit);
            if (line != kRequest) {
                socket->abort();
                return;
            }
            bringToFront();
            socket->write(kAnswer);
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

void SingleInstance::bringToFront()
{
    QWidget* target = QApplication::activeModalWidget();
    if (!target)
        target = m_window;
    if (!target)
        return;
    // A minimised window comes back as it was before, maximised or not; raise and activate bring it over the
    // others and give it the keys.
    if (target->isMinimized())
        target->windowState().testFlag(Qt::WindowMaximized) ? target->showMaximized() : target->showNormal();
    else if (!target->isVisible())
        target->show();
    target->raise();
    target->activateWindow();
    emit activated(target);
}

bool askRunningProgramToShow(const QString& name, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(qMax<qint64>(1, deadline.remainingTime()))) {
            socket.write(kRequest);
            if (!socket.waitForBytesWritten(qMax<qint64>(1, deadline.remainingTime())))
                return false;
            while (!socket.canReadLine() && socket.waitForReadyRead(qMax<qint64>(1, deadline.remainingTime()))) {
            }
            return socket.canReadLine() && socket.readLine(kLineLimit) == kAnswer;
        }
        QThread::msleep(100);
    }
    return false;
}

} // namespace mb
