#pragma once

#include "gui/commands/CommandContext.h"

#include <QObject>
#include <QPointer>

namespace mb {

class Form6;
class MediaPlayer;
class ViewsController;

// Playback of the voice and video messages of the current teacher or classmate record, in the player window.
class MediaController : public QObject {
    Q_OBJECT
public:
    // Without a player the controller makes a Qt Multimedia player of its own.
    MediaController(const CommandContext& context, ViewsController& views, MediaPlayer* player, QObject* parent);

    QAction* mnuvidio = nullptr; // 音频播放
    QAction* mnutv = nullptr;    // 视频播放
    QAction* stop = nullptr;     // the toolbar's 停止播放

    void playVoice() { playMessage(false); }
    void playVideo() { playMessage(true); }
    // Unloads the player window at once, which ends the playback.
    void closePlayer();
    // The player window, or null when there is none.
    Form6* playerWindow() const;

private:
    void playMessage(bool video);
    Form6* ensurePlayer();
    MediaPlayer& mediaPlayer();

    CommandContext m_context;
    ViewsController& m_views;
    MediaPlayer* m_mediaPlayer;
    QPointer<Form6> m_player;
};

} // namespace mb
