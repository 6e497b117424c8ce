#pragma once

#include "core/common/MediaPlayer.h"

#include <QPointer>

class QAudioOutput;
class QMediaPlayer;

namespace mb {

// The media player on Qt Multimedia. Always plays through an audio output: without one the GStreamer backend
// fails every file.
class QtMediaPlayer : public MediaPlayer {
    Q_OBJECT
public:
    explicit QtMediaPlayer(QObject* parent = nullptr);
    ~QtMediaPlayer() override;

    void open(const QString& path) override;
    void play() override;
    void pause() override;
    void stop() override;
    void close() override;
    void setPosition(qint64 milliseconds) override;
    void setVolume(double volume) override;
    void setPlaybackRate(double rate) override;
    void setPlayCount(int count) override;
    QWidget* createVideoSurface(QWidget* parent) override;

    State state() const override;
    QString fileName() const override;
    qint64 position() const override;
    qint64 duration() const override;

    double volume() const;
    double playbackRate() const;
    int playCount() const;

private:
    void reportFailure(const QString& reason);

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
    QPointer<QObject> m_surface; // the surface made last
    QString m_fileName;
    // One report per opened file: the backend may signal an error and an invalid status for the same fault.
    bool m_failureReported = false;
    // Counts open and close calls, so work queued for one file is dropped once another is loaded.
    quint64 m_openCount = 0;
};

} // namespace mb
