// The book exported as a web site, from a real encrypted book: the pages and their links, the details chosen, the
// escaping of what records hold, the photos, what was left out, the sealed site opened with the password, and the
// folder: replaced only by a complete site, nothing left by a cancel.

#include "TestPhotos.h"
#include "WebBook.h"

#include "core/people/PinyinKeys.h"
#include "core/storage/BookSession.h"
#include "core/web/WebExport.h"
#include "core/storage/PreviewStore.h"
#include "core/web/WebSeal.h"

#include <QDirIterator>
#include <QImage>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <openssl/evp.h>

using mb::Status;
using mb::web::WebExportDone;
using mb::web::WebOptions;
using mb::web::WebSkipped;
using mb::web::bytesOfSealedText;
using mb::web::sealedText;
using mb::web::sealRandomBytes;
using Code = Status::Code;

namespace {

// Copies what browsers play and refuses the rest with a reason of its own; records what it was asked.
class FakeConverter final : public mb::web::WebMediaConverter {
public:
    // Called once for each media file the exporter hands over. The file name is recorded before
    // anything is decided, so a refused file still shows up in asked.
    mb::Result<mb::web::WebMediaFile> convert(mb::web::WebMediaKind, const QString& source,
                                              const QString& targetStem) override
    {
        asked << QFileInfo(source).fileName();
        // Only .wav sources pass. Every other file is refused with CannotImport, and that code is
        // what whatCannotBeExportedIsReported expects to see as the reason for the skip.
        if (!source.endsWith(QLatin1String(".wav")))
            return Status::error(Code::CannotImport, {.path = source});
        // The stem carries no extension. The copy gets .wav and is declared as audio/wav, so the
        // site holds the source bytes unchanged, which everyPageIsWrittenAndLinked compares.
        const QString target = targetStem + QStringLiteral(".wav");
        if (!QFile::copy(source, target))
            return Status::error(Code::CannotCopy, {.path = source});
        return mb::web::WebMediaFile{target, QStringLiteral("audio/wav")};
    }
    // Holds bare file names without folders, in the order they were asked. Tests compare the whole
    // list, so one extra or one missing call fails them.
    QStringList asked;
};

// A file that cannot be opened reads as an empty array instead of failing. A missing page then
// shows up as a failed contains or compare in the caller.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList filesUnder(const QString& folder)
{
    QStringList files;
    // Hidden files are included so that leftover dot-files are counted too. mid strips the folder
    // and its slash, so a path such as site/p/3.html becomes p/3.html.
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        files << it.next().mid(folder.size() + 1);
    // Sorted, so that listings compare equal whatever order the file system returns them in.
    files.sort();
    return files;
}

// The files of the site whose bytes hold `text` (as UTF-8).
QStringList filesHolding(const QString& folder, const QByteArray& text)
{
    QStringList found;
    for (const QString& f : filesUnder(folder)) {
        // A raw byte search over each whole file, with no decoding. Text inside scripts, styles
        // and images counts as well as text in pages.
        if (readAll(folder + QLatin1Char('/') + f).contains(text))
            found << f;
    }
    return found;
}

// A book made on the spot with its session open.
class Book {
public:
    // The temporary folder is declared before made and session, and members are built in
    // declaration order. So the folder already exists when makeWebBook fills it and when the
    // session opens it. A failed open ends the whole run through qFatal.
    Book() : made(webbook::makeWebBook(m_dir.filePath(QStringLiteral("book")))),
             session(mb::AppPaths(m_dir.filePath(QStringLiteral("book"))), mb::defaultDatabasePassword())
    {
        if (const Status s = session.open(); !s)
            qFatal("session: %s", qPrintable(s.toString()));
    }

    QString folder() const { return m_dir.filePath(QStringLiteral("book")); }
    // Every output goes under out/ in the same temporary folder as the book, so it disappears
    // along with the book.
    QString out(const QString& name = QStringLiteral("site")) const { return m_dir.filePath(QStringLiteral("out/") + name); }

    mb::Result<WebExportDone> exportTo(const QString& target, const WebOptions& options = {},
                                       const mb::web::WebProgress& progress = {})
    {
        // Every export of one Book uses the same FakeConverter, so its asked list adds up across
        // those exports.
        return mb::web::exportWebBook(session, session.paths(), options, target, converter, progress);
    }

    // Adds a classmate straight into the book.
    void add(const webbook::Values& values)
    {
        // Opens a second connection on the session's database file, with the same default
        // password. The row is inserted into the class table, so the next export sees the added
        // person.
        mb::Result<mb::Database> db = mb::Database::open(session.paths().database(), mb::defaultDatabasePassword());
        QVERIFY(db);
        QVERIFY(webbook::insert(*db, QStringLiteral("class"), values));
    }

private:
    QTemporaryDir m_dir;

public:
    webbook::Made made;
    mb::BookSession session;
    FakeConverter converter;
};

// The relative addresses a page refers to: href, src and each srcset entry.
QStringList referencesOf(const QString& html)
{
    // Only attributes written with double quotes are found. Capture 2 is the raw attribute value,
    // taken as written and not decoded from entities.
    static const QRegularExpression attribute(QStringLiteral("\\b(href|src|srcset)=\"([^\"]*)\""));
    QStringList refs;
    for (auto it = attribute.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1) == u"srcset") {
            // A srcset such as "img/a-small.jpg 400w, img/a-large.jpg 1200w" yields
            // img/a-small.jpg and img/a-large.jpg. Each comma part is trimmed and cut at its first
            // space, which drops the width.
            for (const QString& part : m.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts))
                refs << part.trimmed().section(QLatin1Char(' '), 0, 0);
        } else {
            refs << m.captured(2);
        }
    }
    return refs;
}

