// What the exported book shows, read back from the PDF with poppler's tools.

#include "BookFixture.h"
#include "core/book/BookLayout.h"

#include <QCollator>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

using namespace bookfixture;

namespace {

// Pages count from 1. An out-of-range number gives an empty string, so a check on a missing page
// fails on its text instead of going out of range.
QString page(const QStringList& pages, int number)
{
    return number >= 1 && number <= pages.size() ? pages[number - 1] : QString();
}

// One index entry as read back: the name and the page number printed beside it. 0 means no number
// was found.
struct IndexLine {
    QString name;
    int page = 0;
};

// The index as a reader goes through it: page by page, the left column before the right, top to bottom. A line
// is a name word followed on the same line and column by a page number.
QList<IndexLine> readIndex(const QString& pdf, int firstPage)
{
    // Words come with their page, position and the page's width, as pdfprobe reads them.
    const QList<pdfprobe::Word> words = pdfprobe::words(pdf);
    struct Placed {
        pdfprobe::Word word;
        int column;
    };
    QList<Placed> names;
    QList<Placed> numbers;
    for (const pdfprobe::Word& w : words) {
        // Skipped: pages before the index, the index heading, the marker printed after a teacher's
        // name, and the words framing the footer's page number.
        if (w.page < firstPage || w.text == u"人名索引" || w.text == u"老师" || w.text == u"第" || w.text == u"页")
            continue;
        // The column is the half of the page in which the word starts.
        const int column = w.x < w.pageWidth / 2 ? 0 : 1;
        bool isNumber = false;
        // A word that parses as an integer is a page number. Any other word may be a name.
        w.text.toInt(&isNumber);
        (isNumber ? numbers : names).append({w, column});
    }
    // Reading order: page, then the left column before the right, then top to bottom.
    std::sort(names.begin(), names.end(), [](const Placed& a, const Placed& b) {
        return std::tuple(a.word.page, a.column, a.word.y) < std::tuple(b.word.page, b.column, b.word.y);
    });
    QList<IndexLine> out;
    for (const Placed& n : std::as_const(names)) {
        IndexLine line{n.word.text, 0};
        // A number belongs to a name when it is on the same page and in the same column, within 3
        // units vertically and to the right of the name. Should several match, the last one in the
        // list wins.
        for (const Placed& number : std::as_const(numbers)) {
            if (number.word.page == n.word.page && number.column == n.column && qAbs(number.word.y - n.word.y) < 3 &&
                number.word.x > n.word.x)
                line.page = number.word.text.toInt();
        }
        if (line.page > 0) // the running head's title and other words have no number beside them
            out.append(line);
    }
    return out;
}

QStringList namesOf(const QList<IndexLine>& lines)
{
    QStringList out;
    for (const IndexLine& l : lines)
        out << l.name;
    return out;
}

// Where the photo's coloured pixels are on a rendered page (left of the name beside it), and where its blue part
// lies within them.
struct PhotoOnPage {
    QRect bounds;
    QPointF blueCentre; // relative to the bounds, 0..1 each way
};

// Scans only the left 48 % of the page, where the photo sits. Strongly blue or red pixels make up
// its box, and the mean position of the blue ones is given relative to that box. For example, a
// blue mean at x 130 in a box from 100 that is 180 wide gives 30 / 180 = 1/6.
PhotoOnPage findPhoto(const QImage& image)
{
    QRect bounds;
    double bx = 0, by = 0;
    int blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width() * 48 / 100; ++x) {
            const QColor c = image.pixelColor(x, y);
            const bool isBlue = c.blue() > 150 && c.red() < 80;
            const bool isRed = c.red() > 150 && c.blue() < 80 && c.green() < 80;
            if (!isBlue && !isRed)
                continue;
            bounds = bounds.united(QRect(x, y, 1, 1));
            if (isBlue) {
                bx += x;
                by += y;
                ++blue;
            }
        }
    }
    // Without any blue pixel there is no centre, so a null point is returned with whatever box was
    // found.
    if (blue == 0 || bounds.isEmpty())
        return {bounds, {}};
    return {bounds, QPointF((bx / blue - bounds.left()) / bounds.width(), (by / blue - bounds.top()) / bounds.height())};
}

// A page's text without its running head, its page number and the head of a continued person.
QString bodyText(const QString& pageText, const QString& name)
{
    // SkipEmptyParts drops empty lines, and removeIf drops those holding only spaces.
    QStringList lines = pageText.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    // The first line is the running head and the last the page number. They are removed only when
    // at least two lines remain.
    if (lines.size() >= 2) {
        lines.removeFirst();
        lines.removeLast();
    }
    // After compacting, the head of a continued page, the name followed by （续）, is removed, so
    // text split over pages joins up again.
    return pdfprobe::compact(lines.join(QString())).remove(name + u"（续）"_qs);
}

// Numbered sentences, so each can be found exactly once and in order, and count sets the length of
// a message.
QString sentences(int count)
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("第%1句话写给最好的朋友。").arg(i);
    return text;
}

} // namespace

// Exports a fixed or specially built source to a PDF and reads back its text, word positions,
// images, fonts and rendered pixels.
class TestBookPdf : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyPartInItsPlace();
    void partsAndLayouts_data();
    void partsAndLayouts();
    void pageSizes_data();
    void pageSizes();
    void coverTitleAndYear_data();
    void coverTitleAndYear();
    void introductionKeepsItsFormatting();
    void coverShowsTheClassAndTheChosenPicture_data();
    void coverShowsTheClassAndTheChosenPicture();
    void coverTitleBreaksBetweenWords();
    void indexInPinyinOrder();
    void indexOrdersSurnamesByTheirReadings();
    void indexAcrossColumnsAndPages();
    void indexColumnsAreBalanced();
    void sixToAPageInAGrid();
    void twoToAPageShareWhenTheyFit();
    void longMessageContinuesOnTheNextPage_data();
    void longMessageContinuesOnTheNextPage();
    void overlongNameHeadsItsPagesInOneLine();
    void emptyFieldsLeftOut_data();
    void emptyFieldsLeftOut();
    void chineseTextCanBeSearched();
    void photosUprightAndAtPrintSize_data();
    void photosUprightAndAtPrintSize();
    void recordsAreReadOneAtATime();
};

void TestBookPdf::initTestCase()
{
    SKIP_WITHOUT_POPPLER();
}

