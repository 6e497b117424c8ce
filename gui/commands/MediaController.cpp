#include "gui/commands/MediaController.h"

#include "core/common/MediaPlayer.h"
#include "core/common/UiText.h"
#include "core/media/Attachments.h"
#include "gui/commands/ViewsController.h"
#include "gui/platform/QtMediaPlayer.h"
#include "gui/views/ChildWindow.h"
#include "gui/views/Form6.h"
#include "gui/views/RecordView.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QMdiSubWindow>

namespace mb {

namespace {

QString failureText(Form6::Mode mode)
{
    return mode == Form6::Mode::Audio ? QStringLiteral("请查看音频文件是否添加或者视频格式不正确")
                                      : QStringLiteral("请查看视频文件是否添加或者视频格式不正确");
}

} // namespace

MediaController::MediaController(const CommandContext& context, ViewsController& views, MediaPlayer* player,
                                 QObject* parent)
    : QObject(parent), m_context(context), m_views(views), m_mediaPlayer(player)
{
    mnuvidio = makeCommand(this, "mnuvidio", QStringLiteral("音频播放"), &MediaController::playVoice);
    mnutv = makeCommand(this, "mnutv", QStringLiteral("视频播放"), &MediaController::playVideo);
    stop = makeCommand(this, "stop", QStringLiteral("停止播放"), &MediaController::closePlayer);
}

MediaPlayer& MediaController::mediaPlayer()
{
    // A child of the main window, made after its child-window area: destroyed after any player window that still
    // uses it.
    if (!m_mediaPlayer)
        m_mediaPlayer = new QtMediaPlayer(m_context.window);
    return *m_mediaPlayer;
}

Form6* MediaController::ensurePlayer()
{
    if (m_player)
        return m_player;
    m_player = new Form6(mediaPlayer());
    QMdiSubWindow* sub = m_views.addChild(m_player);
    // A file the player turns down after it was handed over is reported like one that is missing.
    connect(m_player, &Form6::playbackFailed, this, [this](Form6::Mode mode) {
        m_context.prompt.message(failureText(mode), ui::kTitleError, Prompt::Icon::Warning);
        if (mode == Form6::Mode::Video) {
            if (QMdiSubWindow* holder = frameOf(m_player))
                holder->hide();
        }
    });
    // Created hidden: audio never shows it.
    sub->hide();
    return m_player;
}

void MediaController::playMessage(bool video)
{
    RecordView* v = m_views.personView();
    if (!v)
        return;
    const MediaKind media = video ? MediaKind::Video : MediaKind::Voice;
    const auto* field = v->findChild<QLineEdit*>(attachmentDef(media).field);
    const Form6::Mode mode = video ? Form6::Mode::Video : Form6::Mode::Audio;

    Form6* player = ensurePlayer();
    QMdiSubWindow* holder = frameOf(player);
    if (video) {
        player->setWindowTitle(QStringLiteral("视频播放"));
        m_views.showChild(player);
    } else if (holder) {
        holder->hide();
    }

    // Only a bare name inside the media folder is opened: the field is typed input.
    const std::optional<QString> path =
        field ? mediaFilePath(mediaFolder(m_context.paths, media), field->text()) : std::nullopt;
    if (!path || !QFileInfo(*path).isFile()) {
        m_context.prompt.message(failureText(mode), ui::kTitleError, Prompt::Icon::Warning);
        if (video && holder)
            holder->hide();
        return;
    }
    player->setFileName(*path, mode);
}

Form6* MediaController::playerWindow() const
{
    return m_player.data();
}

void MediaController::closePlayer()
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