// Opens a sealed item as a browser does: PBKDF2-SHA256 key, AES-256-GCM with the label as additional data. Written
// here on libcrypto, apart from the exporter's code.
std::optional<QByteArray> openSealed(const QByteArray& key, const QByteArray& label, const QByteArray& sealed)
{
    // The item is read as a 12-byte nonce, then the ciphertext, then a 16-byte tag. So 28 bytes is
    // the shortest item, one that seals empty text, and anything shorter is refused outright.
    if (sealed.size() < 28)
        return std::nullopt;
    // n is the ciphertext length: 1028 sealed bytes give 1000 plain bytes.
    const qsizetype n = sealed.size() - 28;
    QByteArray plain(n, '\0');
    QByteArray tag = sealed.right(16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    // The && chain stops at the first step that fails. The label goes in as additional data
    // through an update with no output buffer, before any ciphertext. The tag must be set before
    // the final call, and that final call is where a wrong key, a wrong label or any changed byte
    // fails.
    const bool ok =
        EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()), in) == 1 &&
        EVP_DecryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(label.constData()), int(label.size())) == 1 &&
        (n == 0 || EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &len, in + 12, int(n)) == 1) &&
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + n, &len) == 1;
    // Freed whether the chain succeeded or not.
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return std::nullopt;
    return plain;
}

QByteArray pbkdf2(const QString& password, const QByteArray& salt, int rounds)
{
    // Taken as UTF-8, so the Chinese characters in the test password enter the derivation as their
    // UTF-8 bytes.
    const QByteArray secret = password.toUtf8();
    // 32 bytes, the AES-256 key length that openSealed hands to the cipher.
    QByteArray key(32, '\0');
    PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                      int(salt.size()), rounds, EVP_sha256(), 32, reinterpret_cast<unsigned char*>(key.data()));
    return key;
}

// The page (route) of the person named, found through the grid's link to it.
QString routeOf(const QString& gridHtml, const QString& name)
{
    // The link and the name span must sit on one line, because [^\n]* cannot cross a line break.
    // The name is escaped, so characters such as < or * in a name match literally. When nothing
    // matches, the result is an empty string.
    const QRegularExpression link(QStringLiteral("<a href=\"([^\"]+)\">[^\\n]*<span class=\"name\">%1</span>")
                                      .arg(QRegularExpression::escape(name)));
    // On an open site the result is a relative path like p/<id>.html. On a sealed page it is a
    // hash address starting with #p/.
    return link.match(gridHtml).captured(1);
}

} // namespace

// QtTest runs each private slot as one test, and each _data slot feeds rows to the slot of the
// same name. Every test builds its own Book, so tests share no book, session or output folder.
class TestWebExport : public QObject {
    Q_OBJECT
private slots:
    void everyPageIsWrittenAndLinked();
    void thePortraitGridCarriesTheDirectoryKeys();
    void detailsAppearOnlyWhenChosen_data();
    void detailsAppearOnlyWhenChosen();
    void hostileTextIsEscaped();
    void photosComeAtTwoWidthsTurnedUpright();
    void largePhotosComeFromTheirScreenCopies_data();
    void largePhotosComeFromTheirScreenCopies();
    void whatCannotBeExportedIsReported();
    void aProtectedSiteHoldsNothingReadable();
    void aProtectedSiteOpensWithItsPassword();
    void sealedTextComesBackWhole();
    void anExistingFolderIsReplacedOnlyBySuccess_data();
    void anExistingFolderIsReplacedOnlyBySuccess();
    void aFileInTheWayIsRefused();
    void everyPagePassesTidy();
};

