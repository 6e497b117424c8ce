/*
 * Exports a book as a web site. The book's sections are read through a DatabaseBookSource into a
 * Site of people and campus corners. Photos go to a thread pool as they are read, and voice and
 * video messages are converted on this thread meanwhile. People are then sorted by name order and
 * every page is rendered as HTML. Everything is written into a hidden staging folder beside the
 * target, which then takes the target's place. With a password, each page, photo and message is
 * sealed into data/<name>.js and a shell index.html carries the salt and rounds; otherwise plain
 * .html pages link to each other by relative paths.
 */
#include "core/web/WebExport.h"

#include "core/book/BookOptions.h"
#include "core/book/DatabaseBookSource.h"
#include "core/media/Attachments.h"
#include "core/people/NameOrder.h"
#include "core/people/PinyinKeys.h"
#include "core/photo/PhotoPreview.h"
#include "core/photo/PhotoReader.h"
#include "core/storage/BookSession.h"
#include "core/storage/FolderSwap.h"
#include "core/web/WebAssets.h"
#include "core/web/WebHtml.h"
#include "core/web/WebSeal.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <map>

namespace mb::web {

namespace {

using Code = Status::Code;
using Section = BookSource::Section;

// Column names read from each record with record.text. kBirthday also selects the date formatting
// in shownValue and the birthday switch in chosen; kVoice and kVideo give both the stored file
// name and the section headings on a person's page.
const QString kName = QStringLiteral("姓名");
const QString kBirthday = QStringLiteral("生日");
const QString kVoice = QStringLiteral("语音留言");
const QString kVideo = QStringLiteral("视频留言");
const QString kCampusText = QStringLiteral("文字简介");

// A column shown on a person's page: plain details in a list, long texts as paragraphs under a heading.
struct Field {
    QString column;
    bool detail; // a personal detail, shown only when chosen
    // True sends the value into Person::texts, rendered by paragraphsHtml under its own heading;
    // false sends it into the definition list of short details.
    bool longText;
};

// The order of each list is the order in which a person's page shows its details and texts. Both
// lists are function-local statics, built once on the first call.
const QList<Field>& fieldsOf(bool teacher)
{
    static const QList<Field> teacherFields{
        {QStringLiteral("性别"), false, false},     {QStringLiteral("执教课程"), false, false},
        {kBirthday, true, false},                   {QStringLiteral("QQ"), true, false},
        {QStringLiteral("电话"), true, false},       {QStringLiteral("手机"), true, false},
        {QStringLiteral("E-Mail"), true, false},     {QStringLiteral("工作单位"), false, false},
        {QStringLiteral("家庭住址"), true, false},   {QStringLiteral("恩师留言"), false, true},
        {QStringLiteral("备注"), false, true}};
    static const QList<Field> classmateFields{
        {QStringLiteral("性别"), false, false},     {QStringLiteral("学号"), false, false},
        {kBirthday, true, false},                   {QStringLiteral("QQ"), true, false},
        {QStringLiteral("电话"), true, false},       {QStringLiteral("手机"), true, false},
        {QStringLiteral("E-Mail"), true, false},     {QStringLiteral("家庭住址"), true, false},
        {QStringLiteral("最尊敬的人"), false, false}, {QStringLiteral("人生格言"), false, true},
        {QStringLiteral("同学赠言"), false, true},   {QStringLiteral("备注"), false, true}};
    return teacher ? teacherFields : classmateFields;
}

// Maps a detail column to its WebDetails switch. Any column not named here returns false, so a
// field marked detail that is missing from this chain is never shown.
bool chosen(const WebDetails& d, const QString& column)
{
    if (column == kBirthday)
        return d.birthday;
    if (column == u"QQ")
        return d.qq;
    if (column == u"电话")
        return d.phone;
    if (column == u"手机")
        return d.mobile;
    if (column == u"E-Mail")
        return d.email;
    if (column == u"家庭住址")
        return d.address;
    return false;
}

// A valid ISO date such as 2001-03-05 becomes the year, month and day pattern with unpadded
// numbers (2001, 3, 5). An invalid date, and any other column, keeps the stored text as it is.
QString shownValue(const QString& column, const QString& value)
{
    if (column == kBirthday) {
        const QDate date = QDate::fromString(value, Qt::ISODate);
        if (date.isValid())
            return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
    }
    return value;
}

struct Media {
    QString name; // inside the site: "media/3-voice"
    QString file; // the file name the converter chose, inside media/
    // Empty until the converter reports a type; mediaHtml writes it into the type attribute, or
    // into data-type for the protected script.
    QString mimeType;
};

struct Person {
    // Taken from a counter that people and corners share, starting at 1. It gives the route
    // "p/<id>" and the photo stem "img/<id>"; sorting by name later does not change it, so links
    // stay valid.
    int id = 0;
    bool teacher = false;
    QString name;
    QList<std::pair<QString, QString>> details; // shown in a list
    QList<std::pair<QString, QString>> texts;   // shown as paragraphs
    QString searchName;
    // Written into data-keys; the page script splits it on spaces into syllables and each syllable
    // on "/" into readings. indexLetter takes its first letter.
    QByteArray syllables;
    std::optional<Media> voice;
    std::optional<Media> video;
};

// The id comes from the same counter as people's ids; its photo stem is "img/c<id>".
struct Corner {
    int id = 0;
    QString text;
};

// A photo as written: its two widths, or why it was left out.
struct PhotoOut {
    // False when the photo could not be decoded or encoded, or was skipped after a cancel; the two
    // sizes mean something only when this is true.
    bool written = false;
    QSize small;
    QSize large;
};

// Everything the pages are made from, and how a page refers to the others: static files, or routes of the
// protected shell.
struct Site {
    // Not owned. It must be set before any of the HTML functions run, since headerHtml and
    // coverHtml dereference it.
    const WebOptions* options = nullptr;
    bool sealed = false;
    QString title;
    QString subtitle;
    QString introduction; // HTML
    QList<Person> teachers;   // in pinyin order
    QList<Person> classmates; // in pinyin order
    QList<Corner> corners;
    // Filled from the photo workers' results only after every worker is done. Callers check
    // written before imageHtml, which reads the sizes.
    QHash<QString, PhotoOut> photos; // by stem: "img/3"

