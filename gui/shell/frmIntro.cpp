#include "gui/shell/frmIntro.h"
#include "core/common/Twips.h"
#include "gui/views/ChildWindow.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

// The picture lives in a resource of the static UI library; it must be registered by name from outside any
// namespace.
static void registerAboutPicture() { Q_INIT_RESOURCE(about); }

namespace mb {

frmIntro::frmIntro(QWidget* parent) : QWidget(parent)
{
    registerAboutPicture();
    setObjectName(QStringLiteral("frmIntro"));
    setWindowFlag(Qt::FramelessWindowHint);
    setFixedSize(twipsToPixels(kWidthTwips), twipsToPixels(kHeightTwips));

    QPalette pal = palette();
    pal.setColor(QPalette::Window, desktopColour());
    setPalette(pal);
    setAutoFillBackground(true);

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(0, 0, twipsToPixels(kPictureWidthTwips), twipsToPixels(kPictureHeightTwips));
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Picture1->setAutoFillBackground(true);
    Picture1->setPixmap(QPixmap(QStringLiteral(":/about.jpg")));
    // The window is this picture: a screen reader names it as the menu item that opens it.
    Picture1->setAccessibleName(QStringLiteral("关于同学录"));
    Picture1->hide();

    Timer1 = new QTimer(Picture1);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTimer1Interval);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &frmIntro::Timer1_Timer);

    m_stepTimer = new QTimer(this);
    m_stepTimer->setSingleShot(true);
    m_stepTimer->setTimerType(Qt::PreciseTimer);
    connect(m_stepTimer, &QTimer::timeout, this, &frmIntro::revealStep);

    m_surface = QImage(size(), QImage::Format_RGB32);
    m_surface.fill(desktopColour());
}

frmIntro::~frmIntro() = default;

QColor frmIntro::desktopColour() { return QColor(58, 110, 165); }

void frmIntro::setPacing(std::chrono::milliseconds startDelay, std::chrono::milliseconds duration)
{
    Timer1->setInterval(int(startDelay.count()));
    m_duration = duration;
}

QImage frmIntro::sourcePicture() const
{
    QImage source(Picture1->size(), QImage::Format_RGB32);
    source.fill(Picture1->palette().color(QPalette::Window));
    QPainter painter(&source);
    painter.drawPixmap(0, 0, Picture1->pixmap());
    return source;
}

void frmIntro::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // restored from minimised: the showing goes on
    // Each showing starts from the plain background and runs the effect once.
    stopReveal();
    m_surface.fill(palette().color(QPalette::Window));
    Timer1->start();
}

void frmIntro::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    Timer1->stop();
    stopReveal();
}

void frmIntro::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.drawImage(event->rect(), m_surface, event->rect());
}

void frmIntro::Timer1_Timer()
{
    // One effect per showing: a tick that falls due while it runs starts nothing.
    Timer1->stop();
    if (m_reveal)
        return;
    const QColor erase = palette().color(QPalette::Window);
    RevealPicture(sourcePicture(), kFocalPoint.x(), kFocalPoint.y(), 0, 0, erase);
    // The window closes as soon as the effect is done (revealStep).
}

void frmIntro::RevealPicture(const QImage& source, int focalX, int focalY, int offsetX, int offsetY, QColor erase)
{
    m_reveal.emplace(source, QPoint(focalX, focalY), QPoint(offsetX, offsetY), erase);
    m_nextColumn = 0;
    m_clock.start();
    m_stepTimer->start(0);
    emit revealStarted();
}

void frmIntro::revealStep()
{
    if (!m_reveal)
        return;
    const int columns = m_reveal->columnCount();
    if (Reveal::columnsDue(m_clock.elapsed(), m_duration.count(), columns) > m_nextColumn) {
        // One column per step, and back to the event loop between columns: the window repaints and the rest of
        // the program stays usable. A machine that falls behind the pace just does not wait.
        QPainter painter(&m_surface);
        m_reveal->drawColumn(painter, m_nextColumn++);
        if (m_nextColumn == columns)
            m_reveal->drawClosingLines(painter);
        update();
    }
    if (m_nextColumn < columns) {
        const qint64 wait = Reveal::dueTime(m_nextColumn, m_duration.count(), columns) - m_clock.elapsed();
        m_stepTimer->start(int(std::clamp<qint64>(wait, 0, m_duration.count())));
        return;
    }

    stopReveal();
    QPointer<frmIntro> self(this);
    emit revealFinished();
    if (self)
        closeWindow();
}

void frmIntro::stopReveal()
{
    m_stepTimer->stop();
    m_reveal.reset();
    m_nextColumn = 0;
}

void frmIntro::closeWindow()
{
    closeWindowOf(this);
}

} // namespace mb
