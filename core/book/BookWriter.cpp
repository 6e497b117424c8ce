/*
 * Paints the whole printed book onto any paged device and, for PDF export, into a file that
 * replaces its target only once complete. printBook and exportBookPdf both build a Renderer, call
 * prepare to load the introduction, settle the title and count progress steps, and then paint.
 * paint runs the cover, introduction, teachers, classmates, campus and index in turn, each only
 * while the parts before it succeeded and the user has not cancelled. People and campus corners
 * come from the BookSource one record at a time, and each printed person adds an IndexEntry with
 * the page they start on, so the index at the end can list them sorted. Areas hands out page space
 * for one person to a page or two; grid places six classmates to a page.
 */
#include "core/book/BookWriter.h"

#include "core/book/BookFonts.h"
#include "core/book/BookLayout.h"
#include "core/book/BookPhoto.h"
#include "core/book/CoverTitle.h"
#include "core/book/PageCanvas.h"
#include "core/book/TextFlow.h"
#include "core/photo/PhotoReader.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace mb {

namespace {

using bookfonts::Face;
using namespace bookcolours;

// Column names of the book's tables.
const QString kNameColumn = QStringLiteral("姓名");
const QString kSubject = QStringLiteral("执教课程");
const QString kBirthday = QStringLiteral("生日");
const QString kVoice = QStringLiteral("语音留言");
const QString kVideo = QStringLiteral("视频留言");
const QString kTeacherMessage = QStringLiteral("恩师留言");
const QString kClassmateMessage = QStringLiteral("同学赠言");
const QString kMotto = QStringLiteral("人生格言");
const QString kRespected = QStringLiteral("最尊敬的人");
const QString kNotes = QStringLiteral("备注");
const QString kCampusText = QStringLiteral("文字简介");

// The details beside a person's photo, in the order the record windows show them.
const QStringList& detailColumns(bool teacher)
{
    static const QStringList teacherColumns{
        QStringLiteral("性别"), kBirthday,           QStringLiteral("QQ"),       QStringLiteral("电话"),
        QStringLiteral("手机"), QStringLiteral("E-Mail"), QStringLiteral("工作单位"), QStringLiteral("家庭住址")};
    static const QStringList classmateColumns{
        QStringLiteral("性别"), QStringLiteral("学号"),   kBirthday, QStringLiteral("QQ"), QStringLiteral("电话"),
        QStringLiteral("手机"), QStringLiteral("E-Mail"), QStringLiteral("家庭住址")};
    return teacher ? teacherColumns : classmateColumns;
}

// Only the birthday is rewritten: an ISO date such as 2005-03-07 prints as 2005年3月7日, the numbers
// losing their leading zeros. A value that is not a valid ISO date, and every other column, prints
// as stored.
QString printedValue(const QString& column, const QString& value)
{
    if (column == kBirthday) {
        const QDate date = QDate::fromString(value, Qt::ISODate);
        if (date.isValid())
            return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day());
    }
    return value;
}

// A name column holds ten characters; a longer value (a book written by another program) is headed by its start so
// that a heading stays a heading. The whole value is still what the book holds.
constexpr qsizetype kHeadingNameLength = 64;

// An empty name gets a placeholder, so the page and the index still show something. A 70-character
// name is cut to its first 64 characters and an ellipsis is added.
QString headingName(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("（未填姓名）");
    if (name.size() <= kHeadingNameLength)
        return name;
    return name.left(kHeadingNameLength) + QStringLiteral("…");
}

// One line of the index: the name as headed (placeholder or shortened), whether it takes the
// teacher's tag, and the page the person starts on.
struct IndexEntry {
    QString name;
    bool teacher;
    int page;
};

// Hands out the areas people are printed in. A person starts on a fresh page; with two to a page, the next one
// takes the lower half when the one before ended in the upper half. Whoever needs more room carries on down the
// page and then on fresh pages, where the next person may again share the page.
class Areas {
public:
    // The section is the running head given to every page this object starts; halves turns on
    // sharing a page between two people.
    Areas(PageCanvas& canvas, QString section, bool halves)
        : m_canvas(canvas), m_section(std::move(section)), m_halves(halves)
    {
    }

    bool halves() const { return m_halves; }

    // Where the next person starts.
    Result<QRectF> start()
    {
        const QRectF body = m_canvas.body();
        const double gap = m_canvas.mm(10);
        const double middle = body.center().y();
        // The lower half is used only with two to a page, only once per page, and only when the
        // previous person ended at least half a gap above the middle. For example, with a body
        // from 0 to 1000 and a gap of 40, the middle is 500, so the previous end must be at most
        // 480, and the lower area runs from 520 to 1000.
        if (m_halves && m_lowerFree && m_end <= middle - gap / 2) {
            // Cleared so that a third person never shares the page; only freshPage sets it again.
            m_lowerFree = false;
            QPainter& p = m_canvas.painter();
            p.save();
            p.setPen(QPen(kRule, m_canvas.mm(0.3), Qt::DashLine));
            // The dashed divider spans the middle 60 percent of the body's width.
            p.drawLine(QPointF(body.left() + body.width() * 0.2, middle), QPointF(body.right() - body.width() * 0.2, middle));
            p.restore();
            return QRectF(body.left(), middle + gap / 2, body.width(), body.bottom() - middle - gap / 2);
        }
        return freshPage();
    }

