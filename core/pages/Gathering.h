#pragma once

#include "core/pages/PageFile.h"
#include "core/storage/Status.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace mb {

class BookSession;

namespace pages {

enum class PageState {
    New,       // a blank page never gathered: becomes a new classmate
    Changed,   // the page changes fields the book left as they were
    Unchanged, // nothing to take
    Conflict,  // some field changed in the book and in the page since the invitation, to different values
    Refused,   // see PlannedPage::refusal
};

// One field the page changed since the invitation (or its last gathering). The photo is the field "照片", its values
// the photos' SHA-256 in hex (empty: none); a voice or video carried in the page shows its file's name.
struct FieldChange {
    QString column;
    QString invited; // as the page and the book last agreed
    QString book;    // the book's value now
    QString page;    // the page's value
    bool conflict = false;
};

struct PlannedPage {
    QString file;
    PageState state = PageState::Refused;
    Status refusal; // why it is refused: not a page, another book, not issued, wrong code, damaged, too large, ...
    QByteArray invitationId;
    QString name;
    qint64 rowId = 0; // the classmate; 0 for a new one
    QByteArray pageHash;
    QList<FieldChange> changes;
    QString photoFile; // the page's photo in the scratch folder; empty when it has none
    std::optional<PageMedia> voice;
    std::optional<PageMedia> video;

    // The invitation as read: applying refuses a page whose invitation was gathered since.
    QString invitationGathered;
    // Per field: the page's value as compared (a carried message with its hash) and the book's value now.
    QHash<QString, QString> pageKeys;
    QHash<QString, QString> pageValues;
    QHash<QString, QString> bookNow;
    const FieldChange* change(const QString& column) const;
};

struct GatheringPlan {
    QString folder;
    QList<PlannedPage> pages;
};

// Reads every page file (*.mbpage) directly in `folder`, in name order, into `scratch` (media and photos as files),
// and tells for each what gathering it would do. Writes nothing to the book.
Result<GatheringPlan> planGathering(BookSession& session, const QString& folder, const QString& scratch);

// Page files' SHA-256 by path, kept while a file's size and modification time stay the same, so that a folder
// looked at again is not read again.
class PageHashes {
public:
    Result<QByteArray> of(const QString& path);

private:
    struct Known {
        qint64 size = -1;
        qint64 modifiedMs = 0;
        QByteArray hash;
    };
    QHash<QString, Known> m_known;
};

// The pages among `paths` that gathering has something to show for: the header names this book and an invitation
// it issued, and the file is neither the page as the book wrote it nor the one it last gathered. Files that are not
// pages and pages of other books do not wait. Reads headers, and each file's bytes once per version.
Result<QStringList> waitingPages(BookSession& session, const QStringList& paths, PageHashes& hashes);

enum class Side { Book, Page };

// What to take of one page: all its changes, or the fields named; a conflicting field goes to the side named for it,
// the book's by default. A page without a choice is left for later.
struct PageChoice {
    bool wholePage = false;
    QSet<QString> fields;
    QHash<QString, Side> conflicts;

    bool takes(const FieldChange& change) const;
};

struct GatheringDone {
    int pages = 0;  // pages gathered
    int fields = 0; // fields written
    QList<qint64> added; // rows of new classmates
    QString backup;      // the backup made first
};

// Makes a backup beside the book, copies the taken voice and video messages into the media folders under names it
// makes, then writes every taken page in one transaction: values, photos, search keys, previews, where each change
// came from, and the invitations' new agreed state. A failure anywhere leaves the book and the media folders as they
// were. `choices` by page file (PlannedPage::file).
Result<GatheringDone> applyGathering(BookSession& session, const GatheringPlan& plan,
                                     const QHash<QString, PageChoice>& choices);

} // namespace pages
} // namespace mb