void TestBookPdf::everyPartInItsPlace()
{
    MemoryBookSource book;
    fill(book);
    mb::BookOptions options;
    // A fixed year keeps the cover's text the same in every run.
    options.year = 2024;
    const Export pdf(book, options);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));

    const QStringList pages = pdfprobe::pages(pdf.path());
    // cover, introduction, 2 teachers, 3 classmates, 1 campus corner, index
    QCOMPARE(pdfprobe::pageCount(pdf.path()), 9);
    QCOMPARE(pages.size(), 9);
    // The page count the outcome reports agrees with the file.
    QCOMPARE(pdf.outcome.pages, 9);

    QVERIFY(page(pages, 1).contains(u"阳光中学"));
    // The cover carries no page number, in spaced or in compact form.
    QVERIFY(!page(pages, 1).contains(u"第 1 页") && !page(pages, 1).contains(u"第1页"));
    QVERIFY(page(pages, 2).contains(u"欢迎来到本校"));
    // The five people appear on pages 3 to 7 in this order: the two teachers, then the three
    // classmates.
    const QStringList expected{u"王芳"_qs, u"赵大海"_qs, u"张伟"_qs, u"陈晨"_qs, u"安琪"_qs};
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(pageWith(pages, expected[i], 2), i + 3);
    QCOMPARE(pageWith(pages, u"紫藤长廊"_qs), 8);
    QCOMPARE(pageWith(pages, u"人名索引"_qs), 9);
    // After compacting, the footer of every page from 2 to 9 reads 第n页 at the very end of the
    // page's text.
    for (int n = 2; n <= 9; ++n)
        QVERIFY2(pdfprobe::compact(page(pages, n)).endsWith(QStringLiteral("第%1页").arg(n)), qPrintable(page(pages, n)));
    // The teacher's subject and message, the classmate's motto, respected person and message.
    QVERIFY(pdfprobe::compact(page(pages, 3)).contains(u"执教课程语文"));
    QVERIFY(page(pages, 3).contains(u"愿你们前程似锦，不忘初心。"));
    QVERIFY(page(pages, 3).contains(u"1975年3月8日"));
    QVERIFY(page(pages, 5).contains(u"天行健，君子以自强不息"));
    QVERIFY(page(pages, 5).contains(u"我的母亲"));
    QVERIFY(page(pages, 5).contains(u"三年同窗，情谊长存。"));
    // Voice and video are marked, not printed.
    QVERIFY(page(pages, 7).contains(u"有语音留言"));
    QVERIFY(!page(pages, 7).contains(u"anqi.wav"));
    QVERIFY(!page(pages, 7).contains(u"有视频留言"));
    // A photo on the cover (the campus corner's), on the three pages of people with one, and on the corner's page.
    QList<int> photoPages;
    // Pages that hold an image, in the order pdfprobe lists them.
    for (const pdfprobe::Image& image : pdfprobe::images(pdf.path()))
        photoPages << image.page;
    // The classmates on pages 4 and 6 have no photo, so only the cover, three people's pages and
    // the corner's page carry images.
    QCOMPARE(photoPages, (QList<int>{1, 3, 5, 7, 8}));
}

void TestBookPdf::partsAndLayouts_data()
{
    QTest::addColumn<mb::BookOptions>("options");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // Each variant starts from the default options, which include everything, and changes one
    // thing.
    const mb::BookOptions all;
    mb::BookOptions two = all;
    two.classmateLayout = mb::ClassmateLayout::TwoPerPage;
    mb::BookOptions noIntro = all;
    noIntro.includeIntroduction = false;
    mb::BookOptions noTeachers = all;
    noTeachers.includeTeachers = false;
    mb::BookOptions noClassmates = all;
    noClassmates.includeClassmates = false;
    mb::BookOptions noCampus = all;
    noCampus.includeCampus = false;
    mb::BookOptions noIndex = all;
    noIndex.includeIndex = false;
    mb::BookOptions coverOnly = all;
    coverOnly.includeIntroduction = coverOnly.includeTeachers = coverOnly.includeClassmates =
        coverOnly.includeCampus = coverOnly.includeIndex = false;

    const QString welcome = QStringLiteral("欢迎来到本校");
    const QString corner = QStringLiteral("紫藤长廊");
    const QString index = QStringLiteral("人名索引");
    QTest::newRow("everything") << all << 9 << QStringList{welcome, corner, index, u"王芳"_qs, u"张伟"_qs}
                                << QStringList{};
    // Two classmates to a page puts the three on two pages: 9 - 1 = 8.
    QTest::newRow("two classmates a page") << two << 8 << QStringList{u"安琪"_qs} << QStringList{};
    QTest::newRow("no introduction") << noIntro << 8 << QStringList{u"阳光中学"_qs} << QStringList{welcome};
    // Leaving out the two teachers: 9 - 2 = 7 pages.
    QTest::newRow("no teachers") << noTeachers << 7 << QStringList{u"张伟"_qs} << QStringList{u"王芳"_qs, u"赵大海"_qs};
    // Leaving out the three classmates: 9 - 3 = 6 pages.
    QTest::newRow("no classmates") << noClassmates << 6 << QStringList{u"王芳"_qs}
                                   << QStringList{u"张伟"_qs, u"陈晨"_qs, u"安琪"_qs};
    QTest::newRow("no campus corners") << noCampus << 8 << QStringList{} << QStringList{corner};
    QTest::newRow("no index") << noIndex << 8 << QStringList{} << QStringList{index};
    // With every part off, only the cover remains, and it still names the school.
    QTest::newRow("cover only") << coverOnly << 1 << QStringList{u"阳光中学"_qs}
                                << QStringList{welcome, corner, index, u"王芳"_qs, u"张伟"_qs};
}

void TestBookPdf::partsAndLayouts()
{
    QFETCH(mb::BookOptions, options);
    QFETCH(int, pages);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    MemoryBookSource book;
    fill(book);
    const Export pdf(book, options);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));
    QCOMPARE(pdfprobe::pageCount(pdf.path()), pages);
    // All pages are joined and compacted, so a phrase broken over lines still matches.
    const QString text = pdfprobe::compact(pdfprobe::pages(pdf.path()).join(QString()));
    for (const QString& words : present)
        QVERIFY2(text.contains(words), qPrintable(words));
    for (const QString& words : absent)
        QVERIFY2(!text.contains(words), qPrintable(words));
}

