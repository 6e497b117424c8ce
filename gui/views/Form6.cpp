/*
 * Builds the player window around a shared MediaPlayer: one container fills the client area and
 * stacks the video surface, a position slider, and a bar of play, pause and stop buttons with a
 * time label. Each button's action calls straight into the player. The player's position, duration
 * and state signals come back through showPosition, showDuration and showState to move the slider,
 * set the clock and enable the actions. setFileName records the mode, resets the slider and opens
 * the file, and a failure is passed on with that mode. The destructor cuts the player's signals
 * before closing it.
 */
#include "gui/views/Form6.h"

#include "core/common/MediaPlayer.h"
#include "core/common/Twips.h"
#include "gui/platform/Accessibility.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace mb {

namespace {

// Clamps to just under one day so QTime can hold the value, then picks the format from the
// unclamped value. For example, 65 000 ms shows "1:05", and 3 725 000 ms reaches an hour and shows
// "1:02:05".
QString clockText(qint64 milliseconds)
{
    const QTime t = QTime(0, 0).addMSecs(int(qBound<qint64>(0, milliseconds, 24LL * 3600 * 1000 - 1)));
    return t.toString(milliseconds >= 3600 * 1000 ? QStringLiteral("H:mm:ss") : QStringLiteral("m:ss"));
}

} // namespace

Form6::Form6(MediaPlayer& player, QWidget* parent) : QWidget(parent), m_player(player)
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("播放"));
    // The client size constants are twips and are turned into pixels for the initial size only.
    resize(twipsToPixels(kClientWidth, kClientHeight));

    // The control covers the client area and follows it when the user resizes the window.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    MediaPlayer1 = new QWidget(this);
    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
    outer->addWidget(MediaPlayer1);

    auto* column = new QVBoxLayout(MediaPlayer1);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    videoSurface = m_player.createVideoSurface(MediaPlayer1);
    videoSurface->setObjectName(QStringLiteral("videoSurface"));
    column->addWidget(videoSurface, 1);

    positionSlider = new QSlider(Qt::Horizontal, MediaPlayer1);
    positionSlider->setObjectName(QStringLiteral("positionSlider"));
    // An empty range until a duration is known; showDuration sets the real maximum.
    positionSlider->setRange(0, 0);
    nameControl(positionSlider, QStringLiteral("播放位置"));
    column->addWidget(positionSlider);

    auto* bar = new QHBoxLayout;
    bar->setSpacing(2);
    // Each command is a QAction shared by its tool button and the container's context menu, so
    // enabling the action in showState greys out both.
    auto button = [&](QToolButton*& member, QAction*& action, const char* name, QStyle::StandardPixmap icon,
                      const QString& text, void (MediaPlayer::*command)()) {
        action = new QAction(style()->standardIcon(icon), text, this);
        action->setObjectName(QString::fromLatin1(name) + QStringLiteral("Action"));
        connect(action, &QAction::triggered, &m_player, command);
        member = new QToolButton(MediaPlayer1);
        member->setObjectName(QString::fromLatin1(name) + QStringLiteral("Button"));
        member->setDefaultAction(action);
        bar->addWidget(member);
    };
    button(playButton, m_playAction, "play", QStyle::SP_MediaPlay, QStringLiteral("播放"), &MediaPlayer::play);
    button(pauseButton, m_pauseAction, "pause", QStyle::SP_MediaPause, QStringLiteral("暂停"), &MediaPlayer::pause);
    button(stopButton, m_stopAction, "stop", QStyle::SP_MediaStop, QStringLiteral("停止"), &MediaPlayer::stop);
    bar->addStretch(1);
    timeLabel = new QLabel(MediaPlayer1);
    timeLabel->setObjectName(QStringLiteral("timeLabel"));
    bar->addWidget(timeLabel);
    column->addLayout(bar);

    // The control's context menu offers the transport commands.
    MediaPlayer1->setContextMenuPolicy(Qt::ActionsContextMenu);
    MediaPlayer1->addActions({m_playAction, m_pauseAction, m_stopAction});

    // sliderMoved fires only while the handle is dragged, so the player seeks live during the
    // drag.
    connect(positionSlider, &QSlider::sliderMoved, &m_player, [this](int value) { m_player.setPosition(value); });
    connect(positionSlider, &QSlider::actionTriggered, this, [this](int action) {
        // Clicks on the groove and keys move the slider without sliderMoved.
        if (action != QAbstractSlider::SliderMove)
            m_player.setPosition(positionSlider->sliderPosition());
    });
    connect(&m_player, &MediaPlayer::positionChanged, this, &Form6::showPosition);
    connect(&m_player, &MediaPlayer::durationChanged, this, &Form6::showDuration);
    connect(&m_player, &MediaPlayer::stateChanged, this, &Form6::showState);
    // m_mode is read when the failure arrives, so the message carries the mode of the latest
    // setFileName.
    connect(&m_player, &MediaPlayer::failed, this, [this](const QString& reason) { emit playbackFailed(m_mode, reason); });

    // The constant is in hundredths of a decibel and goes through linearVolume before it reaches
    // the player.
    m_player.setVolume(linearVolume(kVolumeHundredthsOfDecibel));
    m_player.setPlaybackRate(kRate);
    m_player.setPlayCount(kPlayCount);
    // Puts "0:00 / 0:00" and the action states in place before the player reports anything.
    showDuration(0);
    showState();
}

Form6::~Form6()
{
    // Unloading ends the playback; nothing it reports may reach this half-destroyed window or its owner.
    disconnect(&m_player, nullptr, this, nullptr);
    blockSignals(true);
    m_player.close();
}

void Form6::setFileName(const QString& path, Mode mode)
{
    // The mode is set before open, so a failure reported during open already carries it.
    m_mode = mode;
    // Clears the previous file's range and clock until the new file reports its duration.
    showDuration(0);
    m_player.open(path);
}

void Form6::showState()
{
    // Play is enabled unless playing, pause only while playing, and stop unless stopped. When
    // paused, for example, play and stop are enabled and pause is not.
    const MediaPlayer::State state = m_player.state();
    m_playAction->setEnabled(state != MediaPlayer::State::Playing);
    m_pauseAction->setEnabled(state == MediaPlayer::State::Playing);
    m_stopAction->setEnabled(state != MediaPlayer::State::Stopped);
}

void Form6::showPosition(qint64 milliseconds)
{
    // Position updates don't move the handle while the user holds it. Values are capped at the
    // maximum.
    if (!positionSlider->isSliderDown())
        positionSlider->setValue(int(qMin<qint64>(milliseconds, positionSlider->maximum())));
    // The total is read back from the slider's maximum, so it shows the clamped duration.
    timeLabel->setText(clockText(milliseconds) + QStringLiteral(" / ") + clockText(positionSlider->maximum()));
}

void Form6::showDuration(qint64 milliseconds)
{
    // QSlider takes int, so durations beyond about 24.8 days of milliseconds are capped at that.
    positionSlider->setRange(0, int(qBound<qint64>(0, milliseconds, qint64(std::numeric_limits<int>::max()))));
    positionSlider->setValue(0);
    // Unlike showPosition, this label shows the unclamped duration.
    timeLabel->setText(clockText(0) + QStringLiteral(" / ") + clockText(milliseconds));
}

} // namespace mb