    // A page's address as seen from the page `from` (both routes: "index", "p/3").
    QString href(const QString& from, const QString& to) const
    {
        // Examples: sealed, from anywhere to "index" gives "#index"; static, from "p/3" to
        // "teachers" gives "../teachers.html", and from "index" to "p/3" gives "p/3.html".
        if (sealed)
            return QLatin1Char('#') + to;
        return root(from) + to + QLatin1String(".html");
    }
    // Routes are at most one level deep ("p/3"), so a single "../" always reaches the site root.
    static QString root(const QString& from) { return from.contains(QLatin1Char('/')) ? QStringLiteral("../") : QString(); }
};

QString imageHtml(const Site& site, const QString& from, const QString& stem, const QString& alt, bool large,
                  const QString& sizes)
{
    const PhotoOut& p = site.photos[stem];
    const QSize shown = large ? p.large : p.small;
    const QString dims = QStringLiteral(" width=\"%1\" height=\"%2\"").arg(shown.width()).arg(shown.height());
    if (site.sealed) {
        return QStringLiteral("<img data-blob=\"%1-%2\" alt=\"%3\"%4>")
            .arg(stem, large ? QStringLiteral("large") : QStringLiteral("small"), escapeHtml(alt), dims);
    }
    const QString r = Site::root(from);
    const QString small = r + stem + QLatin1String("-small.jpg");
    const QString big = r + stem + QLatin1String("-large.jpg");
    // A photo no wider than the small size is written once at its own size: one candidate, no width given twice.
    if (p.large.width() <= p.small.width()) {
        return QStringLiteral("<img src=\"%1\"%2 loading=\"lazy\" alt=\"%3\">")
            .arg(large ? big : small, dims, escapeHtml(alt));
    }
    // Example: a small width of 360 and a large width of 1080 give srcset "img/3-small.jpg 360w,
    // img/3-large.jpg 1080w". The browser then picks one using the sizes hint; src remains the
    // fallback.
    return QStringLiteral("<img src=\"%1\" srcset=\"%2 %3w, %4 %5w\" sizes=\"%6\"%7 loading=\"lazy\" alt=\"%8\">")
        .arg(large ? big : small, small, QString::number(p.small.width()), big, QString::number(p.large.width()),
             sizes, dims, escapeHtml(alt));
}

// With preload="none", nothing is fetched until playback starts. In the sealed branch, m.name such
// as "media/3-voice" leads the script to data/media/3-voice.js, which convert sealed under
// "blob:media/3-voice".
QString mediaHtml(const Site& site, const QString& from, const Media& m, bool video)
{
    const QString tag = video ? QStringLiteral("video") : QStringLiteral("audio");
    if (site.sealed) {
        return QStringLiteral("<%1 controls preload=\"none\" data-blob=\"%2\" data-type=\"%3\"></%1>")
            .arg(tag, m.name, escapeHtml(m.mimeType));
    }
    return QStringLiteral("<%1 controls preload=\"none\"><source src=\"%2media/%3\" type=\"%4\"></%1>")
        .arg(tag, Site::root(from), escapeHtml(m.file), escapeHtml(m.mimeType));
}

// Each link appears under the same conditions that exportWebBook uses to build that page, so the
// navigation never points at a page that was not written.
QString headerHtml(const Site& site, const QString& from)
{
    const WebOptions& o = *site.options;
    QString nav;
    const auto item = [&](const QString& route, const QString& label) {
        nav += QStringLiteral("<a href=\"%1\">%2</a>").arg(site.href(from, route), label);
    };
    if (o.includeIntroduction && !site.introduction.isEmpty())
        item(QStringLiteral("intro"), QStringLiteral("学校简介"));
    if (o.includeTeachers)
        item(QStringLiteral("teachers"), QStringLiteral("老师"));
    if (o.includeClassmates)
        item(QStringLiteral("classmates"), QStringLiteral("同学"));
    if (o.includeCampus && !site.corners.isEmpty())
        item(QStringLiteral("campus"), QStringLiteral("校园一角"));
    if (o.includeTeachers || o.includeClassmates)
        item(QStringLiteral("names"), QStringLiteral("姓名索引"));
    return QStringLiteral("<header class=\"site\"><a class=\"book\" href=\"%1\">%2</a><nav>%3</nav></header>\n")
        .arg(site.href(from, QStringLiteral("index")), escapeHtml(site.title), nav);
}

// A whole static page around its main content.
QByteArray pageHtml(const Site& site, const QString& route, const QString& heading, const QString& body)
{
    const QString r = Site::root(route);
    // A page with no heading, which is the cover, is titled with the book title alone; other pages
    // read "<heading> - <book title>".
    const QString title = heading.isEmpty() ? site.title : heading + QStringLiteral(" - ") + site.title;
    // The generator meta must stay byte-identical to kGeneratorMeta and within the first 4096
    // bytes, or isWebBookFolder will not recognise the folder at the next export.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                          "<meta name=\"generator\" content=\"memorybook\">\n"
                          "<title>%1</title>\n<link rel=\"stylesheet\" href=\"%2style.css\">\n</head>\n<body>\n%3"
                          "<main>\n%4</main>\n<script src=\"%2site.js\"></script>\n</body>\n</html>\n")
        .arg(escapeHtml(title), r, headerHtml(site, route), body)
        .toUtf8();
}

// The ids "search" and "no-match" and the data-name and data-keys attributes are exactly what the
// script's filter and matches read. A person without a written photo shows the first character of
// the name in place of the picture.
QString gridHtml(const Site& site, const QString& from, const QList<Person>& people)
{
    QString out = QStringLiteral("<div class=\"search\"><label for=\"search\">搜索</label> "
                                 "<input id=\"search\" type=\"search\" placeholder=\"姓名、拼音或首字母\" "
                                 "autocomplete=\"off\"></div>\n<p id=\"no-match\" hidden>没有找到</p>\n"
                                 "<ul class=\"grid\">\n");
    for (const Person& p : people) {
        const QString stem = QStringLiteral("img/%1").arg(p.id);
        const QString picture =
            site.photos.value(stem).written
                ? imageHtml(site, from, stem, p.name, false, QStringLiteral("(max-width: 600px) 45vw, 12rem"))
                : QStringLiteral("<span class=\"nophoto\">%1</span>").arg(escapeHtml(p.name.left(1)));
        out += QStringLiteral("<li class=\"person\" data-name=\"%1\" data-keys=\"%2\"><a href=\"%3\">%4"
                              "<span class=\"name\">%5</span></a></li>\n")
                   .arg(escapeHtml(p.searchName), escapeHtml(QString::fromLatin1(p.syllables)),
                        site.href(from, QStringLiteral("p/%1").arg(p.id)), picture, escapeHtml(p.name));
    }
    return out + QStringLiteral("</ul>\n");
}

// Previous and next links follow the person's position in the group as sorted by the caller. The
// first person has no previous link and the last has no next link; the link to the whole group
// always sits between them.
QString personHtml(const Site& site, const QList<Person>& group, qsizetype index, const QString& groupRoute)
{
    const Person& p = group[index];
    const QString route = QStringLiteral("p/%1").arg(p.id);
    QString out = QStringLiteral("<article class=\"profile\">\n<h1>%1</h1>\n").arg(escapeHtml(p.name));
    const QString stem = QStringLiteral("img/%1").arg(p.id);
    if (site.photos.value(stem).written) {
        out += QStringLiteral("<figure>%1</figure>\n")
                   .arg(imageHtml(site, route, stem, p.name, true, QStringLiteral("(max-width: 48rem) 100vw, 28rem")));
    }
    out += QStringLiteral("<div class=\"text\">\n");
    if (!p.details.isEmpty()) {
        out += QStringLiteral("<dl class=\"details\">\n");
        for (const auto& [label, value] : p.details)
            out += QStringLiteral("<dt>%1</dt><dd>%2</dd>\n").arg(escapeHtml(label), escapeHtml(value));
        out += QStringLiteral("</dl>\n");
    }
    for (const auto& [label, value] : p.texts)
        out += QStringLiteral("<section>\n<h2>%1</h2>\n%2</section>\n").arg(escapeHtml(label), paragraphsHtml(value));
    if (p.voice)
        out += QStringLiteral("<section>\n<h2>%1</h2>\n%2\n</section>\n").arg(kVoice, mediaHtml(site, route, *p.voice, false));
    if (p.video)
        out += QStringLiteral("<section>\n<h2>%1</h2>\n%2\n</section>\n").arg(kVideo, mediaHtml(site, route, *p.video, true));
    out += QStringLiteral("</div>\n<nav class=\"pager\">");
    if (index > 0)
        out += QStringLiteral("<a href=\"%1\">%2</a>")
                   .arg(site.href(route, QStringLiteral("p/%1").arg(group[index - 1].id)), escapeHtml(group[index - 1].name));
    out += QStringLiteral("<a class=\"all\" href=\"%1\">%2</a>")
               .arg(site.href(route, groupRoute),
                    groupRoute == u"teachers" ? QStringLiteral("全部老师") : QStringLiteral("全部同学"));
    if (index + 1 < group.size())
        out += QStringLiteral("<a href=\"%1\">%2</a>")
                   .arg(site.href(route, QStringLiteral("p/%1").arg(group[index + 1].id)), escapeHtml(group[index + 1].name));
    return out + QStringLiteral("</nav>\n</article>\n");
}

// Only the first corner that has a written photo becomes the cover image; the loop stops there.
// Its alt text is the first 40 characters of the corner's text.
QString coverHtml(const Site& site)
{
    const WebOptions& o = *site.options;
    QString out = QStringLiteral("<section class=\"cover\">\n<h1>%1</h1>\n").arg(escapeHtml(site.title));
    if (!site.subtitle.isEmpty())
        out += QStringLiteral("<p class=\"sub\">%1</p>\n").arg(escapeHtml(site.subtitle));
    for (const Corner& c : site.corners) {
        const QString stem = QStringLiteral("img/c%1").arg(c.id);
        if (site.photos.value(stem).written) {
            out += QStringLiteral("<p>%1</p>\n")
                       .arg(imageHtml(site, QStringLiteral("index"), stem, c.text.left(40), true,
                                      QStringLiteral("(max-width: 72rem) 100vw, 72rem")));
            break;
        }
    }
    out += QStringLiteral("<ul>\n");
    const auto item = [&](const QString& route, const QString& label) {
        out += QStringLiteral("<li><a href=\"%1\">%2</a></li>\n").arg(site.href(QStringLiteral("index"), route), label);
    };
    if (o.includeIntroduction && !site.introduction.isEmpty())
        item(QStringLiteral("intro"), QStringLiteral("学校简介"));
    if (o.includeTeachers)
        item(QStringLiteral("teachers"), QStringLiteral("老师（%1）").arg(site.teachers.size()));
    if (o.includeClassmates)
        item(QStringLiteral("classmates"), QStringLiteral("同学（%1）").arg(site.classmates.size()));
    if (o.includeCampus && !site.corners.isEmpty())
        item(QStringLiteral("campus"), QStringLiteral("校园一角"));
    if (o.includeTeachers || o.includeClassmates)
        item(QStringLiteral("names"), QStringLiteral("姓名索引"));
    return out + QStringLiteral("</ul>\n</section>\n");
}

// Every corner gets a section, with or without a photo; its text follows as paragraphs.
QString campusHtml(const Site& site)
{
    QString out = QStringLiteral("<h1>校园一角</h1>\n");
    for (const Corner& c : site.corners) {
        out += QStringLiteral("<section class=\"corner\">\n");
        const QString stem = QStringLiteral("img/c%1").arg(c.id);
        if (site.photos.value(stem).written) {
            out += QStringLiteral("<p>%1</p>\n").arg(imageHtml(site, QStringLiteral("campus"), stem, c.text.left(40), true,
                                                            QStringLiteral("(max-width: 72rem) 100vw, 72rem")));
        }
        out += paragraphsHtml(c.text) + QStringLiteral("</section>\n");
    }
    return out;
}

// The first letter of a name's pinyin, upper case; '#' for a name that reads as none.
QChar indexLetter(const QByteArray& syllables)
{
    for (char c : syllables) {
        if (c >= 'a' && c <= 'z')
            return QChar(c - 'a' + 'A');
        if (c != ' ')
            break;
    }
    return QLatin1Char('#');
}

// Teachers and classmates are merged and sorted by NameOrder, which returns indices into names.
// Grouping keeps that order within each letter. std::map orders the letters by QChar, and '#'
// sorts before 'A', so the "other" group comes first.
QString namesHtml(const Site& site, const NameOrder& order)
{
    QList<const Person*> everyone;
    for (const Person& p : site.teachers)
        everyone << &p;
    for (const Person& p : site.classmates)
        everyone << &p;
    QList<QString> names;
    for (const Person* p : everyone)
        names << p->name;
    std::map<QChar, QList<const Person*>> byLetter;
    for (int i : order.sorted(names))
        byLetter[indexLetter(everyone[i]->syllables)] << everyone[i];
    QString letters = QStringLiteral("<nav class=\"letters\">");
    QString lists;
    for (const auto& [letter, people] : byLetter) {
        const QString anchor = letter == u'#' ? QStringLiteral("other") : QStringLiteral("letter-") + letter;
        // In the protected shell a fragment address is a route; the letters are then plain headings.
        if (!site.sealed)
            letters += QStringLiteral("<a href=\"#%1\">%2</a>").arg(anchor, QString(letter));
        lists += QStringLiteral("<h2 id=\"%1\">%2</h2>\n<ul class=\"names\">\n").arg(anchor, QString(letter));
        for (const Person* p : people) {
            lists += QStringLiteral("<li><a href=\"%1\">%2</a>%3</li>\n")
                         .arg(site.href(QStringLiteral("names"), QStringLiteral("p/%1").arg(p->id)), escapeHtml(p->name),
                              p->teacher ? QStringLiteral("（老师）") : QString());
        }
        lists += QStringLiteral("</ul>\n");
    }
    letters += QStringLiteral("</nav>\n");
    return QStringLiteral("<h1>姓名索引</h1>\n") + (site.sealed ? QString() : letters) + lists;
}

// ------------------------------------------------------------------------------------------------ writing files

class Writer {
public:
    // The key is not owned; exportWebBook keeps it alive for the whole export. A null key means a
    // plain site.
    Writer(QString folder, const QByteArray* key) : m_folder(std::move(folder)), m_key(key) {}

