#pragma once

#include "core/photo/PhotoPreview.h"
#include "core/storage/AppPaths.h"
#include "core/storage/Status.h"
#include "core/web/WebMedia.h"

#include <QList>
#include <QString>

#include <functional>

namespace mb {
class BookSession;
}

namespace mb::web {

// The personal details a page may show; each is left out unless chosen. Motto, message, subject and the like are
// always shown.
struct WebDetails {
    bool phone = false;
    bool mobile = false;
    bool qq = false;
    bool email = false;
    bool address = false;
    bool birthday = false;
};

// What goes into the web book. The title is shared with the printed book (empty: the same default title).
struct WebOptions {
    QString title;
    QString school;
    QString className;
    int year = 0; // 0: the year the title names, else the current year
    bool includeIntroduction = true;
    bool includeTeachers = true;
    bool includeClassmates = true;
    bool includeCampus = true;
    bool includeVoice = true;
    bool includeVideo = true;
    WebDetails details;
    // Non-empty: everything of the class in the folder is sealed with a key derived from it.
    QString password;
    // PBKDF2-SHA256 rounds for the key; the browser derives it again on every unlock.
    int keyIterations = 310'000;
    // Widths the photos are written at, small (portraits in a grid) and large (a person's own page): the large one
    // is that of the copies the book keeps beside large photos, which the export then decodes instead.
    int smallWidth = 400;
    int largeWidth = kScreenCopyBound.width();
    int jpegQuality = kScreenCopyQuality;
};

// One item left out of the site, with the reason.
struct WebSkipped {
    enum class Kind { Photo, Voice, Video };
    Kind kind = Kind::Photo;
    QString owner; // whose: a person's name, or the campus corner's text
    Status reason;
};

struct WebExportDone {
    QString folder;          // the site's folder
    int pages = 0;           // pages written (for a protected site: sealed fragments)
    int people = 0;          // teachers and classmates
    int photos = 0;          // photos written (each at both widths)
    int media = 0;           // voice and video messages written
    qint64 bytes = 0;        // the site's size on disk
    QList<WebSkipped> skipped;
};

// Told how far the work has come (steps of `total`); returning false cancels the export.
using WebProgress = std::function<bool(int done, int total)>;

// Writes the book as a self-contained web site into `targetFolder`: static pages that open from a folder in any
// browser, or with a password, one page that decrypts the rest in the browser. The site is made in a hidden folder
// beside the target and moved into place only when complete; an existing target is replaced then, and kept when
// anything fails. A cancelled or failed export leaves nothing behind. Reads the book through connections of its own.
Result<WebExportDone> exportWebBook(BookSession& session, const AppPaths& paths, const WebOptions& options,
                                    const QString& targetFolder, WebMediaConverter& converter,
                                    const WebProgress& progress = {});

} // namespace mb::web