void TestBookPdf::pageSizes_data()
{
    QTest::addColumn<mb::BookPageSize>("size");
    QTest::addColumn<QString>("points");
    // Each value is the paper in whole points, followed by its name, as info reports the "Page
    // size" entry.
    QTest::newRow("A4") << mb::BookPageSize::A4 << u"595 x 842 pts (A4)"_qs;
    QTest::newRow("A5") << mb::BookPageSize::A5 << u"420 x 595 pts (A5)"_qs;
    QTest::newRow("Letter") << mb::BookPageSize::Letter << u"612 x 792 pts (letter)"_qs;
}

void TestBookPdf::pageSizes()
{
    QFETCH(mb::BookPageSize, size);
    QFETCH(QString, points);
    MemoryBookSource book;
    fill(book);
    mb::BookOptions options;
    options.pageSize = size;
    const Export pdf(book, options);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));
    QVERIFY2(pdfprobe::info(pdf.path(), QStringLiteral("Page size")) == points,
             qPrintable(pdfprobe::info(pdf.path(), QStringLiteral("Page size"))));
    // Every person still has a page, whatever the paper.
    QCOMPARE(pdfprobe::pageCount(pdf.path()), 9);
}

void TestBookPdf::coverTitleAndYear_data()
{
    QTest::addColumn<QByteArray>("introduction");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("expectedTitle");
    QTest::addColumn<QString>("expectedYear");

    QTest::newRow("first line of the introduction") << introRtf() << QString() << 2024 << u"阳光中学"_qs
                                                    << u"2024届"_qs;
    // A plain-text introduction works too. The blank lines before the first real line are skipped,
    // and that line is trimmed.
    QTest::newRow("blank lines before it") << QByteArray("\n   \n  红星小学六年级二班  \n校史悠久") << QString() << 1999
                                           << u"红星小学六年级二班"_qs << u"1999届"_qs;
    QTest::newRow("no introduction") << QByteArray() << QString() << 2031 << u"毕业纪念册"_qs << u"2031届"_qs;
    // A given title is trimmed and wins over the introduction.
    QTest::newRow("title given") << introRtf() << u"  我们的青春  "_qs << 2024 << u"我们的青春"_qs << u"2024届"_qs;
    // A year of 0 means the current one, computed at run time.
    QTest::newRow("current year") << QByteArray() << QString() << 0 << u"毕业纪念册"_qs
                                  << QStringLiteral("%1届").arg(QDate::currentDate().year());
    // A year named in the title wins over the option's 2024.
    QTest::newRow("the year the title names") << QByteArray() << u"阳光中学2026届毕业纪念册"_qs << 2024
                                              << u"阳光中学2026届毕业纪念册"_qs << u"2026届"_qs;
}

void TestBookPdf::coverTitleAndYear()
{
    QFETCH(QByteArray, introduction);
    QFETCH(QString, title);
    QFETCH(int, year);
    QFETCH(QString, expectedTitle);
    QFETCH(QString, expectedYear);

    MemoryBookSource book;
    book.introduction = introduction;
    mb::BookOptions options;
    options.title = title;
    options.year = year;
    const Export pdf(book, options);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));
    const QString cover = pdfprobe::compact(pdfprobe::pages(pdf.path()).value(0));
    // After compacting, the cover begins with the title immediately followed by the year.
    QVERIFY2(cover.startsWith(expectedTitle + expectedYear), qPrintable(cover));
    // The PDF's Title metadata carries the same title.
    QCOMPARE(pdfprobe::info(pdf.path(), QStringLiteral("Title")), expectedTitle);
}

void TestBookPdf::introductionKeepsItsFormatting()
{
    MemoryBookSource book;
    book.introduction = introRtf();
    // Long enough for three pages: the introduction flows on.
    QByteArray rtf = introRtf();
    // Removes the RTF's closing brace so the paragraphs can be added inside the group. The brace
    // is put back afterwards.
    rtf.chop(1);
    // 120 extra paragraphs, each numbered so it can be found.
    for (int i = 1; i <= 120; ++i)
        rtf += "\\pard\\f0\\fs24 Paragraph " + QByteArray::number(i) + " of the school history.\\par";
    book.introduction = rtf + "}";
    mb::BookOptions options;
    // Only the cover and the introduction, so every page after the first belongs to the
    // introduction.
    options.includeTeachers = options.includeClassmates = options.includeCampus = options.includeIndex = false;
    const Export pdf(book, options);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));

    const QStringList pages = pdfprobe::pages(pdf.path());
    // The cover and at least three pages of introduction.
    QVERIFY2(pages.size() >= 4, qPrintable(QString::number(pages.size())));
    const QString all = pdfprobe::compact(pages.join(QString()));
    for (int i = 1; i <= 120; ++i)
        QVERIFY2(all.contains(QStringLiteral("Paragraph%1oftheschoolhistory.").arg(i)), qPrintable(QString::number(i)));
    // The last page holds the last paragraph, so nothing follows the introduction.
    QVERIFY(pdfprobe::compact(pages.last()).contains(u"Paragraph120"));

    // Bold and italic runs keep their faces: the bold and the oblique font are embedded.
    QStringList fontNames;
    for (const pdfprobe::Font& f : pdfprobe::fonts(pdf.path()))
        fontNames << f.name;
    // At least one embedded font whose name says Bold, and another saying Oblique or Italic.
    QVERIFY2(fontNames.filter(QStringLiteral("Bold")).size() >= 1, qPrintable(fontNames.join(u' ')));
    QVERIFY2(fontNames.filter(QRegularExpression(QStringLiteral("Oblique|Italic"))).size() >= 1,
             qPrintable(fontNames.join(u' ')));

    // Their colours too: red and blue words on the first page of the introduction; the rest of the text is dark.
    const QImage image = pdfprobe::render(pdf.path(), 2, 100);
    int red = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each comparison adds 0 or 1, counting the strongly red and strongly blue pixels.
            red += c.red() > 150 && c.green() < 80 && c.blue() < 80;
            blue += c.blue() > 150 && c.red() < 80 && c.green() < 80;
        }
    }
    // More than 20 pixels of each colour, so both coloured runs reached the page.
    QVERIFY2(red > 20 && blue > 20, qPrintable(QStringLiteral("red %1 blue %2").arg(red).arg(blue)));
    // The title of the introduction is set larger than its text.
    const QList<pdfprobe::Word> words = pdfprobe::words(pdf.path());
    double titleTop = -1, textTop = -1;
    for (const pdfprobe::Word& w : words) {
        if (w.page == 2 && w.text == u"阳光中学")
            titleTop = w.y;
        if (w.page == 2 && w.text == u"Founded")
            textTop = w.y;
    }
    // y grows downward: the text's top lies more than 14 units below the title's top.
    QVERIFY(titleTop >= 0 && textTop > titleTop + 14); // 22 pt against 12 pt
}