    // Where a person who did not fit carries on.
    Result<QRectF> freshPage()
    {
        // A failed page start is handed back as the result's status, and the half-page state is
        // left as it was.
        if (Status s = m_canvas.startPage(m_section); !s)
            return s;
        m_lowerFree = true;
        return m_canvas.body();
    }

    // Where the person just printed ended on the current page.
    void ended(double y) { m_end = y; }

private:
    PageCanvas& m_canvas;
    QString m_section;
    bool m_halves;
    bool m_lowerFree = false;
    double m_end = 0;
};

class Renderer {
public:
    Renderer(BookSource& source, const BookOptions& options, const BookProgress& progress)
        : m_source(source), m_options(options), m_progress(progress)
    {
    }

    Status prepare();
    const QString& title() const { return m_title; }
    BookOutcome paint(QPagedPaintDevice& device);

private:
    bool advance();
    Status cover();
    Status introduction(QPagedPaintDevice& device);
    void coverTitle(const QRectF& area, double& y);
    bool coverPicture(const QRectF& frame);
    Status people(bool teachers);
    Status person(const BookRecord& record, bool teacher, Areas& areas);
    Status grid();
    void gridPerson(const BookRecord& record, const QRectF& cell);
    Status campus();
    Status corner(const BookRecord& record, Areas& areas);
    Status index();

    void heading(TextFlow& flow, const QString& text, bool compact);
    TextFlow::Style style(Face face, double points, const QColor& colour, Qt::Alignment alignment = Qt::AlignLeft,
                          double spacing = 1.25, bool bold = false) const
    {
        return {bookfonts::font(face, m_canvas->pt(points), bold), colour, alignment, spacing};
    }
    double lineHeight(const QFont& font) const { return QFontMetricsF(font, m_canvas->device()).height(); }
    void frameAround(const QRectF& picture);

    BookSource& m_source;
    BookOptions m_options;
    BookProgress m_progress;
    QString m_title;
    std::unique_ptr<QTextDocument> m_intro;
    int m_done = 0;
    int m_total = 0;
    bool m_cancelled = false;
    PageCanvas* m_canvas = nullptr;
    QList<IndexEntry> m_index;
    Status m_coverStatus;
};

// The introduction is loaded even when it is not printed, because its first line may give the
// title. A failure to load it is an error only when it is to be printed; otherwise the half-loaded
// document is emptied.
Status Renderer::prepare()
{
    m_intro = std::make_unique<QTextDocument>();
    const Status loaded = m_source.loadIntroduction(m_intro.get());
    if (!loaded) {
        if (m_options.includeIntroduction)
            return Status::error(Status::Code::IntroCannotRead, loaded);
        m_intro->clear(); // only its first line was wanted, for the title
    }
    m_title = m_options.title.simplified();
    if (m_title.isEmpty())
        m_title = defaultBookTitle(*m_intro);

    // Progress counts one step for the cover, one for a printed introduction, one per record in
    // each included section, and one for the index. With an introduction, 3 teachers, 30
    // classmates, 5 corners and the index, the total is 1+1+3+30+5+1 = 41.
    m_total = 1; // the cover
    if (m_options.includeIntroduction && !m_intro->isEmpty())
        ++m_total;
    const std::pair<bool, BookSource::Section> sections[] = {
        {m_options.includeTeachers, BookSource::Section::Teachers},
        {m_options.includeClassmates, BookSource::Section::Classmates},
        {m_options.includeCampus, BookSource::Section::Campus}};
    for (const auto& [included, section] : sections) {
        if (!included)
            continue;
        // A failure to count ends preparation before any page is painted.
        Result<int> n = m_source.count(section);
        if (!n)
            return n.status();
        m_total += n.value();
    }
    if (m_options.includeIndex)
        ++m_total;
    return Status::ok();
}

// Marks one step done. Once the callback has returned false, every later call returns false
// without calling it again.
bool Renderer::advance()
{
    if (m_cancelled)
        return false;
    ++m_done;
    // The book may have changed since it was counted; the total never falls behind what is done.
    m_total = qMax(m_total, m_done);
    if (m_progress && !m_progress(m_done, m_total))
        m_cancelled = true;
    return !m_cancelled;
}

BookOutcome Renderer::paint(QPagedPaintDevice& device)
{
    // The page size is set on the device before painting starts; a device that refuses it yields
    // no pages.
    if (!device.setPageLayout(PageCanvas::pageLayout(m_options.pageSize)))
        return {Status::error(Status::Code::PaperUnsupported), false, 0};
    QPainter painter;
    if (!painter.begin(&device))
        return {Status::error(Status::Code::DeviceNotWritable), false, 0};
    painter.setRenderHint(QPainter::Antialiasing);
    PageCanvas canvas(device, painter, m_title);
    m_canvas = &canvas;

    // A first call with nothing done tells the caller the total and lets it cancel before the
    // cover is drawn.
    if (m_progress && !m_progress(0, m_total))
        m_cancelled = true;
    Status status;
    // Each part runs only while every part before it succeeded and nothing was cancelled, so
    // status keeps the first failure.
    const auto run = [&](const std::function<Status()>& part) {
        if (status && !m_cancelled)
            status = part();
    };
    run([&] { return cover(); });
    if (m_options.includeIntroduction && !m_intro->isEmpty())
        run([&] { return introduction(device); });
    if (m_options.includeTeachers)
        run([&] { return people(true); });
    if (m_options.includeClassmates)
        run([&] { return people(false); });
    if (m_options.includeCampus)
        run([&] { return campus(); });
    if (m_options.includeIndex)
        run([&] { return index(); });

    // The painter is ended before returning; m_canvas is cleared because the canvas lives only for
    // this call.
    painter.end();
    m_canvas = nullptr;
    // A cancel wins over any failure: it is reported as BookCancelled with the cancelled flag set
    // and the number of pages reached.
    if (m_cancelled)
        return {Status::error(Status::Code::BookCancelled), true, canvas.pageNumber()};
    return {status, false, canvas.pageNumber()};
}