    const QString& folder() const { return m_folder; }
    bool sealed() const { return m_key != nullptr; }

    // Creates the parent folders on every call, because routes such as "p/3" and stems such as
    // "img/3-large" need subfolders. A short write or a failed flush is reported with the file's
    // error text.
    Status write(const QString& relative, const QByteArray& bytes) const
    {
        const QString path = m_folder + QLatin1Char('/') + relative;
        const QString dir = QFileInfo(path).path();
        if (!QDir().mkpath(dir))
            return Status::error(Code::WebNotWritten, {.path = dir});
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
            !file.flush())
            return Status::error(Code::WebNotWritten, {.path = path, .reason = file.errorString()});
        return Status::ok();
    }

    // An item of a protected site as a classic script under data/: "page:p/3" → data/p/3.js.
    Status writeSealed(const QString& label, const QString& name, const QByteArray& plain) const
    {
        Result<QByteArray> s = seal(*m_key, label.toUtf8(), plain);
        if (!s)
            return s.status();
        return write(QStringLiteral("data/") + name + QStringLiteral(".js"),
                     "mbSealed(\"" + label.toUtf8() + "\",\"" + sealedText(*s) + "\");\n");
    }

private:
    QString m_folder;
    const QByteArray* m_key;
};

// The image is converted to RGB888 first, so any alpha is dropped. On failure the result is empty,
// and writePhoto treats that as an unreadable photo.
QByteArray encodeJpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    // Optimised tables make the file a tenth smaller for little time; a progressive scan would cost more time
    // than all the rest of the encoding.
    writer.setOptimizedWrite(true);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)))
        return {};
    return bytes;
}