void TestWebExport::everyPageIsWrittenAndLinked()
{
    Book book;
    // A plain export with default options: no password and no details chosen.
    const mb::Result<WebExportDone> done = book.exportTo(book.out());
    QVERIFY2(done, qPrintable(done.toString()));
    const QString site = book.out();
    QCOMPARE(done->folder, site);
    // These counts come from the fixture book: eight people, eight photos and one media file.
    QCOMPARE(done->people, 8);
    QCOMPARE(done->photos, 8);
    QCOMPARE(done->media, 1);
    QVERIFY(done->skipped.isEmpty());
    QVERIFY(done->bytes > 0);

    for (const char* page : {"index.html", "intro.html", "teachers.html", "classmates.html", "campus.html",
                             "names.html", "style.css", "site.js"})
        QVERIFY2(QFileInfo::exists(site + QLatin1Char('/') + QLatin1String(page)), page);

    // Every reference resolves to a file inside the site; every page is reached from the cover.
    QSet<QString> reached{QStringLiteral("index.html")};
    // A breadth-first walk from index.html. reached holds every page already queued, so no page is
    // read twice even when many pages link to it.
    QStringList queue{QStringLiteral("index.html")};
    while (!queue.isEmpty()) {
        const QString page = queue.takeFirst();
        const QString html = QString::fromUtf8(readAll(site + QLatin1Char('/') + page));
        // No page may refer to anything on the network, plain or secured.
        QVERIFY2(!html.contains(QLatin1String("http:")) && !html.contains(QLatin1String("https:")), qPrintable(page));
        for (QString ref : referencesOf(html)) {
            // A reference that is only a fragment points inside the same page and names no file.
            if (ref.startsWith(QLatin1Char('#')))
                continue;
            ref = ref.section(QLatin1Char('#'), 0, 0);
            // A reference resolves against the folder of the page that holds it. On p/3.html,
            // ../img/3-large.jpg becomes img/3-large.jpg. On index.html the folder is ".", so
            // references stay as written.
            const QString resolved = QDir::cleanPath(QFileInfo(page).path() + QLatin1Char('/') + ref);
            // A path that still starts with .. after cleaning would lie outside the site folder.
            QVERIFY2(!resolved.startsWith(QLatin1String("..")), qPrintable(page + QStringLiteral(" → ") + ref));
            QVERIFY2(QFileInfo(site + QLatin1Char('/') + resolved).isFile(), qPrintable(page + QStringLiteral(" → ") + ref));
            // Only pages are followed further. Images, media, styles and scripts are checked to
            // exist but are not read.
            if (resolved.endsWith(QLatin1String(".html")) && !reached.contains(resolved)) {
                reached.insert(resolved);
                queue << resolved;
            }
        }
    }
    QStringList pages;
    for (const QString& f : filesUnder(site)) {
        if (f.endsWith(QLatin1String(".html")))
            pages << f;
    }
    // Six fixed pages plus eight person pages, and each of them must have been reached from the
    // cover, so no page is left without a link.
    QCOMPARE(pages.size(), 6 + 8);
    for (const QString& page : std::as_const(pages))
        QVERIFY2(reached.contains(page), qPrintable(page));

    // The person's page: the name, the motto, the message and the voice message playable from the site.
    const QString grid = QString::fromUtf8(readAll(site + QStringLiteral("/classmates.html")));
    // The person's page is found through the grid, so the test depends neither on how pages are
    // numbered nor on how they are named.
    const QString route = routeOf(grid, QStringLiteral("张三"));
    QVERIFY2(route.startsWith(QLatin1String("p/")), qPrintable(route));
    const QString person = QString::fromUtf8(readAll(site + QLatin1Char('/') + route));
    QVERIFY(person.contains(QStringLiteral("<h1>张三</h1>")));
    QVERIFY(person.contains(QStringLiteral("天行健君子以自强不息")));
    QVERIFY(person.contains(QStringLiteral("三年同窗情谊长存")));
    // Person pages sit under p/, so the audio source climbs one folder to reach media/.
    static const QRegularExpression audio(QStringLiteral("<audio controls[^>]*><source src=\"\\.\\./(media/[^\"]+)\""));
    const QString voice = audio.match(person).captured(1);
    QVERIFY2(!voice.isEmpty(), qPrintable(person));
    // The fake converter copies the file, so the site must hold the exact WAV bytes of the
    // fixture.
    QCOMPARE(readAll(site + QLatin1Char('/') + voice), webbook::wav());
    // Only the fixture's one voice message reached the converter.
    QCOMPARE(book.converter.asked, QStringList{QStringLiteral("zhangsan.wav")});

    // The introduction keeps its bold title, centred; the cover carries the title from the introduction's first line.
    const QString intro = QString::fromUtf8(readAll(site + QStringLiteral("/intro.html")));
    QVERIFY2(intro.contains(QStringLiteral("<p class=\"centred\"><strong>阳光中学</strong></p>")), qPrintable(intro));
    QVERIFY(intro.contains(QStringLiteral("欢迎来到本校")));
    QVERIFY(QString::fromUtf8(readAll(site + QStringLiteral("/index.html"))).contains(QStringLiteral("<h1>阳光中学</h1>")));

    // The index lists everyone under the first letter of the pinyin.
    const QString names = QString::fromUtf8(readAll(site + QStringLiteral("/names.html")));
    // The anchors of the letter sections. O must appear after the start of the file and before Z.
    const qsizetype z = names.indexOf(QLatin1String("id=\"letter-Z\""));
    const qsizetype o = names.indexOf(QLatin1String("id=\"letter-O\""));
    QVERIFY(o > 0 && z > o);
    // 张三 (zhang) must come after the Z anchor, and 欧阳修 (ou yang) between the O and Z anchors.
    QVERIFY(names.indexOf(QStringLiteral(">张三<")) > z);
    QVERIFY(names.indexOf(QStringLiteral(">欧阳修<")) > o && names.indexOf(QStringLiteral(">欧阳修<")) < z);
}

void TestWebExport::thePortraitGridCarriesTheDirectoryKeys()
{
    Book book;
    QVERIFY(book.exportTo(book.out()));
    const QString grid = QString::fromUtf8(readAll(book.out() + QStringLiteral("/classmates.html")));
    // The grid carries a search box, and the keys it searches come from the data attributes
    // checked below.
    QVERIFY(grid.contains(QLatin1String("<input id=\"search\" type=\"search\"")));
    // The lazy .*? ties each li to the first name span after it. Since . does not match a line
    // break here, each li and its name must share one line.
    static const QRegularExpression person(
        QStringLiteral("<li class=\"person\" data-name=\"([^\"]*)\" data-keys=\"([^\"]*)\">.*?<span class=\"name\">([^<]*)</span>"));
    QStringList shown;
    for (auto it = person.globalMatch(grid); it.hasNext();) {
        const auto m = it.next();
        // The keys are worked out again from the shown name with the shared key maker. So the
        // page's data-name and data-keys must equal what the application itself derives.
        const mb::PersonKeys keys = mb::PinyinKeyMaker::shared().keys(m.captured(3));
        QCOMPARE(m.captured(1), keys.name);
        // The syllables are compared as bytes, the form in which the key maker returns them.
        QCOMPARE(m.captured(2).toLatin1(), keys.syllables);
        shown << m.captured(3);
    }
    // Pinyin order: an, li, liu, ou yang, zhang, zhou.
    QCOMPARE(shown, (QStringList{QStringLiteral("安琪"), QStringLiteral("李四"), QStringLiteral("刘思"),
                                 QStringLiteral("欧阳修"), QStringLiteral("张三"), QStringLiteral("周顺")}));
}

void TestWebExport::detailsAppearOnlyWhenChosen_data()
{
    QTest::addColumn<int>("chosen"); // index into webbook::kDetails, or -1 for none
    QTest::newRow("none") << -1;
    // Row names follow the order of the flags below and of webbook::kDetails. The none row, with
    // index -1, leaves every detail off.
    const char* names[] = {"phone", "mobile", "qq", "email", "address", "birthday"};
    for (int i = 0; i < 6; ++i)
        QTest::newRow(names[i]) << i;
}

