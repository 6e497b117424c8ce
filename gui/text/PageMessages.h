#pragma once

#include "core/pages/Gathering.h"
#include "core/pages/PageBook.h"

#include <QList>
#include <QString>

// What the windows of the classmates' pages say: inviting, filling in and gathering.
namespace mb::text {

QString inviteTitle();
QString fillTitle();
QString gatherTitle();

// The state a page is listed with.
QString pageState(pages::PageState state);
// Why a page cannot be taken, or what taking it would do.
QString pageNote(const pages::PlannedPage& page);

QString noOneInvited();
QString noInviteFolder();
QString invitationsWritten(int count, const QString& folder);
QString invitationsNotWritten(const Status& why);
// The invitation list as an HTML page a browser prints: the book's title line, then name, code and file.
QString invitationListHtml(const QList<pages::Invitation>& invitations);
QString invitationListSaved(const QString& path);
QString invitationListNotKept();
QString invitationListNotSaved(const QString& path, const QString& why);

QString codeQuestion(const QString& file);
QString codeRefused(const Status& why);
QString pageNotOpened(const Status& why);
QString pageSaved(const QString& file);
QString pageNotSaved(const Status& why);
QString mediaNotTaken(const QString& name);
QString photoNotShown(const QString& file);

QString noPagesInFolder(const QString& folder);
// The notice of pages waiting in the watched folder, and its tip.
QString pagesWaiting(int count);
QString pagesWaitingIn(const QString& folder);
QString gatheringNotPlanned(const Status& why);
QString nothingChosen();
QString gatheringDone(const pages::GatheringDone& done);
QString gatheringFailed(const Status& why);

} // namespace mb::text
