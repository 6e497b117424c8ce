#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QSlider;
class QToolButton;

namespace mb {

class MediaPlayer;

// The player window: one media player control covering the window, with the video on top, then the position
// slider and the transport buttons. Audio plays with the window hidden, video in the shown window. Closing the
// window unloads the player.
class Form6 : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Audio, Video };

    explicit Form6(MediaPlayer& player, QWidget* parent = nullptr);
    ~Form6() override;

    // Gives the player a file: it is opened and starts playing at once. The mode names the message a failure
    // reports and whether the window should show.
    void setFileName(const QString& path, Mode mode);
    Mode mode() const { return m_mode; }

    // Settings in force whenever the window is created.
    static constexpr int kVolumeHundredthsOfDecibel = -600;
    static constexpr double kRate = 1.0;
    static constexpr int kPlayCount = 1;
    // Client area and the player control's place, in twips.
    static constexpr int kClientWidth = 5160;
    static constexpr int kClientHeight = 3540;

    // The media player control and its parts.
    QWidget* MediaPlayer1 = nullptr;
    QWidget* videoSurface = nullptr;
    QSlider* positionSlider = nullptr;
    QLabel* timeLabel = nullptr;
    QToolButton* playButton = nullptr;
    QToolButton* pauseButton = nullptr;
    QToolButton* stopButton = nullptr;

signals:
    // The file handed over last cannot be played.
    void playbackFailed(mb::Form6::Mode mode, const QString& reason);

private:
    void showState();
    void showPosition(qint64 milliseconds);
    void showDuration(qint64 milliseconds);

    MediaPlayer& m_player;
    Mode m_mode = Mode::Audio;
    QAction* m_playAction = nullptr;
    QAction* m_pauseAction = nullptr;
    QAction* m_stopAction = nullptr;
};

} // namespace mb