// A photo, or the screen copy the book keeps beside it.
struct PhotoBytes {
    QByteArray bytes;
    bool screenCopy = false;
};

// Decodes a photo once at the large width (the decoder scales in its DCT where it can) and derives the small one.
// A screen copy that is already the large photo, encoded as this site would encode it, is written as it is.
// Failures to read are results, not errors; a failure to write is an error.
Result<PhotoOut> writePhoto(const Writer& writer, const WebOptions& options, const QString& stem, const PhotoBytes& photo)
{
    PhotoReader reader(photo.bytes);
    if (!reader.canShow())
        return PhotoOut{};
    // The bound lets a tall photo reach up to twice the large width in height before it is scaled
    // down.
    const QImage large = reader.read(QSize(options.largeWidth, options.largeWidth * 2));
    if (large.isNull())
        return PhotoOut{};
    // Stored bytes are reused only if all of these hold: the bytes are a screen copy; decoding did
    // not scale them down; the site's quality equals the one screen copies use; and the bytes
    // begin with the JPEG start marker.
    const bool largeAsStored = photo.screenCopy && large.size() == reader.naturalSize() &&
                               options.jpegQuality == kScreenCopyQuality && photo.bytes.startsWith("\xFF\xD8");
    // The small image is scaled from the already decoded large one rather than decoded again. A
    // photo no wider than the small width is used for both, which imageHtml detects and writes as
    // a single candidate.
    const QImage small = large.width() > options.smallWidth
                             ? large.scaledToWidth(options.smallWidth, Qt::SmoothTransformation)
                             : large;
    for (const auto& [image, suffix] : {std::pair{&large, QStringLiteral("-large")}, std::pair{&small, QStringLiteral("-small")}}) {
        const QByteArray jpeg = largeAsStored && image == &large ? photo.bytes : encodeJpeg(*image, options.jpegQuality);
        if (jpeg.isEmpty())
            return PhotoOut{};
        // Sealed, "img/3" plus "-large" is stored as data/img/3-large.js under the label
        // "blob:img/3-large"; plain, it becomes img/3-large.jpg.
        const Status s = writer.sealed() ? writer.writeSealed(QStringLiteral("blob:") + stem + suffix, stem + suffix, jpeg)
                                         : writer.write(stem + suffix + QStringLiteral(".jpg"), jpeg);
        if (!s)
            return s;
    }
    // The large image is written before the small one. A write error midway returns early and may
    // leave the large file behind.
    return PhotoOut{true, small.size(), large.size()};
}

