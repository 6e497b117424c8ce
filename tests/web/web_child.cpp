// Exports a small book made on the spot as a web site and writes, beside it, what a browser should find there:
//
//   web_child OUT_FOLDER [--password PW] [--details]
//
// The site goes to OUT_FOLDER/site, the expectations to OUT_FOLDER/expect.json; the book itself is made in
// OUT_FOLDER/book. The expected search results come from the class directory's own matching, so a browser that
// filters otherwise than the program's directory fails the check.

#include "WebBook.h"

#include "core/people/NameOrder.h"
#include "core/people/PinyinKeys.h"
#include "core/storage/BookSession.h"
#include "core/web/DefaultWebMedia.h"
#include "core/web/WebExport.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

// Returns 2 for a missing folder argument and 1 when the book cannot be opened, the export fails
// or expect.json cannot be written. On success the only line on stdout is the site path.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString password;
    bool details = false;
    QString out;
    // Any word that is not a recognised flag is taken as the output folder, so a later bare word
    // replaces an earlier one.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--password" && i + 1 < args.size())
            password = args[++i];
        else if (args[i] == u"--details")
            details = true;
        else
            out = args[i];
    }
    if (out.isEmpty()) {
        std::fprintf(stderr, "usage: web_child OUT_FOLDER [--password PW] [--details]\n");
        return 2;
    }
    // Made absolute so that the site path written into expect.json and printed at the end does not
    // depend on the reader's working directory.
    out = QDir(out).absolutePath();
    const QString bookFolder = out + QStringLiteral("/book");
    const QString site = out + QStringLiteral("/site");
    // A run again makes the book afresh rather than adding the people twice.
    QDir(bookFolder).removeRecursively();
    const webbook::Made made = webbook::makeWebBook(bookFolder);

    // The book is opened with the default database password, which is separate from the site
    // password given on the command line.
    mb::BookSession session(mb::AppPaths(bookFolder), mb::defaultDatabasePassword());
    if (const mb::Status s = session.open(); !s) {
        std::fprintf(stderr, "book: %s\n", qPrintable(s.toString()));
        return 1;
    }
    mb::web::WebOptions options;
    options.title = QStringLiteral("阳光中学2024届毕业纪念册");
    options.school = QStringLiteral("阳光中学");
    options.className = QStringLiteral("三年二班");
    options.password = password;
    if (details)
        options.details = {true, true, true, true, true, true};
    const std::unique_ptr<mb::web::WebMediaConverter> converter = mb::web::makeDefaultWebMediaConverter();
    const mb::Result<mb::web::WebExportDone> done =
        mb::web::exportWebBook(session, session.paths(), options, site, *converter);
    if (!done) {
        std::fprintf(stderr, "export: %s\n", qPrintable(done.toString()));
        return 1;
    }
    for (const mb::web::WebSkipped& s : done->skipped)
        std::fprintf(stderr, "skipped %s: %s\n", qPrintable(s.owner), qPrintable(s.reason.toString()));

    // A site counts as sealed exactly when a password was given. For example, route "p/7" becomes
    // "index.html#p/7" when sealed and "p/7.html" when not.
    const bool sealed = !password.isEmpty();
    const auto page = [&](const QString& route) {
        return sealed ? QStringLiteral("index.html#") + route : route + QStringLiteral(".html");
    };

    // Every page: the routes of the static files the export wrote (a protected site has them as sealed scripts).
    QStringList routes;
    const QString routeRoot = sealed ? site + QStringLiteral("/data") : site;
    const QString suffix = sealed ? QStringLiteral(".js") : QStringLiteral(".html");
    for (QDirIterator it(routeRoot, {QStringLiteral("*") + suffix}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        // Strips the root and the suffix, so ROOT/p/7.html gives "p/7". Files under img/ and
        // media/ are assets, not pages, and are left out.
        const QString relative = it.next().mid(routeRoot.size() + 1).chopped(suffix.size());
        if (!relative.startsWith(u"img/") && !relative.startsWith(u"media/"))
            routes << relative;
    }
    // Sorted so that both the pages list and the voice-page scan below follow a fixed order,
    // whatever order the directory walk returns.
    routes.sort();
    QJsonArray pages;
    for (const QString& r : std::as_const(routes))
        pages << page(r);

    const mb::NameOrder order;
    QJsonArray people;
    // sorted() gives indices into classmates, so people lists the names in the program's own name
    // order.
    for (int i : order.sorted(made.classmates))
        people << made.classmates[i];

    // The person page with the voice message: the one whose page holds the voice's file or sealed blob.
    QString voicePage;
    // Only person routes ("p/ID") are checked. If several pages have a voice, the last in sorted
    // order wins. If none has one, voice_page stays an empty string.
    for (const QString& r : std::as_const(routes)) {
        if (!r.startsWith(u"p/"))
            continue;
        const QString id = r.mid(2);
        const bool hasVoice = sealed ? QFileInfo::exists(site + QStringLiteral("/data/media/%1-voice.js").arg(id))
                                     : QFileInfo::exists(site + QStringLiteral("/media/%1-voice.wav").arg(id));
        if (hasVoice)
            voicePage = page(r);
    }

    QJsonArray searches;
    for (const QString& query : {QStringLiteral("zs"), QStringLiteral("zhang"), QStringLiteral("三"),
                                 QStringLiteral("xyz"), QStringLiteral("ls"), QStringLiteral("si"),
                                 QStringLiteral("ouyx"), QStringLiteral("yangxiu"), QStringLiteral("Zhang San"),
                                 QStringLiteral("阳修"), QString()}) {
        // Each query is matched against the pinyin keys of every listed name, the same way the
        // directory matches. Names keep their sorted order in each result.
        const mb::PersonQuery q(query);
        QJsonArray names;
        for (const QJsonValue& name : std::as_const(people)) {
            if (q.matches(mb::PinyinKeyMaker::shared().keys(name.toString())))
                names << name;
        }
        // The empty query still runs through the matcher but is not written as a search.
        if (!query.isEmpty())
            searches << QJsonObject{{QStringLiteral("query"), query}, {QStringLiteral("names"), names}};
    }

    QJsonArray absent;
    QJsonArray protectedAbsent;
    // absent holds the detail values only when details were not exported, while protectedAbsent
    // always holds them. protectedAbsent also gains the teacher and classmate names, the school,
    // the class and one more phrase.
    for (const webbook::Detail& d : webbook::kDetails) {
        if (!details)
            absent << QString::fromUtf8(d.value);
        protectedAbsent << QString::fromUtf8(d.value);
    }
    if (!details)
        absent << webbook::kShownBirthday;
    for (const QString& name : made.teachers + made.classmates)
        protectedAbsent << name;
    protectedAbsent << options.school << options.className << QStringLiteral("紫藤长廊");

    // password is null for an open site. protected_absent is an empty array unless the site is
    // sealed.
    QJsonObject expect{{QStringLiteral("site"), site},
                       {QStringLiteral("password"), sealed ? QJsonValue(password) : QJsonValue()},
                       {QStringLiteral("pages"), pages},
                       {QStringLiteral("grid"), page(QStringLiteral("classmates"))},
                       {QStringLiteral("people"), people},
                       {QStringLiteral("searches"), searches},
                       {QStringLiteral("voice_page"), voicePage},
                       {QStringLiteral("absent"), absent},
                       {QStringLiteral("protected_absent"), sealed ? protectedAbsent : QJsonArray()}};
    QFile file(out + QStringLiteral("/expect.json"));
    // Treats a file that cannot be opened and a failed write the same way.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(expect).toJson()) < 0) {
        std::fprintf(stderr, "expect.json not written\n");
        return 1;
    }
    std::printf("%s\n", qPrintable(site));
    return 0;
}