void TestBookPdf::indexInPinyinOrder()
{
    MemoryBookSource book;
    // Seven classmates and one teacher.
    for (const char16_t* name : {u"周杰", u"安琪", u"欧阳修", u"张伟", u"陈晨", u"李雷", u"赵六"})
        book.classmates << MemoryBookSource::person(QString::fromUtf16(name));
    book.teachers << MemoryBookSource::person(u"王芳"_qs);
    const Export pdf(book);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));

    const QStringList pages = pdfprobe::pages(pdf.path());
    const int indexPage = pageWith(pages, u"人名索引"_qs);
    // The index is the last page.
    QCOMPARE(indexPage, pages.size());
    const QList<IndexLine> index = readIndex(pdf.path(), indexPage);
    // Ordered by surname reading: an, chen, li, ouyang, wang, zhang, zhao, zhou. 欧阳 is read as one
    // two-character surname.
    QCOMPARE(namesOf(index), (QStringList{u"安琪"_qs, u"陈晨"_qs, u"李雷"_qs, u"欧阳修"_qs, u"王芳"_qs, u"张伟"_qs,
                                          u"赵六"_qs, u"周杰"_qs}));
    // Each number leads to the person's page; teachers come first in the book.
    for (const IndexLine& line : index)
        QCOMPARE(pageWith(pages, line.name, 2), line.page);
    // The teacher, fifth in the index, is on page 2, right after the cover, since this source has
    // no introduction.
    QCOMPARE(index[4].page, 2);
    // A teacher's index line adds 老师 after the name, the word readIndex skips.
    QVERIFY(pdfprobe::compact(page(pages, indexPage)).contains(u"王芳老师"));
}

void TestBookPdf::indexAcrossColumnsAndPages()
{
    // Names in a shuffled order, sorted by a given order function: the index follows it over columns and pages.
    QStringList names;
    // Zero-padded to three digits, so plain string order is also numeric order.
    for (int i = 1; i <= 150; ++i)
        names << QStringLiteral("同学%1").arg(i, 3, 10, QLatin1Char('0'));
    QStringList shuffled = names;
    // The global generator gives a different order each run.
    std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::global());
    MemoryBookSource book;
    for (const QString& name : std::as_const(shuffled))
        book.classmates << MemoryBookSource::person(name);
    mb::BookOptions options;
    options.classmateLayout = mb::ClassmateLayout::TwoPerPage;
    options.includeIntroduction = false;
    int calls = 0;
    // Counting the calls shows that the given comparator orders the index.
    options.nameOrder = [&calls](const QString& a, const QString& b) {
        ++calls;
        return a < b;
    };
    const Export pdf(book, options);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));
    QVERIFY(calls > 0);

    const QStringList pages = pdfprobe::pages(pdf.path());
    const int indexPage = pageWith(pages, u"人名索引"_qs);
    // The cover, 75 pages of two classmates, then the index: page 77.
    QCOMPARE(indexPage, 1 + 75 + 1);
    QVERIFY2(pages.size() >= indexPage + 2, "150 names take three pages of two columns");
    const QList<IndexLine> index = readIndex(pdf.path(), indexPage);
    QCOMPARE(namesOf(index), names);
    // Pages follow the source's order, not the index's. For example, the person at position 4 of
    // the shuffled list is on page 2 + 4 / 2 = 4.
    for (const IndexLine& line : index) {
        // Two to a page, in the book's (shuffled) order, after the cover.
        QCOMPARE(line.page, 2 + int(shuffled.indexOf(line.name)) / 2);
        QVERIFY(pages[line.page - 1].contains(line.name));
    }
}

void TestBookPdf::coverShowsTheClassAndTheChosenPicture_data()
{
    QTest::addColumn<bool>("chosen");    // a picture file is chosen
    QTest::addColumn<bool>("readable");  // and it can be read
    QTest::addColumn<QSize>("expected"); // the size of the picture on the cover
    // 123 x 77 is a size nothing else in the book has, so the chosen picture can be told apart
    // from the campus corner's 800 x 500.
    QTest::newRow("picture chosen") << true << true << QSize(123, 77);
    QTest::newRow("none chosen: the campus corner's") << false << true << QSize(800, 500);
    QTest::newRow("chosen but gone: the campus corner's") << true << false << QSize(800, 500);
}

void TestBookPdf::coverShowsTheClassAndTheChosenPicture()
{
    QFETCH(bool, chosen);
    QFETCH(bool, readable);
    QFETCH(QSize, expected);
    MemoryBookSource book;
    fill(book);
    QTemporaryDir dir;
    const QString picture = dir.filePath(u"封面.jpg"_qs);
    // When unreadable, the file is never written, so the chosen path names nothing.
    if (readable) {
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(photo(QSize(123, 77)));
    }
    mb::BookOptions options;
    options.title = u"毕业纪念册"_qs;
    options.school = u"阳光中学"_qs;
    options.className = u"高三（2）班"_qs;
    options.year = 2026;
    // Campus corners stay on, so their picture is there as the fallback.
    options.includeIntroduction = options.includeTeachers = options.includeClassmates = options.includeIndex = false;
    if (chosen)
        options.coverImage = picture;
    const Export pdf(book, options);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));
    const QString cover = pdfprobe::compact(pdfprobe::pages(pdf.path()).value(0));
    // The cover holds exactly title, school, class and year, and nothing else.
    QCOMPARE(cover, u"毕业纪念册阳光中学高三（2）班2026届"_qs);
    QList<QSize> onCover;
    for (const pdfprobe::Image& image : pdfprobe::images(pdf.path())) {
        if (image.page == 1)
            onCover << QSize(image.width, image.height);
    }
    QCOMPARE(onCover, QList<QSize>{expected});
}

void TestBookPdf::coverTitleBreaksBetweenWords()
{
    MemoryBookSource book;
    mb::BookOptions options;
    options.title = u"北京市第一中学2026届高三(2)班毕业纪念册"_qs;
    const Export pdf(book, options);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));
    // The cover's text, line by line, compacted, with empty lines dropped.
    QStringList lines = pdfprobe::pages(pdf.path()).value(0).split(u'\n');
    for (QString& line : lines)
        line = pdfprobe::compact(line);
    lines.removeAll(QString());
    // Two lines of the title, broken after the year, then the year.
    QCOMPARE(lines, (QStringList{u"北京市第一中学2026届"_qs, u"高三(2)班毕业纪念册"_qs, u"2026届"_qs}));
}