void TestWebExport::detailsAppearOnlyWhenChosen()
{
    QFETCH(int, chosen);
    Book book;
    WebOptions options;
    // Pointers into options.details, in the same order as the rows, so setting one index turns on
    // exactly one detail.
    bool* flags[] = {&options.details.phone, &options.details.mobile,  &options.details.qq,
                     &options.details.email, &options.details.address, &options.details.birthday};
    if (chosen >= 0)
        *flags[chosen] = true;
    QVERIFY(book.exportTo(book.out(), options));
    for (int i = 0; i < 6; ++i) {
        const webbook::Detail& d = webbook::kDetails[i];
        // The birthday appears on the site in its own shown form, kShownBirthday, not as stored.
        // Every other detail appears as its stored value.
        const QByteArray shown = i == 5 ? webbook::kShownBirthday.toUtf8() : QByteArray(d.value);
        // A detail that is off must appear in neither its stored nor its shown form, in any file
        // of the site, scripts and styles included.
        const QStringList holding = filesHolding(book.out(), shown) + filesHolding(book.out(), QByteArray(d.value));
        // The chosen detail only has to appear in its shown form.
        if (i == chosen)
            QVERIFY2(!filesHolding(book.out(), shown).isEmpty(), d.column);
        else
            QVERIFY2(holding.isEmpty(), qPrintable(QString::fromUtf8(d.column) + QStringLiteral(" in ") + holding.join(u' ')));
    }
    // Motto and message are always there.
    QVERIFY(!filesHolding(book.out(), QByteArrayLiteral("天行健君子以自强不息")).isEmpty());
}

void TestWebExport::hostileTextIsEscaped()
{
    Book book;
    // A name and a motto with markup, quotes and an attribute break-out are stored as ordinary
    // text in the book. The title arrives through the options instead.
    const QString name = QStringLiteral("<script>alert(1)</script>");
    const QString motto = QStringLiteral("\"quoted\" & 'single' <b>bold</b> \" onmouseover=\"x");
    book.add({{QStringLiteral("姓名"), name}, {QStringLiteral("人生格言"), motto}, {QStringLiteral("性别"), QStringLiteral("a&b")}});
    WebOptions options;
    options.title = QStringLiteral("Class <i>&</i> \"2024\"");
    QVERIFY(book.exportTo(book.out(), options));
    // None of the raw fragments may be found in any file, scripts included, since a name could be
    // written there as well.
    for (const QByteArray& raw : {QByteArrayLiteral("<script>alert"), QByteArrayLiteral("<b>bold"),
                                  QByteArrayLiteral("\" onmouseover"), QByteArrayLiteral("<i>&</i>"),
                                  QByteArrayLiteral("a&b")})
        QVERIFY2(filesHolding(book.out(), raw).isEmpty(), raw.constData());
    // The escaped forms fix each replacement: & becomes &amp;, < and > become &lt; and &gt;, the
    // double quote becomes &quot; and the single quote becomes &#39;.
    for (const QByteArray& escaped : {QByteArrayLiteral("&lt;script&gt;alert(1)&lt;/script&gt;"),
                                      QByteArrayLiteral("&quot;quoted&quot; &amp; &#39;single&#39; &lt;b&gt;bold&lt;/b&gt;"),
                                      QByteArrayLiteral("Class &lt;i&gt;&amp;&lt;/i&gt; &quot;2024&quot;"),
                                      QByteArrayLiteral("a&amp;b")})
        QVERIFY2(!filesHolding(book.out(), escaped).isEmpty(), escaped.constData());
    // The page of that person is there, under a number, not under the name.
    QVERIFY(filesHolding(book.out(), QByteArrayLiteral("<h1>&lt;script&gt;")).first().startsWith(QLatin1String("p/")));
}

void TestWebExport::photosComeAtTwoWidthsTurnedUpright()
{
    Book book;
    // 3000 x 2000 stored, EXIF orientation 6: shown 2000 x 3000, the blue third on top.
    book.add({{QStringLiteral("姓名"), QStringLiteral("钱七")},
              {mb::schema::kPhotoColumn, webbook::withOrientation(webbook::jpeg(QSize(3000, 2000)), 6)}});
    QVERIFY(book.exportTo(book.out()));
    const QString grid = QString::fromUtf8(readAll(book.out() + QStringLiteral("/classmates.html")));
    const QString route = routeOf(grid, QStringLiteral("钱七"));
    // The route is p/<id>.html. mid(2) drops p/ and chopped(5) drops .html, leaving the id used in
    // the image names.
    const QString id = route.mid(2).chopped(5);
    QVERIFY(!id.isEmpty());
    const QImage small(book.out() + QStringLiteral("/img/%1-small.jpg").arg(id));
    const QImage large(book.out() + QStringLiteral("/img/%1-large.jpg").arg(id));
    // Turned upright the photo is 2000 x 3000. The small width of 400 gives 400 x 600 and the
    // large width of 1200 gives 1200 x 1800, keeping the 2:3 shape.
    QCOMPARE(small.size(), QSize(400, 600));
    QCOMPARE(large.size(), QSize(1200, 1800));
    for (const QImage& image : {small, large}) {
        // Sampling at one eighth and seven eighths of the height stays clear of the border between
        // colours. This shows the image was rotated and not merely resized.
        const QColor top = image.pixelColor(image.width() / 2, image.height() / 8);
        const QColor bottom = image.pixelColor(image.width() / 2, image.height() * 7 / 8);
        QVERIFY2(top.blue() > 150 && top.red() < 80, qPrintable(top.name()));
        QVERIFY2(bottom.red() > 150 && bottom.blue() < 80, qPrintable(bottom.name()));
    }
    // The grid offers both widths and loads lazily; the person's page shows the large one.
    QVERIFY(grid.contains(QStringLiteral("srcset=\"img/%1-small.jpg 400w, img/%1-large.jpg 1200w\"").arg(id)));
    // The width and height given match the small image, so the layout holds steady while it loads.
    QVERIFY(grid.contains(QStringLiteral("width=\"400\" height=\"600\" loading=\"lazy\"")));
    const QString person = QString::fromUtf8(readAll(book.out() + QLatin1Char('/') + route));
    QVERIFY(person.contains(QStringLiteral("<img src=\"../img/%1-large.jpg\"").arg(id)));
    // A photo smaller than both widths is never enlarged.
    const QString other = routeOf(grid, QStringLiteral("安琪")).mid(2).chopped(5);
    // Its large image keeps the photo's own size of 300 x 400.
    QCOMPARE(QImage(book.out() + QStringLiteral("/img/%1-large.jpg").arg(other)).size(), QSize(300, 400));
}

