// Playback of the voice and video messages of the current teacher or classmate record.
#include "gui/shell/MDIForm1.h"

#include "core/common/MediaPlayer.h"
#include "gui/platform/QtMediaPlayer.h"
#include "core/common/UiText.h"
#include "gui/views/ChildWindow.h"
#include "core/media/Attachments.h"
#include "gui/views/Form6.h"
#include "gui/views/RecordView.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace mb {

namespace {

QString failureText(Form6::Mode mode)
{
    return mode == Form6::Mode::Audio ? QStringLiteral("请查看音频文件是否添加或者视频格式不正确")
                                      : QStringLiteral("请查看视频文件是否添加或者视频格式不正确");
}


} // namespace

Form6* MDIForm1::playerWindow() const
{
    return m_player.data();
}

MediaPlayer& MDIForm1::mediaPlayer()
{
    // Made after the child-window area, so it is destroyed after any player window that still uses it.
    if (!m_services.player)
        m_services.player = new QtMediaPlayer(this);
    return *m_services.player;
}

Form6* MDIForm1::ensurePlayer()
{
    if (m_player)
        return m_player;
    m_player = new Form6(mediaPlayer());
    QMdiSubWindow* sub = addChild(m_player);
    // A file the player turns down after it was handed over is reported like one that is missing.
    connect(m_player, &Form6::playbackFailed, this, [this](Form6::Mode mode) {
        m_services.prompt.message(failureText(mode), ui::kTitleError, Prompt::Icon::Warning);
        if (mode == Form6::Mode::Video) {
            if (QMdiSubWindow* holder = frameOf(m_player))
                holder->hide();
        }
    });
    // Created hidden: audio never shows it.
    sub->hide();
    return m_player;
}

void MDIForm1::playMessage(bool video)
{
    RecordView* v = personView();
    if (!v)
        return;
    const MediaKind media = video ? MediaKind::Video : MediaKind::Voice;
    const auto* field = v->findChild<QLineEdit*>(attachmentDef(media).field);
    const Form6::Mode mode = video ? Form6::Mode::Video : Form6::Mode::Audio;

    Form6* player = ensurePlayer();
    QMdiSubWindow* holder = frameOf(player);
    if (video) {
        player->setWindowTitle(QStringLiteral("视频播放"));
        showChild(player);
    } else if (holder) {
        holder->hide();
    }

    // Only a bare name inside the media folder is opened: the field is typed input.
    const std::optional<QString> path =
        field ? mediaFilePath(mediaFolder(m_paths, media), field->text()) : std::nullopt;
    if (!path || !QFileInfo(*path).isFile()) {
        m_services.prompt.message(failureText(mode), ui::kTitleError, Prompt::Icon::Warning);
        if (video && holder)
            holder->hide();
        return;
    }
    player->setFileName(*path, mode);
}

void MDIForm1::mnuvidio_Click()
{
    playMessage(false);
}

void MDIForm1::mnutv_Click()
{
    playMessage(true);
}

void MDIForm1::closePlayer()
{
    if (!m_player)
        return;
    // Unloaded at once, so the playback ends with the command.
    if (QMdiSubWindow* holder = frameOf(m_player))
        delete holder;
    else
        delete m_player.data();
}

} // namespace mb