void TestBookPdf::indexOrdersSurnamesByTheirReadings()
{
    // 曾 zeng, 查 zha, 仇 qiu, 单 shan, 解 xie as surnames, as the class directory orders them.
    MemoryBookSource book;
    for (const char16_t* name : {u"曾国藩", u"查良镛", u"仇英", u"阿斗", u"张三", u"单田芳", u"解缙"})
        book.classmates << MemoryBookSource::person(QString::fromUtf16(name));
    mb::BookOptions options;
    options.classmateLayout = mb::ClassmateLayout::SixPerPage;
    const Export pdf(book, options);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));
    const QStringList pages = pdfprobe::pages(pdf.path());
    const QList<IndexLine> index = readIndex(pdf.path(), pageWith(pages, u"人名索引"_qs));
    // Ordered by surname reading: a, qiu, shan, xie, zeng, zha, zhang.
    QCOMPARE(namesOf(index), (QStringList{u"阿斗"_qs, u"仇英"_qs, u"单田芳"_qs, u"解缙"_qs, u"曾国藩"_qs, u"查良镛"_qs,
                                          u"张三"_qs}));
}

void TestBookPdf::indexColumnsAreBalanced()
{
    MemoryBookSource book;
    // 31 names, numbered with two digits.
    for (int i = 1; i <= 31; ++i)
        book.classmates << MemoryBookSource::person(QStringLiteral("同学%1").arg(i, 2, 10, QLatin1Char('0')));
    mb::BookOptions options;
    options.classmateLayout = mb::ClassmateLayout::SixPerPage;
    // Plain string order, so 同学01 to 同学31 come in number order.
    options.nameOrder = [](const QString& a, const QString& b) { return a < b; };
    const Export pdf(book, options);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));
    const QStringList pages = pdfprobe::pages(pdf.path());
    const int indexPage = pageWith(pages, u"人名索引"_qs);
    QCOMPARE(indexPage, pages.size()); // one page holds them all
    // Read down the left column, then the right: 16 and 15 names, in order.
    const QList<pdfprobe::Word> words = pdfprobe::words(pdf.path());
    QStringList left, right;
    // A name goes to the left or right list by the half of the page it starts in.
    for (const pdfprobe::Word& w : words) {
        if (w.page == indexPage && w.text.startsWith(u"同学"))
            (w.x < w.pageWidth / 2 ? left : right) << w.text;
    }
    // 31 names split as 16 on the left and 15 on the right, as indexColumns splits an odd count.
    QCOMPARE(left.size(), 16);
    QCOMPARE(right.size(), 15);
    QCOMPARE(left.first(), u"同学01"_qs);
    // The right column starts with the 17th name, so each column reads on in order.
    QCOMPARE(right.first(), u"同学17"_qs);
    QCOMPARE(namesOf(readIndex(pdf.path(), indexPage)).size(), 31);
}

void TestBookPdf::sixToAPageInAGrid()
{
    // Thirteen classmates: two full pages of six and one more. Long and short messages, some photos missing.
    MemoryBookSource book;
    // 13 = 6 + 6 + 1, which needs three grid pages.
    const int count = 13;
    for (int i = 1; i <= count; ++i) {
        const QString n = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        // Odd numbers get a short message. Even ones get 30 sentences, more than a cell can hold.
        const QString message =
            i % 2 ? QStringLiteral("短言%1").arg(n) : QStringLiteral("第%1位：").arg(n) + ::sentences(30);
        // Every third classmate (i % 3 == 0) has no photo.
        book.classmates << MemoryBookSource::person(QStringLiteral("同学%1").arg(n),
                                                    {{u"人生格言"_qs, QStringLiteral("格言%1").arg(n)},
                                                     {u"学号"_qs, QStringLiteral("20240%1").arg(n)},
                                                     {u"同学赠言"_qs, message}},
                                                    i % 3 ? photo() : QByteArray());
    }
    mb::BookOptions options;
    options.classmateLayout = mb::ClassmateLayout::SixPerPage;
    options.includeIntroduction = false;
    const Export pdf(book, options);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));
    // The cover, three grid pages and the index. There is no introduction, and this source has no
    // teachers.
    QCOMPARE(pdf.outcome.pages, 1 + 3 + 1);

    // The cells as the book lays them on an A4 page, in points: the body inside the margins, under the running head
    // and above the page number.
    const auto mm = [](double v) { return v * 72 / 25.4; };
    // A4 is 210 x 297 mm. The body is 170 mm wide from 20 mm in, so 20 mm stays on each side. It
    // starts below 16 + 11 mm, and its height leaves out 16, 13, 11 and 10 mm, giving 247 mm.
    const QRectF body(mm(20), mm(16 + 11), mm(170), mm(297 - 16 - 13 - 11 - 10));
    // A 7 mm gap, the same one the grid test uses.
    const QList<QRectF> cells = mb::booklayout::gridCells(body, mm(7));
    QCOMPARE(cells.size(), 6);

    QHash<QString, int> seen;
    // Two digits after a word that names a person (a name, motto or message start), but not a
    // sentence number followed by 句. The digits are the person's number.
    const QRegularExpression tagged(QStringLiteral("(?:同学|格言|短言|第)(\\d\\d)(?!句)"));
    for (const pdfprobe::Word& w : pdfprobe::words(pdf.path())) {
        if (w.page < 2 || w.page > 4 || w.bottom < body.top() || w.y > body.bottom())
            continue; // the cover, the index, running heads and page numbers
        const QRectF box(QPointF(w.x, w.y), QPointF(w.right, w.bottom));
        // 1.5 units of slack around each cell for glyph boxes.
        const auto cell = std::find_if(cells.cbegin(), cells.cend(), [&](const QRectF& c) {
            return c.adjusted(-1.5, -1.5, 1.5, 1.5).contains(box);
        });
        QVERIFY2(cell != cells.cend(),
                 qPrintable(QStringLiteral("%1 on page %2 is outside every cell").arg(w.text).arg(w.page)));
        // A word that names its person lies in that person's cell: six a page, in the book's order.
        if (const QRegularExpressionMatch m = tagged.match(w.text); m.hasMatch()) {
            const int person = m.captured(1).toInt() - 1;
            // Six to a page from page 2. For example, 同学08 is person 7: page 2 + 7 / 6 = 3, cell 7
            // % 6 = 1.
            QCOMPARE(w.page, 2 + person / 6);
            QCOMPARE(int(cell - cells.cbegin()), person % 6);
        }
        if (w.text.startsWith(u"同学"))
            ++seen[w.text];
    }
    // Each of the 13 names is printed once on the grid pages, and no more than once.
    QCOMPARE(seen.size(), count);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
    // A long message shows its start and says that it goes on; a short one is whole.
    const QStringList pages = pdfprobe::pages(pdf.path());
    // Pages 2 to 4, the grid pages, joined and compacted.
    const QString grid = pdfprobe::compact(pages.mid(1, 3).join(QString()));
    // A long message shows its start, loses its end (sentence 30), and an ellipsis marks the cut.
    QVERIFY(grid.contains(u"第02位：第1句话写给最好的朋友。"_qs));
    QVERIFY(!grid.contains(u"第30句话"_qs));
    QVERIFY(grid.contains(u"…"_qs));
    QVERIFY(grid.contains(u"短言13"_qs));
    // Each person once in the index, with the page of their cell.
    for (const IndexLine& line : readIndex(pdf.path(), 5)) {
        // mid(2) drops the two-character prefix and leaves the person's number.
        const int person = line.name.mid(2).toInt() - 1;
        QCOMPARE(line.page, 2 + person / 6);
    }
    QCOMPARE(readIndex(pdf.path(), 5).size(), count);
}

