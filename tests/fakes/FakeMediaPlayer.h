#pragma once

#include "core/common/MediaPlayer.h"

#include <QStringList>
#include <QWidget>

namespace mb {

// Plays nothing: records what it was asked, in order, and reports the state a real player would have. A file
// named in `refused` fails as soon as it is opened, as a file of an unknown format would.
class FakeMediaPlayer : public MediaPlayer {
public:
    void open(const QString& path) override
    {
        log << QStringLiteral("open ") + path;
        opened << path;
        m_fileName = path;
        setState(State::Playing);
        if (refused.contains(path)) {
            emit failed(QStringLiteral("Could not determine type of stream."));
            // As the real player, it does not stay in the playing state.
            setState(State::Stopped);
        }
    }
    void play() override
    {
        log << QStringLiteral("play");
        if (!m_fileName.isEmpty())
            setState(State::Playing);
    }
    void pause() override
    {
        log << QStringLiteral("pause");
        if (m_state == State::Playing)
            setState(State::Paused);
    }
    void stop() override
    {
        log << QStringLiteral("stop");
        setState(State::Stopped);
    }
    void close() override
    {
        log << QStringLiteral("close");
        m_fileName.clear();
        surfaces = 0;
        setState(State::Stopped);
    }
    void setPosition(qint64 milliseconds) override
    {
        log << QStringLiteral("position %1").arg(milliseconds);
        m_position = milliseconds;
        emit positionChanged(milliseconds);
    }
    void setVolume(double v) override { volume = v; }
    void setPlaybackRate(double r) override { rate = r; }
    void setPlayCount(int c) override { playCount = c; }
    QWidget* createVideoSurface(QWidget* parent) override
    {
        ++surfaces;
        return new QWidget(parent);
    }

    State state() const override { return m_state; }
    QString fileName() const override { return m_fileName; }
    qint64 position() const override { return m_position; }
    qint64 duration() const override { return m_duration; }

    // Test side: what a loaded file reports.
    void load(qint64 durationMs)
    {
        m_duration = durationMs;
        emit durationChanged(durationMs);
    }

    QStringList log;
    QStringList opened;
    QStringList refused;
    double volume = -1;
    double rate = -1;
    int playCount = -1;
    int surfaces = 0; // surfaces made since the last close

private:
    void setState(State s)
    {
        if (s == m_state)
            return;
        m_state = s;
        emit stateChanged(s);
    }

    State m_state = State::Stopped;
    QString m_fileName;
    qint64 m_position = 0;
    qint64 m_duration = 0;
};

} // namespace mb