// The screen copy when the book keeps one that can be shown, else the photo.
PhotoBytes photoBytes(const BookRecord& record, QIODevice* photo)
{
    // The screen copy is preferred only when PhotoReader can show it; otherwise the photo device
    // is read to its end on the calling thread.
    if (!record.screenCopy().isEmpty() && PhotoReader(record.screenCopy()).canShow())
        return {record.screenCopy(), true};
    return {photo->readAll(), false};
}

// Photos are decoded on every core while the book is read on the caller's thread; a few wait in memory at most.
class PhotoWorkers {
public:
    PhotoWorkers(const Writer& writer, const WebOptions& options) : m_writer(writer), m_options(options)
    {
        m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        // Twice the thread count in slots: add blocks the reading thread once that many photos are
        // queued or running, which bounds how many photo byte arrays sit in memory.
        m_slots.release(m_pool.maxThreadCount() * 2);
    }
    ~PhotoWorkers() { finish(); }

    void add(const QString& stem, PhotoBytes photo)
    {
        m_slots.acquire();
        m_pool.start([this, stem, photo = std::move(photo)] {
            // After cancel, a task still runs but writes nothing; it yields an unwritten PhotoOut
            // so that the count and the slot still move on.
            Result<PhotoOut> out = m_cancelled.load() ? Result<PhotoOut>(PhotoOut{}) : writePhoto(m_writer, m_options, stem, photo);
            {
                QMutexLocker lock(&m_mutex);
                if (out)
                    m_done.insert(stem, out.value());
                else if (m_failure.isOk())
                    m_failure = out.status();
            }
            // Counted for every task, whether it succeeded, failed or was cancelled; report adds
            // it to the progress.
            ++m_finished;
            m_slots.release();
        });
    }
    // Waits a little; true when every photo is done.
    bool wait(int ms) { return m_pool.waitForDone(ms); }
    void cancel() { m_cancelled = true; }
    void finish() { m_pool.waitForDone(); }
    int finished() const { return m_finished.load(); }
    Status failure()
    {
        QMutexLocker lock(&m_mutex);
        return m_failure;
    }
    QHash<QString, PhotoOut> results()
    {
        QMutexLocker lock(&m_mutex);
        return m_done;
    }

private:
    const Writer& m_writer;
    const WebOptions& m_options;
    QThreadPool m_pool;
    QSemaphore m_slots;
    QMutex m_mutex;
    QHash<QString, PhotoOut> m_done;
    Status m_failure;
    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_finished{0};
};

// Counts regular and hidden files in every subfolder; it is run on the staging folder before the
// move.
qint64 folderBytes(const QString& folder)
{
    qint64 total = 0;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

// Puts the finished site in place of the target; an existing target is set aside first and removed only once the
// new site is there, and put back when the move fails.
Status moveIntoPlace(const QString& staging, const QString& target)
{
    const QFileInfo info(target);
    QDir parent = info.dir();
    if (!info.exists()) {
        if (!parent.rename(staging, target))
            return Status::error(Code::WebNotMoved, {.path = staging, .other = target});
        return Status::ok();
    }
    QString aside;
    for (int i = 0;; ++i) {
        aside = parent.filePath(QStringLiteral(".%1.old-%2").arg(info.fileName()).arg(i));
        if (!QFileInfo::exists(aside))
            break;
    }
    if (!parent.rename(target, aside))
        return Status::error(Code::WebNotMoved, {.path = staging, .other = target});
    if (!parent.rename(staging, target)) {
        (void)parent.rename(aside, target);
        return Status::error(Code::WebNotMoved, {.path = staging, .other = target});
    }
    // The new site is already in place, so a failed removal is not reported.
    QDir(aside).removeRecursively();
    return Status::ok();
}

struct Counts {
    int teachers = 0;
    int classmates = 0;
    int corners = 0;
};

} // namespace