void TestBookPdf::twoToAPageShareWhenTheyFit()
{
    // A and B share a page; C runs past the middle of its page, so D starts a fresh one and shares it with E.
    MemoryBookSource book;
    for (const char16_t* name : {u"甲同学", u"乙同学"})
        book.classmates << MemoryBookSource::person(QString::fromUtf16(name), {{u"学号"_qs, u"1"_qs}}, photo());
    // C's 45 sentences take more than half a page, so C cannot share a page.
    book.classmates << MemoryBookSource::person(u"丙同学"_qs, {{u"同学赠言"_qs, ::sentences(45)}}, photo());
    for (const char16_t* name : {u"丁同学", u"戊同学"})
        book.classmates << MemoryBookSource::person(QString::fromUtf16(name), {{u"学号"_qs, u"1"_qs}}, photo());
    mb::BookOptions options;
    options.classmateLayout = mb::ClassmateLayout::TwoPerPage;
    options.includeIntroduction = false;
    options.nameOrder = [](const QString& a, const QString& b) { return a < b; };
    const Export pdf(book, options);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));

    const QStringList pages = pdfprobe::pages(pdf.path());
    // The cover, three pages of people and the index.
    QCOMPARE(pages.size(), 1 + 3 + 1);
    QHash<QString, int> pageOf;
    for (const IndexLine& line : readIndex(pdf.path(), 5))
        pageOf.insert(line.name, line.page);
    QCOMPARE(pageOf.value(u"甲同学"_qs), 2);
    QCOMPARE(pageOf.value(u"乙同学"_qs), 2);
    QCOMPARE(pageOf.value(u"丙同学"_qs), 3);
    QCOMPARE(pageOf.value(u"丁同学"_qs), 4);
    QCOMPARE(pageOf.value(u"戊同学"_qs), 4);
    // C's message is whole on its own page, with no head of a continuation.
    QVERIFY(bodyText(pages[2], u"丙同学"_qs).contains(u"第45句话写给最好的朋友。"));
    // C's message fits on its own page, so no continuation head appears there.
    QVERIFY(!pages[2].contains(u"（续）"));
    // The lower of two starts below the middle of the page.
    const QList<pdfprobe::Word> words = pdfprobe::words(pdf.path());
    // 841.89 points is the height of A4, and y is measured from the top.
    for (const pdfprobe::Word& w : words) {
        if (w.text == u"乙同学" && w.page == 2)
            QVERIFY(w.y > 841.89 / 2);
        // A starts in the top quarter of the page and B below its middle.
        if (w.text == u"甲同学" && w.page == 2)
            QVERIFY(w.y < 841.89 / 4);
    }
}

void TestBookPdf::longMessageContinuesOnTheNextPage_data()
{
    QTest::addColumn<bool>("teacher");
    QTest::addColumn<mb::ClassmateLayout>("layout");
    QTest::addColumn<int>("sentences");
    // A teacher's message is set larger, so fewer sentences are enough to run over a page.
    QTest::newRow("teacher, set large") << true << mb::ClassmateLayout::OnePerPage << 100;
    QTest::newRow("classmate, a page each") << false << mb::ClassmateLayout::OnePerPage << 160;
    // Two to a page leaves less room, so 90 sentences are enough.
    QTest::newRow("classmate, two a page") << false << mb::ClassmateLayout::TwoPerPage << 90;
}

void TestBookPdf::longMessageContinuesOnTheNextPage()
{
    QFETCH(bool, teacher);
    QFETCH(mb::ClassmateLayout, layout);
    QFETCH(int, sentences);

    const QString column = teacher ? u"恩师留言"_qs : u"同学赠言"_qs;
    MemoryBookSource book;
    auto& people = teacher ? book.teachers : book.classmates;
    // A person before and a person after, to check where the long message starts and what follows
    // it.
    people << MemoryBookSource::person(u"前一位"_qs);
    people << MemoryBookSource::person(u"多留言"_qs, {{column, ::sentences(sentences)}}, photo());
    people << MemoryBookSource::person(u"后一位"_qs);
    mb::BookOptions options;
    options.classmateLayout = layout;
    const Export pdf(book, options);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));

    const QStringList pages = pdfprobe::pages(pdf.path());
    const QList<IndexLine> index = readIndex(pdf.path(), pageWith(pages, u"人名索引"_qs));
    // In pinyin order: duo, hou, qian. index[0] is the person with the long message.
    QCOMPARE(namesOf(index), (QStringList{u"多留言"_qs, u"后一位"_qs, u"前一位"_qs}));
    const int first = index[0].page;
    QCOMPARE(pageWith(pages, u"多留言"_qs), first);
    QVERIFY(pdfprobe::compact(page(pages, first)).contains(u"第1句话"));

    // Every sentence is there once, in order, the last ones on a later page headed with the writer's name.
    const int last = pageWith(pages, QStringLiteral("第%1句话写给最好的朋友。").arg(sentences));
    QVERIFY2(last > first, qPrintable(QStringLiteral("first %1 last %2").arg(first).arg(last)));
    QString message;
    // Heads, page numbers and the continuation head are stripped, so a sentence split over a page
    // break joins up again.
    for (int p = first; p <= last; ++p)
        message += bodyText(page(pages, p), u"多留言"_qs);
    int at = 0;
    for (int i = 1; i <= sentences; ++i) {
        const QString s = QStringLiteral("第%1句话写给最好的朋友。").arg(i);
        const int found = int(message.indexOf(s, at));
        QVERIFY2(found >= 0, qPrintable(s));
        // Each sentence exactly once, so nothing is repeated or lost at a page break.
        QCOMPARE(message.count(s), 1);
        at = found + int(s.size());
    }
    // The page after the first begins with the name followed by （续）.
    QVERIFY(pdfprobe::compact(page(pages, first + 1)).contains(u"多留言（续）"));
    // The next person starts after the end of the message, never on top of it.
    QVERIFY(index[1].page >= last);

    // No line runs into the page number at the foot.
    for (const pdfprobe::Word& w : pdfprobe::words(pdf.path())) {
        // Only message words on the pages of the message are checked.
        if (w.page < first || w.page > last || !w.text.contains(u"句话"))
            continue;
        // Every such word lies above the foot: 841.89 - 36.85 (13 mm) - 28.35 (10 mm) ≈ 776.7
        // units.
        QVERIFY2(w.y < 841.89 - 13 / 25.4 * 72 - 10 / 25.4 * 72, qPrintable(w.text));
    }
}

