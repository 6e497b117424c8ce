/*
 * Shows a frameless, fixed-size intro window on the desktop colour, where a picture is revealed
 * column by column and the window then closes. Each non-spontaneous show clears the surface and
 * starts a single-shot timer. When it fires, a Reveal is built from the hidden label's picture,
 * and a precise step timer draws the columns that are due onto an off-screen image, which
 * paintEvent copies to the screen. After the last column, the closing lines are drawn,
 * revealFinished is emitted and the window, or its MDI frame, closes. Hiding stops both timers.
 */
#include "app/frmIntro.h"

#include <QLabel>
#include <QMdiSubWindow>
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

namespace {

// Fifteen twips per pixel, rounded to nearest: 1500 twips give 100 pixels, 22 give 1.
constexpr int twipsToPixels(int twips) { return (twips + 7) / 15; }

} // namespace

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
    // The label never shows; it only holds the picture and the background colour that
    // sourcePicture reads.
    Picture1->hide();

    Timer1 = new QTimer(Picture1);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTimer1Interval);
    // Fires once per showing, after the start delay; showEvent starts it again.
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &frmIntro::Timer1_Timer);

    m_stepTimer = new QTimer(this);
    m_stepTimer->setTimerType(Qt::PreciseTimer);
    connect(m_stepTimer, &QTimer::timeout, this, &frmIntro::revealStep);

    // The only thing paintEvent draws; it keeps the fixed size set above.
    m_surface = QImage(size(), QImage::Format_RGB32);
    m_surface.fill(desktopColour());
}

frmIntro::~frmIntro() = default;

QColor frmIntro::desktopColour() { return QColor(58, 110, 165); }

void frmIntro::setPacing(std::chrono::milliseconds startDelay, std::chrono::milliseconds duration)
{
    // A running reveal keeps its step interval, but revealStep reads m_duration on every step.
    Timer1->setInterval(int(startDelay.count()));
    m_duration = duration;
}

QImage frmIntro::sourcePicture() const
{
    // Parts the pixmap does not cover keep the label's background, so the reveal always gets a
    // picture of the label's full size.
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
    m_reveal.emplace(sourcePicture(), kFocalPoint, QPoint(0, 0), erase);
    m_nextColumn = 0;
    m_clock.start();
    // One column per step at the planned pace; a slow machine catches up by drawing several in one step.
    const auto stepMs = std::max<qint64>(1, m_duration.count() / m_reveal->columnCount());
    m_stepTimer->start(int(stepMs));
    emit revealStarted();
    // Draws whatever is already due without waiting for the first tick.
    revealStep();
}

void frmIntro::revealStep()
{
    if (!m_reveal)
        return;
    const int due = Reveal::columnsDue(m_clock.elapsed(), m_duration.count(), m_reveal->columnCount());
    if (due > m_nextColumn) {
        QPainter painter(&m_surface);
        while (m_nextColumn < due)
            m_reveal->drawColumn(painter, m_nextColumn++);
        if (m_nextColumn == m_reveal->columnCount())
            m_reveal->drawClosingLines(painter);
        update();
    }
    if (m_nextColumn < m_reveal->columnCount())
        return;

    stopReveal();
    // A slot on revealFinished may delete this widget; the guard keeps closeWindow from running on
    // a deleted object.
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
    // Inside an MDI area it is the sub-window frame that must close.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

} // namespace mb
