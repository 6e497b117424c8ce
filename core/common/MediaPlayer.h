#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace mb {

// The one media player of the program: plays an audio or video file by name. The Qt implementation plays through
// Qt Multimedia; tests use a fake that records what it was asked to play.
class MediaPlayer : public QObject {
    Q_OBJECT
public:
    enum class State { Stopped, Playing, Paused };

    using QObject::QObject;
    ~MediaPlayer() override = default;

    // Opens the file and starts playing it at once, replacing whatever was loaded. A file that cannot be played is
    // reported through failed(), possibly after this returns.
    virtual void open(const QString& path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Stops and rewinds; the file stays loaded for play().
    virtual void stop() = 0;
    // Stops and unloads the file and lets go of the video surface.
    virtual void close() = 0;
    virtual void setPosition(qint64 milliseconds) = 0;

    // Linear volume, 0 to 1.
    virtual void setVolume(double volume) = 0;
    virtual void setPlaybackRate(double rate) = 0;
    // How many times a file plays once started.
    virtual void setPlayCount(int count) = 0;

    // A widget, owned by `parent`, in which video is shown, scaled to fit it; the player draws into the one made
    // last.
    virtual QWidget* createVideoSurface(QWidget* parent) = 0;

    virtual State state() const = 0;
    virtual QString fileName() const = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;

signals:
    void stateChanged(mb::MediaPlayer::State state);
    void positionChanged(qint64 milliseconds);
    void durationChanged(qint64 milliseconds);
    // The loaded file played to its end.
    void finished();
    // The loaded file cannot be played; reason is the player's own text.
    void failed(const QString& reason);
};

// Gain in hundredths of a decibel (-600 is 6 dB below full) as the linear volume setVolume takes.
double linearVolume(int hundredthsOfDecibel);

} // namespace mb