// A name far over its column's ten characters (written by another program) heads the person's pages by its start:
// printed whole, it filled pages of its own and was set again on every continued page.
void TestBookPdf::overlongNameHeadsItsPagesInOneLine()
{
    QString longName;
    // A name of at least 3000 characters built from numbered pieces 名0名1…, so where it is cut
    // shows in the text.
    for (int i = 0; longName.size() < 3000; ++i)
        longName += QStringLiteral("名%1").arg(i);
    // Each export gets its own source and options. The index is off so the long name appears only
    // on the person's pages.
    const auto exportWith = [](const QString& name) {
        MemoryBookSource book;
        book.classmates << MemoryBookSource::person(name, {{u"同学赠言"_qs, ::sentences(160)}});
        mb::BookOptions options;
        options.includeIndex = false;
        return std::make_unique<Export>(book, options);
    };
    const auto shortOne = exportWith(u"多留言"_qs);
    const auto longOne = exportWith(longName);
    QVERIFY2(longOne->outcome.isOk(), qPrintable(longOne->outcome.status.toString()));
    // The long name costs no extra pages compared with a short one carrying the same message.
    QCOMPARE(longOne->outcome.pages, shortOne->outcome.pages);

    const QStringList pages = pdfprobe::pages(longOne->path());
    const int first = pageWith(pages, u"名0名1名2"_qs);
    QVERIFY(first > 0);
    const QString head = pdfprobe::compact(page(pages, first));
    // The head is cut with an ellipsis well before piece 999.
    QVERIFY(head.contains(u"…"));
    QVERIFY(!head.contains(u"名999"));
    const QString continued = pdfprobe::compact(page(pages, first + 1));
    QVERIFY(continued.contains(u"…（续）"));
    QVERIFY(continued.contains(u"名0名1"));
    // The continued page carries its head only once.
    QCOMPARE(continued.count(u"（续）"), 1);
}

void TestBookPdf::emptyFieldsLeftOut_data()
{
    QTest::addColumn<bool>("teacher");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown"); // what the page shows for the field; empty when nothing

    // Rows are named after the role and the column, for example "classmate 学号".
    const auto add = [](bool teacher, const QString& column, const QString& value, const QString& shown) {
        QTest::addRow("%s %s", teacher ? "teacher" : "classmate", qPrintable(column))
            << teacher << column << value << shown;
    };
    // Plain fields print their label directly followed by the value.
    for (const char16_t* c : {u"性别", u"学号", u"QQ", u"电话", u"手机", u"E-Mail", u"家庭住址"})
        add(false, QString::fromUtf16(c), u"取值x7"_qs, QString::fromUtf16(c) + u"取值x7"_qs);
    // The birthday 2006-09-01 prints as 2006年9月1日.
    add(false, u"生日"_qs, u"2006-09-01"_qs, u"生日2006年9月1日"_qs);
    // The motto is printed between quotation marks.
    add(false, u"人生格言"_qs, u"取值x7"_qs, u"人生格言“取值x7”"_qs);
    add(false, u"最尊敬的人"_qs, u"取值x7"_qs, u"最尊敬的人取值x7"_qs);
    add(false, u"同学赠言"_qs, u"取值x7"_qs, u"同学赠言取值x7"_qs);
    add(false, u"备注"_qs, u"取值x7"_qs, u"备注取值x7"_qs);
    // Voice and video are only marked, with a label of their own instead of the file name.
    add(false, u"语音留言"_qs, u"a.wav"_qs, u"有语音留言"_qs);
    add(false, u"视频留言"_qs, u"a.avi"_qs, u"有视频留言"_qs);
    for (const char16_t* c : {u"执教课程", u"工作单位"})
        add(true, QString::fromUtf16(c), u"取值x7"_qs, QString::fromUtf16(c) + u"取值x7"_qs);
    add(true, u"恩师留言"_qs, u"取值x7"_qs, u"恩师留言取值x7"_qs);
    // A value made only of spaces and tabs counts as empty, like a missing one.
    add(false, u"电话"_qs, u" \t "_qs, QString()); // blanks are empty
    add(false, u"QQ"_qs, QString(), QString());
}

void TestBookPdf::emptyFieldsLeftOut()
{
    QFETCH(bool, teacher);
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, shown);

    MemoryBookSource book;
    (teacher ? book.teachers : book.classmates) << MemoryBookSource::person(u"单字段"_qs, {{column, value}});
    mb::BookOptions options;
    options.includeIntroduction = options.includeIndex = false;
    const Export pdf(book, options);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));
    const QStringList pages = pdfprobe::pages(pdf.path());
    // The cover and the person's page. Introduction and index are off.
    QCOMPARE(pages.size(), 2);
    const QString text = pdfprobe::compact(pages[1]);
    if (!shown.isEmpty())
        QVERIFY2(text.contains(shown), qPrintable(text));

    static const QStringList labels{u"性别"_qs,     u"学号"_qs,       u"生日"_qs,     u"QQ"_qs,       u"电话"_qs,
                                    u"手机"_qs,     u"E-Mail"_qs,     u"家庭住址"_qs, u"工作单位"_qs, u"执教课程"_qs,
                                    u"人生格言"_qs, u"最尊敬的人"_qs, u"同学赠言"_qs, u"恩师留言"_qs, u"备注"_qs,
                                    u"有语音留言"_qs, u"有视频留言"_qs};
    // Every label except the field's own must be absent, so empty fields print nothing and no
    // other field's label slips in.
    for (const QString& label : labels) {
        if (!shown.startsWith(label))
            QVERIFY2(!text.contains(label), qPrintable(label + u" on "_qs + text));
    }
}