void TestWebExport::largePhotosComeFromTheirScreenCopies_data()
{
    QTest::addColumn<int>("largeWidth");
    QTest::addColumn<bool>("stale");
    QTest::addColumn<QColor>("shown");
    QTest::addColumn<QSize>("large");
    // Each row gives the large width asked for, whether the stored copy belongs to another photo,
    // the colour the images must show, and the expected large size.
    QTest::newRow("the copy serves") << 1200 << false << QColor(Qt::green) << QSize(1200, 800);
    // 900 wide is reached by scaling the green copy down, giving 900 x 600.
    QTest::newRow("narrower than the copy") << 900 << false << QColor(Qt::green) << QSize(900, 600);
    // Wider than the 1200-wide copy, so the large image is made from the red 3000 x 2000 original.
    // 1500 wide gives 1000 high.
    QTest::newRow("wider than the copy") << 1500 << false << QColor(Qt::red) << QSize(1500, 1000);
    // The copy's recorded photo size no longer matches the photo, so the copy is passed over and
    // the red original is scaled to 1200 x 800.
    QTest::newRow("copy of another photo") << 1200 << true << QColor(Qt::red) << QSize(1200, 800);
}

void TestWebExport::largePhotosComeFromTheirScreenCopies()
{
    QFETCH(int, largeWidth);
    QFETCH(bool, stale);
    QFETCH(QColor, shown);
    QFETCH(QSize, large);
    Book book;
    // The photo is red, the copy kept beside it green: the colour says which one the site was made from.
    const QByteArray photo = testphotos::coloured({3000, 2000}, Qt::red);
    const QByteArray copy = testphotos::coloured({1200, 800}, Qt::green);
    book.add({{QStringLiteral("姓名"), QStringLiteral("周大")}, {mb::schema::kPhotoColumn, photo}});
    {
        // A second connection writes the stored preview straight into the book, as though it had
        // been made earlier.
        mb::Result<mb::Database> db = mb::Database::open(book.session.paths().database(), mb::defaultDatabasePassword());
        QVERIFY(db);
        // Finds the row just added by its name, because the preview is stored against the row id.
        mb::Result<qint64> rowId = db->scalar(QStringLiteral("SELECT rowid FROM class WHERE 姓名 = '周大'"));
        QVERIFY(rowId);
        mb::StoredPreview preview;
        // The preview records the byte size of the photo it was made from. One byte more makes it
        // the copy of some other photo.
        preview.photoSize = photo.size() + (stale ? 1 : 0);
        preview.natural = QSize(3000, 2000);
        // natural holds the size of the original, and picture is a green 400 x 267 image.
        preview.picture = testphotos::coloured({400, 267}, Qt::green);
        preview.screenCopy = copy;
        // replace runs inside a write transaction, and its status decides the outcome of that
        // transaction.
        QVERIFY(db->inWriteTransaction([&] { return mb::previews::replace(*db, QStringLiteral("class"), *rowId, preview); }));
    }
    WebOptions options;
    options.largeWidth = largeWidth;
    QVERIFY(book.exportTo(book.out(), options));
    const QString grid = QString::fromUtf8(readAll(book.out() + QStringLiteral("/classmates.html")));
    const QString id = routeOf(grid, QStringLiteral("周大")).mid(2).chopped(5);
    QVERIFY(!id.isEmpty());
    const QImage big(book.out() + QStringLiteral("/img/%1-large.jpg").arg(id));
    const QImage small(book.out() + QStringLiteral("/img/%1-small.jpg").arg(id));
    QCOMPARE(big.size(), large);
    // The small image is 400 wide in every row. 2000 x 400 / 3000 is 266.67, which comes out as
    // 267.
    QCOMPARE(small.size(), QSize(400, 267));
    // A copy that is already the large photo is taken as it is, not encoded again.
    QCOMPARE(readAll(book.out() + QStringLiteral("/img/%1-large.jpg").arg(id)) == copy,
             QTest::currentDataTag() == QByteArray("the copy serves"));
    // The small image comes from the same source as the large one: green when the copy serves, red
    // when the original does.
    for (const QImage& image : {big, small}) {
        const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
        QVERIFY2(testphotos::nearColour(centre, shown), qPrintable(centre.name()));
    }
}