Result<WebExportDone> exportWebBook(BookSession& session, const AppPaths& paths, const WebOptions& options,
                                    const QString& targetFolder, WebMediaConverter& converter,
                                    const WebProgress& progress)
{
    // A relative target is made absolute and clean before anything else, so that parent and
    // fileName below are reliable.
    const QString target = QDir::cleanPath(QFileInfo(targetFolder).absoluteFilePath());
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && !targetInfo.isDir())
        return Status::error(Code::WebTargetIsFile, {.path = target});
    const QString parent = targetInfo.path();
    if (!QDir().mkpath(parent))
        return Status::error(Code::WebNotWritten, {.path = parent});
    // The staging folder is a hidden sibling of the target, so the final rename stays inside one
    // folder. Until setAutoRemove(false), any early return deletes it along with everything
    // written so far.
    QTemporaryDir staging(parent + QStringLiteral("/.") + targetInfo.fileName() + QStringLiteral(".new-XXXXXX"));
    if (!staging.isValid())
        return Status::error(Code::WebNotWritten, {.path = parent, .reason = staging.errorString()});

    // Any non-empty password seals the whole site; the salt is fresh for each export.
    const bool sealed = !options.password.isEmpty();
    QByteArray key;
    QByteArray salt;
    if (sealed) {
        salt = sealRandomBytes(kSealSaltBytes);
        Result<QByteArray> k = deriveSealKey(options.password, salt, options.keyIterations);
        if (!k)
            return k.status();
        key = k.value();
    }
    const Writer writer(staging.path(), sealed ? &key : nullptr);
    // The photo workers write side by side into these.
    const QString photoFolder = staging.path() + (sealed ? QStringLiteral("/data/img") : QStringLiteral("/img"));
    // Created once, before any worker starts. If no photo is written, rmdir near the end removes
    // it, since it is then empty.
    if (!QDir().mkpath(photoFolder))
        return Status::error(Code::WebNotWritten, {.path = photoFolder});

    Result<std::unique_ptr<DatabaseBookSource>> opened = DatabaseBookSource::open(session);
    if (!opened)
        return opened.status();
    DatabaseBookSource& source = *opened.value();
    // The copy kept beside a large photo serves when it is no smaller than the site's large photos: decoding it
    // instead of the photo saves most of the export's time.
    source.setReadsScreenCopies(options.largeWidth <= kScreenCopyBound.width());

    Counts counts;
    const std::pair<Section, int*> sections[] = {{Section::Teachers, &counts.teachers},
                                                 {Section::Classmates, &counts.classmates},
                                                 {Section::Campus, &counts.corners}};
    // Same order as sections; counts are taken only for wanted sections, and their sum drives the
    // progress total.
    const bool wanted[] = {options.includeTeachers, options.includeClassmates, options.includeCampus};
    int records = 0;
    for (int i = 0; i < 3; ++i) {
        if (!wanted[i])
            continue;
        Result<int> n = source.count(sections[i].first);
        if (!n)
            return n.status();
        *sections[i].second = n.value();
        records += n.value();
    }
    // A step per record read, per record's photo done and one for the pages.
    const int total = records * 2 + 1;
    int read = 0;
    bool cancelled = false;
    // Caps what it reports at total - 1, so 100% comes only from the final progress call. Once the
    // callback returns false, it is never called again and every later report returns false.
    const auto report = [&](int photosDone) {
        if (progress && !cancelled && !progress(std::min(read + photosDone, total - 1), total))
            cancelled = true;
        return !cancelled;
    };
    if (!report(0))
        return Status::error(Code::WebCancelled);

    QTextDocument introduction;
    if (options.includeIntroduction) {
        if (Status s = source.loadIntroduction(&introduction); !s)
            return Status::error(Code::IntroCannotRead, s);
    }

    Site site;
    site.options = &options;
    site.sealed = sealed;
    // A title that is blank after trimming falls back to one taken from the introduction document.
    site.title = options.title.trimmed().isEmpty() ? defaultBookTitle(introduction) : options.title.trimmed();
    {
        QStringList sub;
        if (!options.school.trimmed().isEmpty())
            sub << options.school.trimmed();
        if (!options.className.trimmed().isEmpty())
            sub << options.className.trimmed();
        sub << QStringLiteral("%1年").arg(coverYear(site.title, options.year));
        site.subtitle = sub.join(QStringLiteral(" · "));
    }
    if (options.includeIntroduction)
        site.introduction = documentHtml(introduction);

    WebExportDone done;
    // A maker of its own: the shared one may be busy on the window's thread while the export runs on another.
    const PinyinKeyMaker keys;
    // Shared by people and corners, so every id is unique across sections and starts at 1.
    int nextId = 0;
    int photoRecords = 0;
    // Maps each photo stem to the name used when listing that photo as skipped; a corner uses the
    // first 20 characters of its text.
    QHash<QString, QString> photoOwners; // stem → whose
    {
        PhotoWorkers workers(writer, options);
        Status failure;
        const auto visitPeople = [&](bool teacher, QList<Person>& into) {
            // The visitor returns report's answer, so it returns false once the user has
            // cancelled.
            return [&, teacher](const BookRecord& record) {
                Person p;
                p.id = ++nextId;
                p.teacher = teacher;
                p.name = record.text(kName);
                const PersonKeys k = keys.keys(p.name);
                p.searchName = k.name;
                p.syllables = k.syllables;
                for (const Field& f : fieldsOf(teacher)) {
                    const QString value = record.text(f.column);
                    // Empty values are left out, and so are personal details not switched on in
                    // options.details.
                    if (value.isEmpty() || (f.detail && !chosen(options.details, f.column)))
                        continue;
                    (f.longText ? p.texts : p.details).append({f.column, shownValue(f.column, value)});
                }
                // The stored file name goes into Media::file for now; convert replaces it with the
                // converter's output name and fills in the type.
                if (options.includeVoice && !record.text(kVoice).isEmpty())
                    p.voice = Media{QStringLiteral("media/%1-voice").arg(p.id), record.text(kVoice), {}};
                if (options.includeVideo && !record.text(kVideo).isEmpty())
                    p.video = Media{QStringLiteral("media/%1-video").arg(p.id), record.text(kVideo), {}};
                if (QIODevice* photo = record.photo()) {
                    const QString stem = QStringLiteral("img/%1").arg(p.id);
                    photoOwners.insert(stem, p.name);
                    ++photoRecords;
                    // May block here until a worker slot frees up; the photo bytes are read on
                    // this thread before the call.
                    workers.add(stem, photoBytes(record, photo));
                } else {
                    ++read; // no photo to wait for
                }
                into.append(std::move(p));
                ++read;
                return report(workers.finished());
            };
        };
        if (options.includeTeachers)
            failure = source.forEach(Section::Teachers, visitPeople(true, site.teachers));
        if (failure && !cancelled && options.includeClassmates)
            failure = source.forEach(Section::Classmates, visitPeople(false, site.classmates));
        if (failure && !cancelled && options.includeCampus) {
            failure = source.forEach(Section::Campus, [&](const BookRecord& record) {
                Corner c{++nextId, record.text(kCampusText)};
                if (QIODevice* photo = record.photo()) {
                    const QString stem = QStringLiteral("img/c%1").arg(c.id);
                    photoOwners.insert(stem, c.text.left(20));
                    ++photoRecords;
                    workers.add(stem, photoBytes(record, photo));
                } else {
                    ++read;
                }
                site.corners.append(std::move(c));
                ++read;
                return report(workers.finished());
            });
        }
        // When reading failed or was cancelled, queued photos are finished without decoding,
        // instead of going through the slow path.
        if (!failure || cancelled)
            workers.cancel();

        // The messages are converted while the photos are decoded.
        const auto convert = [&](Person& p, std::optional<Media>& media, MediaKind kind) {
            if (!media || cancelled || !failure)
                return;
            const WebSkipped::Kind skipKind = kind == MediaKind::Voice ? WebSkipped::Kind::Voice : WebSkipped::Kind::Video;
            const std::optional<QString> file = mediaFilePath(mediaFolder(paths, kind), media->file);
            if (!file || !QFileInfo(*file).isFile()) {
                done.skipped.append({skipKind, p.name, Status::error(Code::WebMediaMissing, {.name = media->file})});
                media.reset();
                return;
            }
            // A path without an extension: the converter picks the final name, and Media::file is
            // then taken from what it reports.
            const QString stem = writer.folder() + QLatin1Char('/') + media->name;
            if (!QDir().mkpath(QFileInfo(stem).path())) {
                failure = Status::error(Code::WebNotWritten, {.path = QFileInfo(stem).path()});
                return;
            }
            Result<WebMediaFile> out = converter.convert(kind == MediaKind::Voice ? WebMediaKind::Voice : WebMediaKind::Video,
                                                         *file, stem);
            if (!out) {
                done.skipped.append({skipKind, p.name, out.status()});
                media.reset();
                return;
            }
            media->mimeType = out->mimeType;
            media->file = QFileInfo(out->file).fileName();
            // When sealed, the converter's plain output is read back, deleted and stored again
            // only as data/media/<id>-voice.js or <id>-video.js.
            if (sealed) {
                QFile plain(out->file);
                if (!plain.open(QIODevice::ReadOnly)) {
                    failure = Status::error(Code::WebNotWritten, {.path = out->file, .reason = plain.errorString()});
                    return;
                }
                const QByteArray bytes = plain.readAll();
                plain.close();
                QFile::remove(out->file);
                if (Status s = writer.writeSealed(QStringLiteral("blob:") + media->name, media->name, bytes); !s)
                    failure = s;
            }
            ++done.media;
            report(workers.finished());
        };
        for (QList<Person>* group : {&site.teachers, &site.classmates}) {
            for (Person& p : *group) {
                convert(p, p.voice, MediaKind::Voice);
                convert(p, p.video, MediaKind::Video);
            }
        }
        // Checked again because a conversion may have failed or the user may have cancelled during
        // the conversions.
        if (!failure || cancelled)
            workers.cancel();
        // Polls every 50 ms so progress keeps moving while the last photos finish; a cancel here
        // makes the remaining tasks skip their work.
        while (!workers.wait(50)) {
            if (!report(workers.finished()))
                workers.cancel();
        }
        // A cancel outranks every error. After that, a reading or conversion failure comes before
        // a photo write failure.
        if (cancelled)
            return Status::error(Code::WebCancelled);
        if (!failure)
            return failure;
        if (Status s = workers.failure(); !s)
            return s;
        // Taken only after the pool is done, so the map is complete.
        site.photos = workers.results();
    }
    // Adds the second step for every photo record now that all photos are done, replacing
    // workers.finished(), which goes out of scope with the workers.
    read += photoRecords;

    for (auto it = photoOwners.cbegin(); it != photoOwners.cend(); ++it) {
        // A photo that was read but never written becomes a skipped entry under its owner's name.
        if (site.photos.value(it.key()).written)
            ++done.photos;
        else
            done.skipped.append({WebSkipped::Kind::Photo, it.value(), Status::error(Code::WebPhotoUnreadable, {.name = it.value()})});
    }

    // Each group is rebuilt in name order by moving people to the indices NameOrder returns. Ids
    // stay as they were, so routes and photo stems still match.
    const NameOrder order;
    for (QList<Person>* group : {&site.teachers, &site.classmates}) {
        QList<QString> names;
        for (const Person& p : *group)
            names << p.name;
        QList<Person> sorted;
        for (int i : order.sorted(names))
            sorted.append(std::move((*group)[i]));
        *group = std::move(sorted);
    }
    done.people = int(site.teachers.size() + site.classmates.size());

    // The pages: (route, heading, main content).
    struct Page {
        QString route;
        QString heading;
        QString body;
    };
    QList<Page> pages;
    // The cover is always written, even when every section is switched off.
    pages.append({QStringLiteral("index"), QString(), coverHtml(site)});
    if (options.includeIntroduction && !site.introduction.isEmpty())
        pages.append({QStringLiteral("intro"), QStringLiteral("学校简介"),
                      QStringLiteral("<h1>学校简介</h1>\n<div class=\"intro\">\n") + site.introduction + QStringLiteral("</div>\n")});
    if (options.includeTeachers)
        pages.append({QStringLiteral("teachers"), QStringLiteral("老师"),
                      QStringLiteral("<h1>老师</h1>\n") + gridHtml(site, QStringLiteral("teachers"), site.teachers)});
    if (options.includeClassmates)
        pages.append({QStringLiteral("classmates"), QStringLiteral("同学"),
                      QStringLiteral("<h1>同学</h1>\n") + gridHtml(site, QStringLiteral("classmates"), site.classmates)});
    // Person pages are made for both groups; a group that was not exported is empty and adds no
    // pages.
    for (const auto& [group, route] : {std::pair{&site.teachers, QStringLiteral("teachers")},
                                       std::pair{&site.classmates, QStringLiteral("classmates")}}) {
        for (qsizetype i = 0; i < group->size(); ++i)
            pages.append({QStringLiteral("p/%1").arg((*group)[i].id), (*group)[i].name, personHtml(site, *group, i, route)});
    }
    if (options.includeCampus && !site.corners.isEmpty())
        pages.append({QStringLiteral("campus"), QStringLiteral("校园一角"), campusHtml(site)});
    if (options.includeTeachers || options.includeClassmates)
        pages.append({QStringLiteral("names"), QStringLiteral("姓名索引"), namesHtml(site, order)});

    for (const Page& page : pages) {
        // Sealed pages hold only the header and main, since the shell supplies the head. The label
        // "page:<route>" and the file data/<route>.js are what the script's show asks for.
        const Status s = sealed ? writer.writeSealed(QStringLiteral("page:") + page.route, page.route,
                                                     (headerHtml(site, page.route) + QStringLiteral("<main>\n") + page.body +
                                                      QStringLiteral("</main>\n"))
                                                         .toUtf8())
                                : writer.write(page.route + QStringLiteral(".html"), pageHtml(site, page.route, page.heading, page.body));
        if (!s)
            return s;
    }
    // The salt goes in as Base64, which the script turns back into bytes with atob. The rounds
    // must equal the keyIterations that deriveSealKey used, or the browser derives a different
    // key.
    if (sealed) {
        // The shell names nothing of the class: its title is the site's kind, not the book's title.
        const QByteArray shell =
            QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                          "<meta name=\"generator\" content=\"memorybook\">\n"
                           "<title>纪念册</title>\n<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n"
                           "<form id=\"unlock\" data-salt=\"%1\" data-rounds=\"%2\">\n<h1>纪念册</h1>\n"
                           "<label for=\"password\">密码</label>\n"
                           "<input id=\"password\" type=\"password\" autocomplete=\"current-password\" required>\n"
                           "<button type=\"submit\">打开</button>\n"
                           "<p id=\"unlock-error\" data-text=\"密码不对\" hidden></p>\n</form>\n"
                           "<div id=\"content\"></div>\n<script src=\"site.js\"></script>\n</body>\n</html>\n")
                .arg(QString::fromLatin1(salt.toBase64()))
                .arg(options.keyIterations)
                .toUtf8();
        if (Status s = writer.write(QStringLiteral("index.html"), shell); !s)
            return s;
    }
    // The converter's plain output was sealed file by file; its folder is left empty.
    if (sealed)
        QDir(writer.folder() + QStringLiteral("/media")).removeRecursively();
    QDir(photoFolder).rmdir(photoFolder); // only when no photo was written
    if (Status s = writer.write(QStringLiteral("style.css"), siteStylesheet()); !s)
        return s;
    if (Status s = writer.write(QStringLiteral("site.js"), siteScript()); !s)
        return s;
    done.pages = int(pages.size());

    // The pages are written, so progress moves to its last step before the move.
    read = total - 1;
    if (!report(0))
        return Status::error(Code::WebCancelled);

    // Counted before the move, while the files are still in the staging folder.
    done.bytes = folderBytes(staging.path());
    if (Status s = moveIntoPlace(staging.path(), target); !s)
        return s;
    // The staging path now names nothing. Auto-removal is turned off so that the destructor does
    // not act on that path.
    staging.setAutoRemove(false);
    syncFolder(parent);
    done.folder = target;
    // Reported outside report, so 100% is sent even after the cap at total - 1; the return value
    // is ignored because the export is already done.
    if (progress)
        progress(total, total);
    return done;
}

} // namespace mb::web