void TestBookPdf::chineseTextCanBeSearched()
{
    // Characters whose glyphs some CJK fonts share with the Kangxi radicals, and so lose in a PDF's Unicode map.
    const QStringList names{u"马一鸣"_qs, u"龙大为"_qs, u"门长见"_qs, u"金小山"_qs};
    MemoryBookSource book;
    for (const QString& name : names)
        book.classmates << MemoryBookSource::person(name, {{u"同学赠言"_qs, u"人生一页，言长情深。"_qs}});
    book.teachers << MemoryBookSource::person(u"黄老木"_qs, {{u"恩师留言"_qs, u"水火不容，日月同辉。"_qs}});
    const Export pdf(book);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));

    const QString text = pdfprobe::compact(pdfprobe::pages(pdf.path()).join(QString()));
    // Names, messages and the footer's 第2页 must all be found as text.
    for (const QString& words : names + QStringList{u"人生一页，言长情深。"_qs, u"水火不容，日月同辉。"_qs, u"第2页"_qs})
        QVERIFY2(text.contains(words), qPrintable(words));
    const QList<pdfprobe::Font> fonts = pdfprobe::fonts(pdf.path());
    QVERIFY(!fonts.isEmpty());
    // Every font is embedded and, as pdfprobe reports, has a Unicode mapping, so the text can be
    // searched and copied.
    for (const pdfprobe::Font& f : fonts) {
        QVERIFY2(f.embedded, qPrintable(f.name));
        QVERIFY2(f.unicode, qPrintable(f.name));
    }
}

void TestBookPdf::photosUprightAndAtPrintSize_data()
{
    QTest::addColumn<QSize>("stored");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("portrait");
    QTest::addColumn<QPointF>("blue"); // where the marked blue part ends up, relative to the photo

    // Orientation 1 is upright: the stored 4:3 photo shows landscape, with blue a sixth of the way
    // across and halfway down.
    QTest::newRow("large, upright") << QSize(4000, 3000) << 1 << false << QPointF(1.0 / 6, 0.5);
    // Orientation 6 turns the photo a quarter turn clockwise. The stored left edge becomes the
    // top, so blue moves to (0.5, 1/6) and the photo shows portrait.
    QTest::newRow("large, turned right") << QSize(4000, 3000) << 6 << true << QPointF(0.5, 1.0 / 6);
    // Orientation 8 turns it the other way. The left edge becomes the bottom, so blue ends at
    // (0.5, 5/6).
    QTest::newRow("large, turned left") << QSize(4000, 3000) << 8 << true << QPointF(0.5, 5.0 / 6);
    // A small 90 x 120 photo, already portrait, is expected to keep its pixels.
    QTest::newRow("small") << QSize(90, 120) << 1 << true << QPointF(1.0 / 6, 0.5);
}

void TestBookPdf::photosUprightAndAtPrintSize()
{
    QFETCH(QSize, stored);
    QFETCH(int, orientation);
    QFETCH(bool, portrait);
    QFETCH(QPointF, blue);

    MemoryBookSource book;
    const QByteArray bytes = testphotos::withOrientation(testphotos::jpeg(stored), quint16(orientation));
    book.classmates << MemoryBookSource::person(u"照片"_qs, {}, bytes);
    mb::BookOptions options;
    options.includeIntroduction = options.includeIndex = false;
    const Export pdf(book, options);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));

    const QList<pdfprobe::Image> images = pdfprobe::images(pdf.path());
    QCOMPARE(images.size(), 1);
    const pdfprobe::Image image = images.first();
    QCOMPARE(image.page, 2);
    // The embedded image is stored already turned upright, not only drawn rotated.
    QCOMPARE(image.width < image.height, portrait);
    // Never more than 300 pixels to the printed inch (one more for rounding); a small photo keeps its pixels.
    QVERIFY2(image.xPpi <= 301 && image.yPpi <= 301, qPrintable(QStringLiteral("%1 ppi").arg(image.xPpi)));
    // A photo under 1000 pixels wide keeps exactly its stored size.
    if (stored.width() < 1000)
        QCOMPARE(QSize(image.width, image.height), stored);
    else
        QVERIFY(image.xPpi >= 290); // a large photo is not thrown away below print quality either

    // Page 2 rendered at 60 dpi, which is enough to find the photo's box and its blue part.
    const PhotoOnPage found = findPhoto(pdfprobe::render(pdf.path(), 2, 60));
    QVERIFY(!found.bounds.isEmpty());
    QVERIFY2((found.bounds.width() < found.bounds.height()) == portrait,
             qPrintable(QStringLiteral("%1 x %2 at %3, %4")
                            .arg(found.bounds.width())
                            .arg(found.bounds.height())
                            .arg(found.bounds.x())
                            .arg(found.bounds.y())));
    // The blue centre must land within 0.08 of the expected relative position on each axis.
    QVERIFY2(qAbs(found.blueCentre.x() - blue.x()) < 0.08 && qAbs(found.blueCentre.y() - blue.y()) < 0.08,
             qPrintable(QStringLiteral("blue at %1, %2").arg(found.blueCentre.x()).arg(found.blueCentre.y())));
}

void TestBookPdf::recordsAreReadOneAtATime()
{
    MemoryBookSource book;
    // 30 classmates and 30 teachers, each with a photo, plus five campus photos.
    for (int i = 0; i < 30; ++i) {
        book.classmates << MemoryBookSource::person(QStringLiteral("同学%1").arg(i), {}, photo());
        book.teachers << MemoryBookSource::person(QStringLiteral("老师%1").arg(i), {}, photo());
    }
    for (int i = 0; i < 5; ++i)
        book.campus << Row{{}, photo(QSize(600, 400))};
    const Export pdf(book);
    QVERIFY2(pdf.outcome.isOk(), qPrintable(pdf.outcome.status.toString()));
    // One cover picture, 60 people and 5 corners: 66 images.
    QCOMPARE(pdfprobe::images(pdf.path()).size(), 1 + 60 + 5);
    // The source's maxPhotosAlive must have stayed at 1 for the whole export.
    QCOMPARE(book.maxPhotosAlive, 1);
}

QTEST_MAIN(TestBookPdf)
#include "tst_bookpdf.moc"