void TestWebExport::whatCannotBeExportedIsReported()
{
    Book book;
    // Four records, each failing in its own way. The photo bytes are no image, one voice file does
    // not exist, a video is refused by the converter, and one voice path climbs out of the media
    // folder.
    book.add({{QStringLiteral("姓名"), QStringLiteral("孙坏图")}, {mb::schema::kPhotoColumn, QByteArray("not a picture at all")}});
    book.add({{QStringLiteral("姓名"), QStringLiteral("孙无声")}, {QStringLiteral("语音留言"), QStringLiteral("gone.wav")}});
    book.add({{QStringLiteral("姓名"), QStringLiteral("孙旧片")}, {QStringLiteral("视频留言"), QStringLiteral("old.avi")}});
    book.add({{QStringLiteral("姓名"), QStringLiteral("孙越界")}, {QStringLiteral("语音留言"), QStringLiteral("../book/gm.mdb")}});
    // The video does exist in the book's vidio folder, so the only failure left for it is the
    // conversion.
    QVERIFY(webbook::writeFile(book.folder() + QStringLiteral("/vidio/old.avi"), "RIFF AVI"));
    const mb::Result<WebExportDone> done = book.exportTo(book.out());
    QVERIFY2(done, qPrintable(done.toString()));

    struct Expected {
        WebSkipped::Kind kind;
        QString owner;
        Code code;
    };
    // The converter's refusal keeps the converter's own code, CannotImport. A path leading outside
    // the folder is reported as missing, just like an absent file.
    const QList<Expected> expected{{WebSkipped::Kind::Photo, QStringLiteral("孙坏图"), Code::WebPhotoUnreadable},
                                   {WebSkipped::Kind::Voice, QStringLiteral("孙无声"), Code::WebMediaMissing},
                                   {WebSkipped::Kind::Video, QStringLiteral("孙旧片"), Code::CannotImport},
                                   {WebSkipped::Kind::Voice, QStringLiteral("孙越界"), Code::WebMediaMissing}};
    // Exactly four skipped items, so nothing else in the fixture was dropped.
    QCOMPARE(done->skipped.size(), expected.size());
    for (const Expected& e : expected) {
        // Each skip is looked up by its owner, so the test does not fix the order of the skipped
        // list.
        const auto it = std::find_if(done->skipped.cbegin(), done->skipped.cend(),
                                     [&](const WebSkipped& s) { return s.owner == e.owner; });
        QVERIFY2(it != done->skipped.cend(), qPrintable(e.owner));
        QCOMPARE(it->kind, e.kind);
        QCOMPARE(it->reason.code(), e.code);
    }
    // The converter was asked only about files inside the media folders; the others still have their pages.
    QCOMPARE(book.converter.asked, (QStringList{QStringLiteral("zhangsan.wav"), QStringLiteral("old.avi")}));
    const QString grid = QString::fromUtf8(readAll(book.out() + QStringLiteral("/classmates.html")));
    // 孙越界 is not in this loop. The three people checked keep their page and heading, but their
    // pages carry no image, audio or video element.
    for (const QString& name : {QStringLiteral("孙坏图"), QStringLiteral("孙无声"), QStringLiteral("孙旧片")}) {
        const QString page = QString::fromUtf8(readAll(book.out() + QLatin1Char('/') + routeOf(grid, name)));
        QVERIFY2(page.contains(QStringLiteral("<h1>%1</h1>").arg(name)), qPrintable(name));
        QVERIFY(!page.contains(QLatin1String("<img")) && !page.contains(QLatin1String("<audio")) &&
                !page.contains(QLatin1String("<video")));
    }
    // The failed photo and media are not counted, so photos and media stay at the fixture's eight
    // and one.
    QCOMPARE(done->photos, 8);
    QCOMPARE(done->media, 1);
}

void TestWebExport::aProtectedSiteHoldsNothingReadable()
{
    Book book;
    WebOptions options;
    // A password containing non-ASCII characters turns on sealing.
    options.password = QStringLiteral("s3cret-密码");
    options.keyIterations = 1000;
    // Every detail is chosen, so all their values are in the site to be sealed and none of them
    // may leak.
    options.details = {true, true, true, true, true, true};
    options.school = QStringLiteral("阳光中学");
    options.className = QStringLiteral("三年二班");
    QVERIFY(book.exportTo(book.out(), options));

    QList<QByteArray> secrets;
    // The names of all the fixture's teachers and classmates, as UTF-8 bytes.
    for (const QString& name : book.made.teachers + book.made.classmates)
        secrets << name.toUtf8();
    for (const webbook::Detail& d : webbook::kDetails)
        secrets << QByteArray(d.value);
    secrets << QByteArrayLiteral("阳光中学") << QByteArrayLiteral("三年二班") << QByteArrayLiteral("紫藤长廊")
            << QByteArrayLiteral("天行健") << QByteArrayLiteral("欢迎来到本校")
            << webbook::wav().mid(44, 64) // the voice's samples
            << QByteArrayLiteral("JFIF") << QByteArray::fromHex("ffd8ffe0"); // any JPEG
    // The pinyin of the names is as telling as the names.
    secrets << QByteArrayLiteral("zhang san") << QByteArrayLiteral("ou yang xiu");
    // Each secret is searched for as raw bytes in every file of the site.
    for (const QByteArray& secret : std::as_const(secrets))
        QVERIFY2(filesHolding(book.out(), secret).isEmpty(),
                 qPrintable(QString::fromUtf8(secret) + QStringLiteral(" in ") + filesHolding(book.out(), secret).join(u' ')));
    // The shell page offers an unlock form, a password field and a place for the error message.
    const QString shell = QString::fromUtf8(readAll(book.out() + QStringLiteral("/index.html")));
    QVERIFY(shell.contains(QLatin1String("<form id=\"unlock\"")));
    QVERIFY(shell.contains(QLatin1String("<input id=\"password\" type=\"password\"")));
    QVERIFY(shell.contains(QLatin1String("id=\"unlock-error\"")));
    // Only the shell is a page; the rest are sealed scripts under data/, and no folder is left empty.
    QCOMPARE(QDir(book.out()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("data")});
    // Every file must be the shell, the stylesheet, the script, or a .js file under data/. No
    // image or media file remains in the open.
    for (const QString& f : filesUnder(book.out())) {
        QVERIFY2(f == u"index.html" || f == u"style.css" || f == u"site.js" ||
                     (f.startsWith(QLatin1String("data/")) && f.endsWith(QLatin1String(".js"))),
                 qPrintable(f));
    }
}