void Renderer::frameAround(const QRectF& picture)
{
    QPainter& p = m_canvas->painter();
    p.save();
    p.setPen(QPen(kRule, m_canvas->mm(0.3)));
    p.setBrush(Qt::NoBrush);
    p.drawRect(picture);
    p.restore();
}

void Renderer::heading(TextFlow& flow, const QString& text, bool compact)
{
    // Compact headings, used on half pages, are a point smaller and have tighter space around
    // them.
    const TextFlow::Style s = style(Face::Sans, compact ? 10 : 11, kAccent, Qt::AlignLeft, 1.0, true);
    flow.space(m_canvas->mm(compact ? 3 : 5));
    // A heading stays with at least two lines of what it heads.
    flow.keepRoom(lineHeight(s.font) + m_canvas->mm(compact ? 11 : 14));
    flow.paragraph(text, s);
    flow.space(m_canvas->mm(compact ? 1.2 : 1.8));
}

Status Renderer::cover()
{
    // The cover page is started with an empty section name.
    if (Status s = m_canvas->startPage({}); !s)
        return s;
    QPainter& p = m_canvas->painter();
    const QRectF page = m_canvas->page();
    p.save();
    p.setPen(QPen(kAccent, m_canvas->mm(0.8)));
    p.drawRect(page);
    p.setPen(QPen(kAccent, m_canvas->mm(0.25)));
    // A thin second border 2 mm inside the heavy outer one.
    p.drawRect(page.adjusted(m_canvas->mm(2), m_canvas->mm(2), -m_canvas->mm(2), -m_canvas->mm(2)));
    p.restore();

    const double side = m_canvas->mm(16);
    // The inner area starts 9 percent down the page, keeps 16 mm from each side, and ends 16 mm
    // above the bottom edge.
    const QRectF inner(page.left() + side, page.top() + page.height() * 0.09, page.width() - 2 * side,
                       page.height() * 0.91 - m_canvas->mm(16));
    double y = inner.top();
    coverTitle(inner, y);

    y += m_canvas->mm(5);
    p.save();
    p.setPen(QPen(kAccent, m_canvas->mm(0.6)));
    p.drawLine(QPointF(inner.center().x() - m_canvas->mm(14), y), QPointF(inner.center().x() + m_canvas->mm(14), y));
    p.restore();
    y += m_canvas->mm(6);

    const auto centredLine = [&](const QString& text, const TextFlow::Style& s) {
        const QFontMetricsF metrics(s.font, m_canvas->device());
        p.setFont(s.font);
        p.setPen(s.colour);
        // Each cover line stays on one line and is cut with an ellipsis rather than wrapped.
        const QString shown = metrics.elidedText(text, Qt::ElideRight, inner.width());
        p.drawText(QRectF(inner.left(), y, inner.width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop, shown);
        y += metrics.height() * s.lineSpacing;
    };
    QStringList names;
    // The school and the class are joined by an ideographic space; when both are empty their line
    // is dropped, but the year line always prints.
    for (const QString& part : {m_options.school.simplified(), m_options.className.simplified()}) {
        if (!part.isEmpty())
            names << part;
    }
    if (!names.isEmpty())
        centredLine(names.join(QStringLiteral("　")), style(Face::Serif, 17, kInk, Qt::AlignHCenter, 1.5));
    centredLine(QStringLiteral("%1 届").arg(coverYear(m_title, m_options.year)),
                style(Face::Sans, 15, kQuiet, Qt::AlignHCenter, 1.0));

    const double top = y + m_canvas->mm(10);
    const QRectF frame(inner.left(), top, inner.width(), inner.bottom() - top);
    // A cover without a picture is still a cover; only an error from reading the campus section
    // stops the book here.
    if (!coverPicture(frame) && !m_coverStatus)
        return m_coverStatus;
    // A cancel here reaches run through m_cancelled, so the return value is not needed.
    advance();
    return Status::ok();
}

void Renderer::coverTitle(const QRectF& area, double& y)
{
    QPainter& p = m_canvas->painter();
    const auto measureWith = [this](const QFont& font) {
        // The metrics are captured by value, so each trial size measures with its own font.
        return [metrics = QFontMetricsF(font, m_canvas->device())](QStringView text) {
            return metrics.horizontalAdvance(text.toString());
        };
    };
    // As large as the title allows: smaller type before a fourth line, a fourth line before a break inside a word.
    QStringList lines;
    QFont font;
    // Sizes are tried from 30 pt down to 18 pt. Above 20 pt at most three lines are allowed, below
    // it four, and an empty result from titleLines counts as no fit.
    for (const double size : {30.0, 27.0, 24.0, 21.0, 18.0}) {
        font = bookfonts::font(Face::Sans, m_canvas->pt(size), true);
        lines = titleLines(m_title, area.width(), measureWith(font), size > 20 ? 3 : 4);
        if (!lines.isEmpty())
            break;
    }
    const QFontMetricsF metrics(font, m_canvas->device());
    // Here font is the 18 pt one the loop ended on. The title is cut to 3.6 times the area's width
    // before it is flowed.
    if (lines.isEmpty()) {
        // A word wider than the page, or a paragraph for a title: lines broken where they must be, four at most.
        TextFlow flow(p, area, [area]() -> Result<QRectF> { return area; });
        flow.paragraph(metrics.elidedText(m_title, Qt::ElideRight, area.width() * 3.6),
                       {font, kAccent, Qt::AlignHCenter, 1.2});
        y = flow.y();
        return;
    }
    p.setFont(font);
    p.setPen(kAccent);
    for (const QString& line : std::as_const(lines)) {
        p.drawText(QRectF(area.left(), y, area.width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop, line);
        y += metrics.height() * 1.2;
    }
    // Takes back the extra 0.2 line of spacing after the last line, so y ends at the bottom of the
    // last line's text.
    y -= metrics.height() * 0.2;
}

bool Renderer::coverPicture(const QRectF& frame)
{
    QPainter& p = m_canvas->painter();
    // The natural size is read first so that the fitted height is known before drawing, to centre
    // the picture down the frame.
    const auto place = [&](QIODevice* photo) {
        const QSize natural = PhotoReader(photo).naturalSize();
        const QRectF fitted = bookphoto::fitInFrame(QSizeF(natural), frame);
        if (fitted.isEmpty())
            return false;
        // A wide photo sits in the middle of the space left, not under the year with the space below it empty.
        const QRectF centred = fitted.translated(0, (frame.height() - fitted.height()) / 2);
        const QRectF shown = bookphoto::draw(p, m_canvas->dpi(), photo, centred);
        if (shown.isEmpty())
            return false;
        frameAround(shown);
        return true;
    };
    // The picture the user chose; one that cannot be read leaves the choice to the campus corners.
    if (!m_options.coverImage.isEmpty()) {
        QFile file(m_options.coverImage);
        if (file.open(QIODevice::ReadOnly) && place(&file))
            return true;
    }
    // The first campus corner with a photo that can be shown, whether or not the corners are printed.
    bool placed = false;
    // The corners are walked in book order and the walk stops at the first photo that is placed; a
    // corner whose photo cannot be shown is passed over.
    m_coverStatus = m_source.forEach(BookSource::Section::Campus, [&](const BookRecord& record) {
        if (!record.photo())
            return true;
        placed = place(record.photo());
        return !placed;
    });
    return placed;
}

// The document is laid out at the body's size and painted one page-high slice at a time. For page
// i the painter is shifted up by i body heights and clipped to that slice, so with a body 900 high
// the second page shows document heights 900 to 1800 at the body's top.
Status Renderer::introduction(QPagedPaintDevice& device)
{
    QTextDocument& doc = *m_intro;
    bookfonts::makePrintable(&doc);
    QFont base = doc.defaultFont();
    base.setPointSizeF(m_canvas->pt(11));
    doc.setDefaultFont(base);
    // Laying out against the printing device makes the measured text match what is painted, so
    // that the page breaks land where the slices are cut.
    doc.documentLayout()->setPaintDevice(&device);
    // With no margin, page i of the document covers exactly heights i to i+1 times the body
    // height.
    doc.setDocumentMargin(0);
    const QRectF body = m_canvas->body();
    doc.setPageSize(body.size());

    QPainter& p = m_canvas->painter();
    const int pages = doc.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (Status s = m_canvas->startPage(QStringLiteral("学校简介")); !s)
            return s;
        p.save();
        p.translate(body.left(), body.top() - i * body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, i * body.height(), body.width(), body.height());
        context.palette.setColor(QPalette::Text, kInk);
        p.setClipRect(context.clip);
        doc.documentLayout()->draw(&p, context);
        p.restore();
    }
    advance();
    return Status::ok();
}

Status Renderer::people(bool teachers)
{
    // Teachers always have a page each; classmates go to the grid when six to a page is chosen,
    // and share pages only with two to a page.
    if (!teachers && m_options.classmateLayout == ClassmateLayout::SixPerPage)
        return grid();
    const bool halves = !teachers && m_options.classmateLayout == ClassmateLayout::TwoPerPage;
    Areas areas(*m_canvas, teachers ? QStringLiteral("恩师") : QStringLiteral("同学"), halves);
    Status failure = Status::ok();
    const Status read = m_source.forEach(
        teachers ? BookSource::Section::Teachers : BookSource::Section::Classmates, [&](const BookRecord& record) {
            failure = person(record, teachers, areas);
            // The walk stops on a layout failure or a cancel. A read error from forEach is
            // returned in preference to failure.
            return failure.isOk() && advance();
        });
    return read ? failure : read;
}

Status Renderer::person(const BookRecord& record, bool teacher, Areas& areas)
{
    Result<QRectF> first = areas.start();
    if (!first)
        return first.status();
    const QRectF area = first.value();
    const QString name = headingName(record.text(kNameColumn));
    // The index records the page the person starts on, read after start() may have opened a new
    // page.
    m_index.append({name, teacher, m_canvas->pageNumber()});

    QPainter& p = m_canvas->painter();
    const bool compact = areas.halves();
    // A page to oneself is a portrait page: the photo large, the details beside it.
    const double frameWidth = m_canvas->mm(compact ? 36 : 76) * m_canvas->scale();
    const QRectF frame(area.topLeft(), QSizeF(frameWidth, qMin(frameWidth * 4 / 3, area.height() * 0.75)));
    const QRectF shown = bookphoto::draw(p, m_canvas->dpi(), record.photo(), frame, record.screenCopy());
    if (!shown.isEmpty())
        frameAround(shown);

    const TextFlow::Style continued = style(Face::Sans, 10, kQuiet);
    // Each overflow page starts with the name, then "（续）" and a rule, and the text carries on 3 mm
    // below the rule.
    TextFlow flow(p, area, [&]() -> Result<QRectF> {
        Result<QRectF> next = areas.freshPage();
        if (!next)
            return next;
        // A continued page says whose it is.
        // One line whatever the name: a heading that ran over its page would repeat on every following one.
        TextFlow head(p, next.value(), [next]() -> Result<QRectF> { return next.value(); });
        const QString suffix = QStringLiteral("（续）");
        const QFontMetricsF metrics(continued.font, p.device());
        // The name is cut to the width left after the suffix, less one unit, so that the name and
        // the suffix always share one line.
        head.paragraph(metrics.elidedText(name, Qt::ElideRight,
                                          next.value().width() - metrics.horizontalAdvance(suffix) - 1) +
                           suffix,
                       continued);
        head.rule(kRule, m_canvas->mm(0.25));
        return next.value().adjusted(0, head.y() - next.value().top() + m_canvas->mm(3), 0, 0);
    });
    if (!shown.isEmpty())
        flow.setPicture(QRectF(frame.left(), frame.top(), frame.width(), shown.bottom() - frame.top()),
                        m_canvas->mm(compact ? 6 : 8));

    flow.paragraph(name, style(Face::Sans, compact ? 19 : 24, kAccent, Qt::AlignLeft, 1.1, true));
    if (teacher && !record.text(kSubject).isEmpty()) {
        flow.space(m_canvas->mm(1));
        flow.paragraph(QStringLiteral("执教课程　%1").arg(record.text(kSubject)), style(Face::Sans, 12, kQuiet));
    }
    flow.space(m_canvas->mm(1));
    flow.rule(kAccent, m_canvas->mm(0.6), m_canvas->mm(24));
    flow.space(m_canvas->mm(compact ? 1 : 2));

    const TextFlow::Style label = style(Face::Sans, 9.5, kQuiet);
    const TextFlow::Style value = style(Face::Sans, 10, kInk, Qt::AlignLeft, 1.35);
    // Half a page has no room for headed blocks: the motto and the person most respected join the details.
    const bool mottoBeside = compact && !teacher;
    // Every label takes the width of the widest label text that can appear, plus 4 mm, so that the
    // values line up: that is "家庭住址", or "最尊敬的人" when it joins the details.
    const double labelWidth =
        QFontMetricsF(label.font, m_canvas->device())
            .horizontalAdvance(mottoBeside ? kRespected : QStringLiteral("家庭住址")) +
        m_canvas->mm(4);
    for (const QString& column : detailColumns(teacher)) {
        const QString text = record.text(column);
        if (!text.isEmpty()) {
            flow.field(column, label, labelWidth, printedValue(column, text), value);
            flow.space(m_canvas->mm(compact ? 0.8 : 1.6));
        }
    }
    if (mottoBeside) {
        if (!record.text(kMotto).isEmpty()) {
            flow.field(kMotto, label, labelWidth, QStringLiteral("“%1”").arg(record.text(kMotto)),
                       style(Face::Kai, 11, kInk, Qt::AlignLeft, 1.35));
            flow.space(m_canvas->mm(0.8));
        }
        if (!record.text(kRespected).isEmpty()) {
            flow.field(kRespected, label, labelWidth, record.text(kRespected), value);
            flow.space(m_canvas->mm(0.8));
        }
    }
    // Voice and video do not print; the page says that the electronic book has them.
    QStringList media;
    if (!record.text(kVoice).isEmpty())
        media << QStringLiteral("有语音留言");
    if (!record.text(kVideo).isEmpty())
        media << QStringLiteral("有视频留言");
    if (!media.isEmpty()) {
        flow.space(m_canvas->mm(1.5));
        flow.paragraph(QStringLiteral("♪ ") + media.join(QStringLiteral("　")), style(Face::Sans, 9.5, kAccent));
    }
    flow.belowPicture(m_canvas->mm(compact ? 3 : 5));

    if (!teacher && !mottoBeside) {
        if (!record.text(kMotto).isEmpty()) {
            heading(flow, kMotto, compact);
            flow.paragraph(QStringLiteral("“%1”").arg(record.text(kMotto)),
                           style(Face::Kai, 13.5, kInk, Qt::AlignLeft, 1.4));
        }
        if (!record.text(kRespected).isEmpty()) {
            heading(flow, kRespected, compact);
            flow.paragraph(record.text(kRespected), style(Face::Serif, 11, kInk, Qt::AlignLeft, 1.4));
        }
    }
    const QString& messageColumn = teacher ? kTeacherMessage : kClassmateMessage;
    if (const QString message = record.text(messageColumn); !message.isEmpty()) {
        heading(flow, messageColumn, compact);
        // A teacher's words to the class are the heart of the page and are set large; on a page of one's own the
        // message is set as large as the room left on the page allows, so that the page is full.
        const double spacing = teacher ? 1.55 : compact ? 1.45 : 1.5;
        // These base sizes are used on half pages, on teacher pages and whenever the text has
        // already moved past the first area.
        double size = teacher ? 17 : compact ? 11 : 12.5;
        // The fitting runs only on a full page, and only while the text is still in its first
        // area; once it has overflowed, the base size is kept.
        if (!compact && flow.area() == area) {
            double room = area.bottom() - flow.y();
            // When there are notes, room is kept for them: their text height plus 12 mm for their
            // heading.
            if (!record.text(kNotes).isEmpty()) {
                room -= m_canvas->mm(12) + TextFlow::height(record.text(kNotes), style(Face::Serif, 10, kInk),
                                                            area.width(), m_canvas->device());
            }
            // The largest half point size that fits, found in a few settings of the text: a larger size never
            // takes less room.
            const int largest = int((teacher ? 24 : 22) * 2);
            // A binary search in half points. A classmate starts with low 25 (12.5 pt) and high
            // 45; the first try is 35 (17.5 pt), and the search ends on the largest size up to 22
            // pt that fits, or 12.5 pt when none larger does.
            int low = int(size * 2); // fits, or is the smallest allowed
            int high = largest + 1;  // does not fit
            while (high - low > 1) {
                const int middle = (low + high) / 2;
                const double needed =
                    TextFlow::height(message, style(Face::Kai, middle / 2.0, kInk, Qt::AlignJustify, spacing),
                                     area.width(), m_canvas->device());
                (needed <= room ? low : high) = middle;
            }
            size = low / 2.0;
        }
        flow.paragraph(message, style(Face::Kai, size, kInk, Qt::AlignJustify, spacing));
    }
    if (!record.text(kNotes).isEmpty()) {
        heading(flow, kNotes, compact);
        flow.paragraph(record.text(kNotes), style(Face::Serif, compact ? 9.5 : 10, kInk, Qt::AlignJustify, 1.4));
    }
    // The end is recorded so that the next person can decide whether the lower half is free.
    areas.ended(flow.y());
    return flow.status();
}

Status Renderer::grid()
{
    const QString section = QStringLiteral("同学");
    QList<QRectF> cells;
    qsizetype next = 0;
    Status failure = Status::ok();
    const Status read = m_source.forEach(BookSource::Section::Classmates, [&](const BookRecord& record) {
        // cells starts empty with next at 0, so the first record opens a page, and so does every
        // record after the sixth cell is used.
        if (next == cells.size()) {
            failure = m_canvas->startPage(section);
            // A failed page start stops the walk, and failure carries the error out.
            if (!failure)
                return false;
            cells = booklayout::gridCells(m_canvas->body(), m_canvas->mm(7));
            next = 0;
            if (cells.isEmpty())
                return false; // no page is that small: the page sizes are the program's own
        }
        // A hairline above each row after the first keeps each person's words with their photo.
        if (next >= booklayout::kGridColumns && next % booklayout::kGridColumns == 0) {
            QPainter& p = m_canvas->painter();
            p.save();
            p.setPen(QPen(kRule, m_canvas->mm(0.25)));
            const double y = (cells[next - booklayout::kGridColumns].bottom() + cells[next].top()) / 2;
            p.drawLine(QPointF(m_canvas->body().left(), y), QPointF(m_canvas->body().right(), y));
            p.restore();
        }
        // Classmates in the grid are indexed on the page of their cell.
        m_index.append({headingName(record.text(kNameColumn)), false, m_canvas->pageNumber()});
        gridPerson(record, cells[next++]);
        return advance();
    });
    return read ? failure : read;
}

void Renderer::gridPerson(const BookRecord& record, const QRectF& cell)
{
    QPainter& p = m_canvas->painter();
    const TextFlow::Style nameStyle = style(Face::Sans, 14, kAccent, Qt::AlignLeft, 1.0, true);
    // The name box is 1.15 line heights tall, leaving room for the short rule drawn under the
    // name.
    const booklayout::GridCell places = booklayout::gridCell(cell, m_canvas->mm(4), lineHeight(nameStyle.font) * 1.15);

    const QRectF shown = bookphoto::draw(p, m_canvas->dpi(), record.photo(), places.photo, record.screenCopy());
    if (!shown.isEmpty()) {
        frameAround(shown);
    } else {
        // An empty frame keeps the grid even where a photo is missing.
        p.save();
        p.setPen(QPen(kRule, m_canvas->mm(0.3), Qt::DashLine));
        p.setBrush(QColor(0xf6, 0xf2, 0xee));
        p.drawRect(places.photo);
        p.restore();
    }

    const QString name = headingName(record.text(kNameColumn));
    const QFontMetricsF nameMetrics(nameStyle.font, m_canvas->device());
    p.save();
    p.setFont(nameStyle.font);
    p.setPen(nameStyle.colour);
    // The name is drawn at its baseline, the box's top plus the ascent, and cut to the width of
    // the name box.
    p.drawText(QPointF(places.name.left(), places.name.top() + nameMetrics.ascent()),
               nameMetrics.elidedText(name, Qt::ElideRight, places.name.width()));
    p.setPen(QPen(kAccent, m_canvas->mm(0.5)));
    // The accent rule under the name is 14 mm long, or the name box's width when that is shorter.
    const double ruleY = places.name.bottom() - m_canvas->mm(0.6);
    p.drawLine(QPointF(places.name.left(), ruleY),
               QPointF(places.name.left() + qMin(places.name.width(), m_canvas->mm(14)), ruleY));
    p.restore();

    QRectF beside = places.motto;
    if (!record.text(kMotto).isEmpty()) {
        const QRectF used = TextFlow::inBox(p, QStringLiteral("“%1”").arg(record.text(kMotto)),
                                            style(Face::Kai, 11, kInk, Qt::AlignLeft, 1.35), beside);
        // The details start 2 mm below the motto as set; when the motto took no room, they keep
        // the top of the box.
        beside.setTop(used.isEmpty() ? beside.top() : used.bottom() + m_canvas->mm(2));
    }
    // What room is left beside the photo holds the number and the birthday, a line each, never broken inside.
    const TextFlow::Style detail = style(Face::Sans, 8.5, kQuiet, Qt::AlignLeft, 1.3);
    const QFontMetricsF detailMetrics(detail.font, m_canvas->device());
    p.save();
    p.setFont(detail.font);
    p.setPen(detail.colour);
    for (const QString& column : {QStringLiteral("学号"), kBirthday}) {
        const QString text = record.text(column);
        if (text.isEmpty())
            continue;
        // Stops at the first detail whose whole line would not fit, so no line is half drawn.
        if (beside.top() + detailMetrics.height() > beside.bottom())
            break;
        p.drawText(QPointF(beside.left(), beside.top() + detailMetrics.ascent()),
                   detailMetrics.elidedText(printedValue(column, text), Qt::ElideRight, beside.width()));
        beside.setTop(beside.top() + detailMetrics.height() * detail.lineSpacing);
    }
    p.restore();

    // The message is set in its box under the photo; the area it used is not needed because
    // nothing follows it.
    if (!record.text(kClassmateMessage).isEmpty())
        (void)TextFlow::inBox(p, record.text(kClassmateMessage), style(Face::Kai, 10.5, kInk, Qt::AlignJustify, 1.4),
                              places.message);
}

// Campus corners always share pages two at a time, so a corner's photo takes at most half the
// body.
Status Renderer::campus()
{
    // A picture spread: two corners to a page, each photo as wide as the page.
    Areas areas(*m_canvas, QStringLiteral("校园一角"), true);
    Status failure = Status::ok();
    const Status read = m_source.forEach(BookSource::Section::Campus, [&](const BookRecord& record) {
        failure = corner(record, areas);
        return failure.isOk() && advance();
    });
    return read ? failure : read;
}

Status Renderer::corner(const BookRecord& record, Areas& areas)
{
    const QString text = record.text(kCampusText);
    // A corner with neither text nor photo takes no space and starts no page.
    if (text.isEmpty() && !record.photo())
        return Status::ok();
    Result<QRectF> first = areas.start();
    if (!first)
        return first.status();
    QRectF area = first.value();
    // The photo takes the half page but for two lines of its caption; a longer text goes on below and on.
    const TextFlow::Style caption = style(Face::Kai, 12, kInk, Qt::AlignJustify, 1.5);
    // Room for two caption lines plus a 4 mm gap is taken from the photo's height, and none when
    // there is no caption.
    const double captionRoom =
        text.isEmpty() ? 0 : lineHeight(caption.font) * 2 * caption.lineSpacing + m_canvas->mm(4);
    // Half the page at most, so that the next corner shares it.
    const double half = (m_canvas->body().height() - m_canvas->mm(10)) / 2;
    // The half is (body height − 10 mm) / 2, which is the height of the lower area that Areas
    // hands out with its 10 mm gap, so a top corner never leaves the bottom one short; a 250 mm
    // body gives 120 mm.
    const QRectF frame(area.left(), area.top(), area.width(), qMin(area.height(), half) - captionRoom);
    const QRectF shown =
        bookphoto::draw(m_canvas->painter(), m_canvas->dpi(), record.photo(), frame, record.screenCopy());
    if (!shown.isEmpty()) {
        // The caption starts 4 mm under the photo with the photo's width. Without a photo, the
        // caption keeps the whole area.
        frameAround(shown);
        // The caption sits under its photo, edge to edge with it.
        area = QRectF(shown.left(), shown.bottom() + m_canvas->mm(4), shown.width(),
                      area.bottom() - shown.bottom() - m_canvas->mm(4));
    }
    // An overflowing caption carries on from the top of fresh pages, with no heading.
    TextFlow flow(m_canvas->painter(), area, [&]() -> Result<QRectF> { return areas.freshPage(); });
    flow.paragraph(text, caption);
    areas.ended(flow.y());
    return flow.status();
}

Status Renderer::index()
{
    const IndexOrder order = m_options.nameOrder ? m_options.nameOrder : pinyinOrder();
    // The stable sort keeps equal names in the order they were printed, so a teacher comes before
    // a classmate of the same name.
    std::stable_sort(m_index.begin(), m_index.end(),
                     [&](const IndexEntry& a, const IndexEntry& b) { return order(a.name, b.name); });

    const QString section = QStringLiteral("人名索引");
    if (Status s = m_canvas->startPage(section); !s)
        return s;
    QPainter& p = m_canvas->painter();
    QRectF body = m_canvas->body();
    {
        // The heading is flowed in the body, and the names then start 8 mm below it.
        TextFlow flow(p, body, [body]() -> Result<QRectF> { return body; });
        flow.paragraph(section, style(Face::Sans, 18, kAccent, Qt::AlignHCenter, 1.0, true));
        body.setTop(flow.y() + m_canvas->mm(8));
    }

    const QFont nameFont = bookfonts::font(Face::Sans, m_canvas->pt(10.5));
    const QFont tagFont = bookfonts::font(Face::Sans, m_canvas->pt(8));
    const QFontMetricsF nameMetrics(nameFont, m_canvas->device());
    const QFontMetricsF tagMetrics(tagFont, m_canvas->device());
    const double row = nameMetrics.height() * 1.75;
    const double gap = m_canvas->mm(12);
    const double columnWidth = (body.width() - gap) / 2;
    // Full pages hold two full columns; the last page's names are shared out evenly between its two.
    const auto rowsIn = [row](const QRectF& area) { return qMax(1, int((area.height() + 1e-6) / row)); };
    // A column holds at least one row, and the small addition keeps an exact fit such as 29.9999
    // rows from losing a row. The first page has fewer rows because of the heading.
    const QList<int> columns = booklayout::indexColumns(int(m_index.size()), rowsIn(body), rowsIn(m_canvas->body()));
    qsizetype column = 0;
    int inColumn = 0;
    double y = body.top();
    for (const IndexEntry& entry : std::as_const(m_index)) {
        // When a column is full the next one begins; each even column begins a new page. With
        // columns 20, 20, 7, 6, the first page holds 20 and 20 names and the second 7 and 6. When
        // the index is empty, the page shows only its heading.
        if (inColumn == columns.value(column)) {
            ++column;
            inColumn = 0;
            if (column % 2 == 0) {
                if (Status s = m_canvas->startPage(section); !s)
                    return s;
                body = m_canvas->body();
            }
            y = body.top();
        }
        ++inColumn;
        // Odd columns are the right-hand ones, offset by one column width plus the gap.
        const double left = body.left() + double(column % 2) * (columnWidth + gap);
        const double baseline = y + nameMetrics.ascent();
        const QString number = QString::number(entry.page);
        // The page number is right-aligned to the column's edge.
        const double numberLeft = left + columnWidth - nameMetrics.horizontalAdvance(number);
        p.setFont(nameFont);
        p.setPen(kInk);
        const QString name =
            nameMetrics.elidedText(entry.name, Qt::ElideRight, columnWidth - m_canvas->mm(entry.teacher ? 22 : 14));
        p.drawText(QPointF(left, baseline), name);
        double end = left + nameMetrics.horizontalAdvance(name);
        if (entry.teacher) {
            p.setFont(tagFont);
            p.setPen(kAccent);
            const QString tag = QStringLiteral("老师");
            p.drawText(QPointF(end + m_canvas->mm(1.5), baseline), tag);
            end += m_canvas->mm(1.5) + tagMetrics.horizontalAdvance(tag);
        }
        p.setFont(nameFont);
        p.setPen(kInk);
        p.drawText(QPointF(numberLeft, baseline), number);
        // Dotted leaders lead the eye from a name to its page.
        const double from = end + m_canvas->mm(2);
        const double to = numberLeft - m_canvas->mm(2);
        // Leaders are drawn only where at least some room is left between the name and the number.
        if (to > from) {
            p.save();
            p.setPen(QPen(kRule, m_canvas->mm(0.35), Qt::DotLine));
            p.drawLine(QPointF(from, baseline - m_canvas->mm(0.6)), QPointF(to, baseline - m_canvas->mm(0.6)));
            p.restore();
        }
        y += row;
    }
    advance();
    return Status::ok();
}

} // namespace

