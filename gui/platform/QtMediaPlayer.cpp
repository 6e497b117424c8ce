#include "gui/platform/QtMediaPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoWidget>

#include <cmath>

namespace mb {

double linearVolume(int hundredthsOfDecibel)
{
    return std::pow(10.0, hundredthsOfDecibel / 2000.0);
}

QtMediaPlayer::QtMediaPlayer(QObject* parent) : MediaPlayer(parent)
{
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);

    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this] { emit stateChanged(state()); });
    connect(m_player, &QMediaPlayer::positionChanged, this, &MediaPlayer::positionChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, &MediaPlayer::durationChanged);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            emit finished();
        else if (status == QMediaPlayer::InvalidMedia)
            reportFailure(m_player->errorString());
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
        if (error != QMediaPlayer::NoError)
            reportFailure(text);
    });
}

QtMediaPlayer::~QtMediaPlayer()
{
    // The surface may outlive the player only without it: detach before the player goes.
    m_player->setVideoOutput(nullptr);
}

void QtMediaPlayer::reportFailure(const QString& reason)
{
    if (m_failureReported || m_fileName.isEmpty())
        return;
    m_failureReported = true;
    // The backend stays in the playing state after an error, so the window would offer to pause a file that does
    // not play. Stopping from inside the backend's error report spoils the next file it opens ("Internal data
    // stream error"), so the stop comes after the report, and only while no other file was opened meanwhile.
    const quint64 opened = m_openCount;
    QMetaObject::invokeMethod(
        this,
        [this, opened] {
            if (m_openCount == opened)
                m_player->stop();
        },
        Qt::QueuedConnection);
    emit failed(reason);
}

void QtMediaPlayer::open(const QString& path)
{
    m_player->stop();
    ++m_openCount;
    m_fileName = path;
    m_failureReported = false;
    m_player->setSource(QUrl::fromLocalFile(path));
    // Starting before the file is loaded is fine: playback begins once it is.
    m_player->play();
}

void QtMediaPlayer::play()
{
    if (!m_fileName.isEmpty())
        m_player->play();
}

void QtMediaPlayer::pause()
{
    m_player->pause();
}

void QtMediaPlayer::stop()
{
    m_player->stop();
}

void QtMediaPlayer::close()
{
    m_player->stop();
    ++m_openCount;
    m_fileName.clear();
    m_player->setSource(QUrl());
    m_player->setVideoOutput(nullptr);
    m_surface = nullptr;
}

void QtMediaPlayer::setPosition(qint64 milliseconds)
{
    m_player->setPosition(milliseconds);
}

void QtMediaPlayer::setVolume(double volume)
{
    m_audio->setVolume(float(volume));
}

void QtMediaPlayer::setPlaybackRate(double rate)
{
    m_player->setPlaybackRate(rate);
}

void QtMediaPlayer::setPlayCount(int count)
{
    m_player->setLoops(count);
}

QWidget* QtMediaPlayer::createVideoSurface(QWidget* parent)
{
    auto* surface = new QVideoWidget(parent);
    surface->setAspectRatioMode(Qt::KeepAspectRatio);
    m_player->setVideoOutput(surface);
    m_surface = surface;
    // A surface that goes first must not be drawn into afterwards. It is compared as a plain object: when this
    // runs it is no longer a video widget.
    const QObject* const made = surface;
    connect(surface, &QObject::destroyed, this, [this, made] {
        if (m_surface.isNull() || m_surface.data() == made)
            m_player->setVideoOutput(nullptr);
    });
    return surface;
}

MediaPlayer::State QtMediaPlayer::state() const
{
    switch (m_player->playbackState()) {
    case QMediaPlayer::PlayingState:
        return State::Playing;
    case QMediaPlayer::PausedState:
        return State::Paused;
    case QMediaPlayer::StoppedState:
        break;
    }
    return State::Stopped;
}

QString QtMediaPlayer::fileName() const
{
    return m_fileName;
}

qint64 QtMediaPlayer::position() const
{
    return m_player->position();
}

qint64 QtMediaPlayer::duration() const
{
    return m_player->duration();
}

double QtMediaPlayer::volume() const
{
    return m_audio->volume();
}

double QtMediaPlayer::playbackRate() const
{
    return m_player->playbackRate();
}

int QtMediaPlayer::playCount() const
{
    return m_player->loops();
}

} // namespace mb