void TestWebExport::aProtectedSiteOpensWithItsPassword()
{
    Book book;
    WebOptions options;
    options.password = QStringLiteral("s3cret-密码");
    options.keyIterations = 1000;
    QVERIFY(book.exportTo(book.out(), options));
    const QString shell = QString::fromUtf8(readAll(book.out() + QStringLiteral("/index.html")));
    // The unlock form carries the salt, in base64, and the round count as attributes.
    static const QRegularExpression form(QStringLiteral("data-salt=\"([^\"]+)\" data-rounds=\"(\\d+)\""));
    const auto m = form.match(shell);
    QVERIFY(m.hasMatch());
    const QByteArray salt = QByteArray::fromBase64(m.captured(1).toLatin1());
    QCOMPARE(m.captured(2).toInt(), 1000);
    const QByteArray key = pbkdf2(options.password, salt, 1000);
    // A wrong password that differs from the right one only by its last character.
    const QByteArray wrong = pbkdf2(QStringLiteral("s3cret-密"), salt, 1000);

    // Each data file must be exactly one call, mbSealed("label","text"), followed by a line break.
    // The text may use printable ASCII from ! to ~ except the double quote, the single quote and
    // the backslash.
    static const QRegularExpression call(QStringLiteral("^mbSealed\\(\"([^\"]+)\",\"([!#-&(-\\[\\]-~]*)\"\\);\\n$"));
    QHash<QString, QByteArray> opened;
    for (const QString& f : filesUnder(book.out() + QStringLiteral("/data"))) {
        // Read as Latin-1, since a file that matches holds ASCII only.
        const auto c = call.match(QString::fromLatin1(readAll(book.out() + QStringLiteral("/data/") + f)));
        QVERIFY2(c.hasMatch(), qPrintable(f));
        const QString label = c.captured(1);
        // The label names the file it is in, so the shell finds an item by its address.
        const QString name = label.section(QLatin1Char(':'), 1);
        QCOMPARE(name + QStringLiteral(".js"), f);
        // The printable text turns back into the sealed bytes, laid out as nonce, ciphertext and
        // tag for openSealed.
        const std::optional<QByteArray> text = bytesOfSealedText(c.captured(2).toLatin1());
        QVERIFY2(text, qPrintable(f));
        const QByteArray sealed = *text;
        // Sealed, not merely encoded: no payload starts as a JPEG, a WAV or a page would.
        for (const char* plainStart : {"\xFF\xD8\xFF", "RIF", "<he"})
            QVERIFY2(!sealed.startsWith(plainStart), qPrintable(f));
        QVERIFY2(!openSealed(wrong, label.toUtf8(), sealed), qPrintable(f));
        // Another item's label does not open it either: items cannot be swapped.
        QVERIFY(!openSealed(key, QByteArrayLiteral("page:index"), sealed) || label == u"page:index");
        // The right key together with the item's own label must open every item. The plain bytes
        // are then kept by label.
        const std::optional<QByteArray> plain = openSealed(key, label.toUtf8(), sealed);
        QVERIFY2(plain, qPrintable(f));
        opened.insert(label, *plain);
    }
    // The pages come back: the cover, the grid with everyone, a person with the voice message.
    QVERIFY(opened.contains(QStringLiteral("page:index")));
    const QString grid = QString::fromUtf8(opened.value(QStringLiteral("page:classmates")));
    for (const QString& name : book.made.classmates)
        QVERIFY2(grid.contains(QStringLiteral("<span class=\"name\">%1</span>").arg(name)), qPrintable(name));
    QVERIFY(grid.contains(QLatin1String("<input id=\"search\" type=\"search\"")));
    const QString route = routeOf(grid, QStringLiteral("张三"));
    // Inside the sealed site, pages are addressed by hash. The route therefore starts with #p/,
    // and its label is page: followed by the route without the #.
    QVERIFY2(route.startsWith(QLatin1String("#p/")), qPrintable(route));
    const QString person = QString::fromUtf8(opened.value(QStringLiteral("page:") + route.mid(1)));
    QVERIFY2(person.contains(QStringLiteral("<h1>张三</h1>")), qPrintable(route + person));
    QVERIFY(person.contains(QStringLiteral("<h1>张三</h1>")));
    // The voice is named by a blob name. The item labelled blob: plus that name must hold the
    // exact WAV bytes.
    static const QRegularExpression audio(QStringLiteral("<audio controls[^>]*data-blob=\"([^\"]+)\" data-type=\"audio/wav\""));
    const QString voice = audio.match(person).captured(1);
    QVERIFY2(!voice.isEmpty(), qPrintable(person));
    QCOMPARE(opened.value(QStringLiteral("blob:") + voice), webbook::wav());
    static const QRegularExpression img(QStringLiteral("<img data-blob=\"([^\"]+)\""));
    const QString photo = img.match(person).captured(1);
    QVERIFY(!photo.isEmpty());
    // The photo item must decode to an image 900 pixels wide.
    QCOMPARE(QImage::fromData(opened.value(QStringLiteral("blob:") + photo)).width(), 900);
}