BookOutcome printBook(BookSource& source, QPagedPaintDevice& device, const BookOptions& options,
                      const BookProgress& progress)
{
    Renderer renderer(source, options, progress);
    // A failure in preparation returns before the device is painted, with no pages.
    if (Status s = renderer.prepare(); !s)
        return {s, false, 0};
    return renderer.paint(device);
}

BookOutcome exportBookPdf(BookSource& source, const QString& path, const BookOptions& options,
                          const BookProgress& progress)
{
    const QString shown = QDir::toNativeSeparators(path);
    // Every failure is reported as BookNotExported for the path as the platform writes it, with
    // the reason nested inside.
    const auto failure = [&](Status::Code reason, const QString& detail = {}) {
        return BookOutcome{Status::error(Status::Code::BookNotExported, {.path = shown},
                                         Status::error(reason, {.reason = detail})),
                           false, 0};
    };
    // These checks come before prepare, so a bad path is reported before the book's contents are
    // read.
    if (path.trimmed().isEmpty())
        return failure(Status::Code::ExportNoFileName);
    const QFileInfo info(path);
    if (info.isDir())
        return failure(Status::Code::ExportOntoFolder);
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return failure(Status::Code::ExportFolderMissing);
    // The owner's write bit too: a file its owner protected is not silently replaced, even by an administrator.
    if (info.exists() && (!info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner)))
        return failure(Status::Code::ExportOntoReadOnly);

    Renderer renderer(source, options, progress);
    if (Status s = renderer.prepare(); !s)
        return {s, false, 0};

    // Written beside the target under another name and renamed over it only when complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // When the file cannot be opened, a folder that cannot be written is named as the cause;
        // otherwise the file's own error is passed on.
        return folder.isWritable() ? failure(Status::Code::ExportCannotCreate, file.errorString())
                                   : failure(Status::Code::ExportFolderReadOnly);
    }
    BookOutcome outcome;
    {
        // The writer is scoped so that it is destroyed before the file is committed or cancelled.
        QPdfWriter writer(&file);
        writer.setTitle(renderer.title());
        writer.setCreator(QStringLiteral("同学录"));
        outcome = renderer.paint(writer);
    }
    if (!outcome.isOk()) {
        // A failed or cancelled book discards what was written, and any existing file at the path
        // is left as it was.
        file.cancelWriting();
        return outcome;
    }
    // Only the commit replaces the target; its failure is reported with the file's error text.
    if (!file.commit())
        return failure(Status::Code::ExportNotWritten, file.errorString());
    return outcome;
}

} // namespace mb
