#include "core/book/BookFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace mb::bookfonts {

namespace {

const QString kMing = QStringLiteral("AR PL UMing CN");
const QString kKai = QStringLiteral("AR PL UKai CN");
const QString kZenHei = QStringLiteral("WenQuanYi Zen Hei");

// Guesses the style a family name asks for; Windows and Noto names are the usual ones in an RTF file.
Face styleOf(const QString& family)
{
    // Kai hints are tried before sans hints, and a name matching neither is Serif. "KaiTi" gives
    // Kai, "Microsoft YaHei" matches "hei" and gives Sans, "Arial" gives Sans, and "SimSun" and
    // "Times New Roman" give Serif.
    static const QStringList kaiHints{QStringLiteral("楷"), QStringLiteral("kai"), QStringLiteral("行"),
                                      QStringLiteral("隶"), QStringLiteral("script")};
    static const QStringList sansHints{QStringLiteral("黑"),   QStringLiteral("hei"),    QStringLiteral("sans"),
                                       QStringLiteral("雅"),   QStringLiteral("gothic"), QStringLiteral("arial"),
                                       QStringLiteral("圆"),   QStringLiteral("helvetica")};
    for (const QString& hint : kaiHints) {
        if (family.contains(hint, Qt::CaseInsensitive))
            return Face::Kai;
    }
    for (const QString& hint : sansHints) {
        if (family.contains(hint, Qt::CaseInsensitive))
            return Face::Sans;
    }
    return Face::Serif;
}

bool embedsFaithfully(const QString& family)
{
    // Any name containing "CJK" in any case, such as "Noto Serif CJK SC", counts as not embedding
    // faithfully.
    return !family.contains(QStringLiteral("CJK"), Qt::CaseInsensitive);
}

// Windows names of Chinese fonts: written in Latin letters, but no Latin font stands in for them.
bool isChineseFontName(const QString& family)
{
    static const QStringList names{QStringLiteral("simsun"),     QStringLiteral("nsimsun"),  QStringLiteral("simhei"),
                                   QStringLiteral("kaiti"),      QStringLiteral("fangsong"), QStringLiteral("yahei"),
                                   QStringLiteral("mingliu"),    QStringLiteral("dengxian"), QStringLiteral("stsong"),
                                   QStringLiteral("stkaiti"),    QStringLiteral("stheiti"),  QStringLiteral("lisu"),
                                   QStringLiteral("youyuan")};
    // Any character above ASCII marks the name as Chinese, for example "宋体". Latin names are
    // matched by substring, so "Microsoft YaHei" matches "yahei".
    for (const QChar c : family) {
        if (c.unicode() > 0x7f)
            return true;
    }
    for (const QString& name : names) {
        if (family.contains(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The installed font that stands in for a Latin font the document names (Arial, Times New Roman), so that its
// bold and italic runs keep real bold and italic faces. Empty when none does faithfully.
QString latinStandIn(const QString& family, const QSet<QString>& installed)
{
    if (family.isEmpty() || isChineseFontName(family))
        return {};
    QFont font(family);
    // Without merging, `QFontInfo` reports the one family Qt resolves the name to. That family
    // must be installed, must not be CJK or Chinese, and must not be one of the book's own
    // families, which `printableFamilies` appends anyway.
    font.setStyleStrategy(QFont::NoFontMerging);
    const QString resolved = QFontInfo(font).family();
    if (!installed.contains(resolved.toLower()) || !embedsFaithfully(resolved) || isChineseFontName(resolved) ||
        families(Face::Sans).contains(resolved) || families(Face::Serif).contains(resolved) ||
        families(Face::Kai).contains(resolved))
        return {};
    return resolved;
}

QStringList printableFamilies(const QStringList& requested, const QSet<QString>& installed)
{
    QStringList out;
    for (const QString& family : requested) {
        const QString printable = installed.contains(family.toLower()) && embedsFaithfully(family)
                                      ? family
                                      : latinStandIn(family, installed);
        if (!printable.isEmpty() && !out.contains(printable))
            out << printable;
    }
    // Only the first requested name decides the fallback style. An empty list asks `styleOf` about
    // an empty name, which gives Serif.
    const QString first = requested.isEmpty() ? QString() : requested.first();
    for (const QString& family : families(styleOf(first))) {
        if (!out.contains(family))
            out << family;
    }
    return out;
}

} // namespace

QStringList families(Face face)
{
    switch (face) {
    case Face::Serif:
        return {kMing, kZenHei};
    case Face::Sans:
        return {kZenHei, kMing};
    case Face::Kai:
        return {kKai, kMing};
    }
    // The listed faces all return in the switch; this is reached only for a value outside the
    // enum.
    return {};
}

QFont font(Face face, double pointSize, bool bold)
{
    QFont f;
    f.setFamilies(families(face));
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

void makePrintable(QTextDocument* document)
{
    // The installed names are lower-cased once, so that every lookup below is case-insensitive.
    QSet<QString> installed;
    for (const QString& family : QFontDatabase::families())
        installed.insert(family.toLower());

    QFont base = document->defaultFont();
    // A default font with no families list falls back to its single family.
    base.setFamilies(printableFamilies(base.families().isEmpty() ? QStringList{base.family()} : base.families(),
                                       installed));
    document->setDefaultFont(base);

    // Collected first: changing a fragment's format while walking the blocks would merge fragments under the walk.
    struct Run {
        int position;
        int length;
        QTextCharFormat format;
    };
    QList<Run> runs;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            QStringList requested = format.fontFamilies().toStringList();
            // Formats that carry only the single `FontFamily` property are read through it. The
            // property is cleared below, so only the families list remains.
            if (requested.isEmpty() && format.hasProperty(QTextFormat::FontFamily))
                requested = QStringList{format.stringProperty(QTextFormat::FontFamily)};
            if (requested.isEmpty())
                continue; // takes the default font fixed above
            format.clearProperty(QTextFormat::FontFamily);
            format.setFontFamilies(printableFamilies(requested, installed));
            runs.append({fragment.position(), fragment.length(), format});
        }
    }
    QTextCursor cursor(document);
    for (const Run& run : std::as_const(runs)) {
        cursor.setPosition(run.position);
        cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
        // The format written back is the fragment's whole format with only its families changed,
        // so bold, italic and size stay as they were.
        cursor.setCharFormat(run.format);
    }
}

} // namespace mb::bookfonts
