#pragma once

#include "core/shell/Reveal.h"

#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QTimer;

namespace mb {

// The about window: a borderless child window that, one second after it is shown, paints its picture with rays
// from a focal point below and to the right of it, and closes itself as soon as the picture is complete.
// Standalone it closes itself; inside a QMdiSubWindow it closes that sub-window.
class frmIntro : public QWidget {
    Q_OBJECT
public:
    explicit frmIntro(QWidget* parent = nullptr);
    ~frmIntro() override;

    // Hidden: only the source of the pixels. Holds the about picture on the desktop colour.
    QLabel* Picture1 = nullptr;
    // Starts when the window is shown; its first tick runs the effect.
    QTimer* Timer1 = nullptr;

    static constexpr int kWidthTwips = 6015;
    static constexpr int kHeightTwips = 4305;
    static constexpr int kPictureWidthTwips = 6015;
    static constexpr int kPictureHeightTwips = 4575;
    static constexpr int kTimer1Interval = 1000; // ms
    static constexpr QPoint kFocalPoint{565, 301};
    static constexpr std::chrono::milliseconds kRevealDuration{2000};

    // The colour the picture is painted on: a fixed steel blue, as Qt does not expose the desktop's own colour.
    static QColor desktopColour();

    // Tests shorten the wait before the effect and the effect itself.
    void setPacing(std::chrono::milliseconds startDelay, std::chrono::milliseconds duration);

    // The pixels of Picture1: the about picture at its top-left corner on the picture box's background.
    QImage sourcePicture() const;
    // What the window shows: the off-screen image the effect draws on.
    const QImage& surface() const { return m_surface; }
    bool isRevealing() const { return m_reveal.has_value(); }
    // Columns drawn so far by the running effect.
    int revealedColumns() const { return m_nextColumn; }

signals:
    void revealStarted();
    // The picture is complete; the window closes right after.
    void revealFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Timer1_Timer();
    // Starts the effect: source drawn by rays from (focalX, focalY), every end point moved by the offsets, the
    // sweep tidied up in the erase colour. It runs column by column from the event loop.
    void RevealPicture(const QImage& source, int focalX, int focalY, int offsetX, int offsetY, QColor erase);
    // Draws the next column when it is due, then waits for the one after; ends the effect after the last one.
    void revealStep();
    void stopReveal();
    void closeWindow();

    QImage m_surface;
    std::optional<Reveal> m_reveal;
    int m_nextColumn = 0;
    QElapsedTimer m_clock;
    QTimer* m_stepTimer = nullptr;
    std::chrono::milliseconds m_duration = kRevealDuration;
};

} // namespace mb