void TestWebExport::sealedTextComesBackWhole()
{
    // Every length up to a few chunks (each way the last bits can fall), every byte value, and a photo-sized item.
    QList<QByteArray> items;
    // Lengths 0 to 60, each with random, all-0xFF and all-zero content, cover every way the last
    // pair or single character can fall.
    for (int n = 0; n <= 60; ++n) {
        QByteArray b(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i)
            b[i] = char(QRandomGenerator::global()->bounded(256));
        items << b << QByteArray(n, '\xFF') << QByteArray(n, '\0');
    }
    QByteArray all;
    for (int v = 0; v < 256; ++v)
        all += char(v);
    // sealRandomBytes supplies 200,000 random bytes as a photo-sized item.
    items << all << sealRandomBytes(200'000);
    for (const QByteArray& bytes : std::as_const(items)) {
        const QByteArray text = sealedText(bytes);
        // At most two characters for every 13 bits. 1 byte gives (8 + 12) / 13 × 2 = 2 characters,
        // 60 bytes give (480 + 12) / 13 × 2 = 74, and 0 bytes give none.
        QVERIFY(text.size() <= (bytes.size() * 8 + 12) / 13 * 2);
        for (const char c : text)
            QVERIFY2(c > ' ' && c <= '~' && c != '"' && c != '\'' && c != '\\', text.constData());
        // The round trip must give back exactly the same bytes, the empty array included.
        QCOMPARE(bytesOfSealedText(text), std::optional<QByteArray>(bytes));
    }
    // Text that no item gives: characters outside the digits, a pair above 13 bits, a last character above 6.
    for (const QByteArray& text : {QByteArray("ab\"d"), QByteArray("a\\"), QByteArray("a b"), QByteArray("\xE4\xB8\xAD"),
                                   QByteArray("~~"), QByteArray("!!~")})
        QVERIFY2(!bytesOfSealedText(text), text.constData());
}

void TestWebExport::anExistingFolderIsReplacedOnlyBySuccess_data()
{
    QTest::addColumn<int>("cancelAt"); // the progress call that cancels; 0: none
    QTest::addColumn<bool>("targetExists");
    QTest::newRow("success replaces") << 0 << true;
    QTest::newRow("success creates") << 0 << false;
    // Cancels on the very first progress call.
    QTest::newRow("cancel at once keeps") << 1 << true;
    QTest::newRow("cancel while reading keeps") << 4 << true;
    // -1 cancels near the end: the callback returns false once done reaches total - 1.
    QTest::newRow("cancel at the end keeps") << -1 << true;
    // A cancelled export with no folder there beforehand must leave none behind.
    QTest::newRow("cancel leaves no folder") << 4 << false;
}

void TestWebExport::anExistingFolderIsReplacedOnlyBySuccess()
{
    QFETCH(int, cancelAt);
    QFETCH(bool, targetExists);
    Book book;
    const QString target = book.out();
    const QString parent = QFileInfo(target).path();
    QVERIFY(QDir().mkpath(parent));
    // A file beside the target must survive every outcome. The parent's listing taken here must
    // match again after a cancel, so no half-written or working folder may remain.
    QVERIFY(webbook::writeFile(parent + QStringLiteral("/beside.txt"), "kept"));
    if (targetExists)
        QVERIFY(webbook::writeFile(target + QStringLiteral("/old.txt"), "the old site"));
    const QStringList before = QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    int calls = 0;
    bool ordered = true;
    int last = -1;
    // The callback returns true to go on. It also checks that done never goes backwards and never
    // passes total.
    const mb::Result<WebExportDone> done = book.exportTo(target, {}, [&](int d, int total) {
        ++calls;
        ordered = ordered && d >= last && d <= total;
        last = d;
        if (cancelAt == -1)
            return d < total - 1;
        // With cancelAt 0, calls never equals it, so the export runs to the end. Otherwise the
        // call with that number returns false.
        return calls != cancelAt;
    });
    QVERIFY(ordered);
    if (cancelAt != 0) {
        QCOMPARE(done.code(), Code::WebCancelled);
        // After a cancel the parent lists the same entries as before: an absent target is not
        // created, and no working folder stays next to it.
        QCOMPARE(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        if (targetExists)
            QCOMPARE(filesUnder(target), QStringList{QStringLiteral("old.txt")});
        return;
    }
    QVERIFY2(done, qPrintable(done.toString()));
    // More than three calls, so progress is reported along the way and not only at the start and
    // the end.
    QVERIFY(calls > 3);
    QVERIFY(ordered);
    // The old content is gone, not merged into the new site.
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/old.txt")));
    QVERIFY(QFileInfo::exists(target + QStringLiteral("/index.html")));
    QStringList after = QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // The parent holds only the kept file and the new site folder.
    QCOMPARE(after, (QStringList{QStringLiteral("beside.txt"), QStringLiteral("site")}));
    // The reported byte count must equal the sum of the sizes of all files on disk under the
    // target.
    QCOMPARE(done->bytes, [&] {
        qint64 total = 0;
        for (const QString& f : filesUnder(target))
            total += QFileInfo(target + QLatin1Char('/') + f).size();
        return total;
    }());
}

void TestWebExport::aFileInTheWayIsRefused()
{
    Book book;
    // The target path is already taken by a plain file.
    QVERIFY(webbook::writeFile(book.out(), "a file"));
    const mb::Result<WebExportDone> done = book.exportTo(book.out());
    QCOMPARE(done.code(), Code::WebTargetIsFile);
    // The file is left byte for byte as it was.
    QCOMPARE(readAll(book.out()), QByteArray("a file"));
}

void TestWebExport::everyPagePassesTidy()
{
    // tidy is looked up on the PATH. Without it the test is skipped, not failed.
    const QString tidy = QStandardPaths::findExecutable(QStringLiteral("tidy"));
    if (tidy.isEmpty())
        QSKIP("tidy is not installed");
    Book book;
    // Markup characters in a name, and a message with line breaks, a blank line and a tag,
    // exercise the paragraph and escaping output.
    book.add({{QStringLiteral("姓名"), QStringLiteral("<b>&\"")}, {QStringLiteral("同学赠言"), QStringLiteral("第一段\n第二行\n\n<p>第二段")}});
    WebOptions open;
    open.details = {true, true, true, true, true, true};
    QVERIFY(book.exportTo(book.out(), open));
    WebOptions sealed;
    sealed.password = QStringLiteral("pw");
    sealed.keyIterations = 1000;
    QVERIFY(book.exportTo(book.out(QStringLiteral("sealed")), sealed));
    QStringList pages;
    for (const QString& f : filesUnder(book.out()))
        if (f.endsWith(QLatin1String(".html")))
            pages << book.out() + QLatin1Char('/') + f;
    pages << book.out(QStringLiteral("sealed")) + QStringLiteral("/index.html");
    // Six fixed pages and nine person pages from the open site, the fixture's eight plus the one
    // added, and the shell of the sealed site.
    QCOMPARE(pages.size(), 6 + 9 + 1);
    for (const QString& page : std::as_const(pages)) {
        QProcess p;
        // -q drops tidy's non-essential output and -e reports only errors and warnings, which go
        // to standard error.
        p.start(tidy, {QStringLiteral("-q"), QStringLiteral("-e"), page});
        QVERIFY(p.waitForFinished(30000));
        const QString said = QString::fromUtf8(p.readAllStandardError());
        // tidy exits with 0 when clean, 1 with warnings and 2 with errors. So warnings pass here
        // and are then checked line by line.
        QVERIFY2(p.exitCode() < 2, qPrintable(page + QLatin1Char('\n') + said));
        // Only the lazy loading may be warned about.
        for (const QString& line : said.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            QVERIFY2(line.contains(QLatin1String("loading")), qPrintable(page + QLatin1Char('\n') + line));
    }
}

// Runs the tests with a non-GUI application object. Images are still read and compared through
// QImage.
QTEST_GUILESS_MAIN(TestWebExport)
#include "tst_webexport.moc"
