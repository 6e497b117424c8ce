/*
 * Reads RTF bytes into a QTextDocument in two passes. Parser pulls tokens from Lexer and keeps a
 * stack of per-group States. With them it collects formatted Runs into Paragraphs, decoding
 * literal bytes through the current font's code page. build then replaces the document's content
 * with those paragraphs. Font and colour tables are gathered into maps that runs refer to by
 * number. Destinations that are not body text are skipped, and limits on depth, table sizes and
 * pieces bound memory; readRtf checks for "{\rtf" and then runs parse before build.
 */
#include "core/intro/RtfReader.h"
#include "core/common/Twips.h"

#include <QColor>
#include <QFont>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <climits>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mb {

namespace {

// Used when no \ansicpg is given, and as the fallback when Qt has no decoder for a code page;
// encodingName maps it to GB18030.
constexpr int kDefaultCodePage = 936;
// Limits that keep hostile input from growing memory without bound; real documents stay far below them.
constexpr int kMaxDepth = 2048;
constexpr std::size_t kMaxFonts = 4096;
constexpr std::size_t kMaxColors = 4096;
constexpr int kMaxFontNameLength = 256;
// \fs and \afs values are in half-points; larger ones are cut to this, so \fs4000 becomes 3276.
constexpr int kMaxHalfPoints = 3276;   // 1638 points, the largest size word processors offer
constexpr int kMaxIndentTwips = 31680; // 22 inches
constexpr int kMaxUnicodeSkip = 64;
// Decoders are cached per code page; once the cache holds this many, it is emptied before another
// is added.
constexpr std::size_t kMaxDecoders = 16;

// ---------------------------------------------------------------------------------------------------------------
// Tokens

enum class TokenType { End, GroupStart, GroupEnd, Word, Symbol, Byte, Text };

// One lexer token. Only the fields that match type are set, and the string_views point into the
// input buffer, so the data must outlive the tokens.
struct Token {
    TokenType type = TokenType::End;
    std::string_view word; // control word without the backslash
    bool hasParam = false;
    // Clamped to int range; without hasParam it stays 0, and toggle() then treats the word as on.
    int param = 0;
    char symbol = 0;        // control symbol: the character after the backslash
    unsigned char byte = 0; // \'hh
    std::string_view text;  // a run of plain text, never containing line breaks
};

Token token(TokenType type)
{
    Token t;
    t.type = type;
    return t;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns -1 for a non-hex character, which ends a \' escape early.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Splits RTF into tokens without interpreting them. It keeps only a position in the view, so each
// next() resumes where the last one ended, and End comes back once the input is exhausted.
class Lexer {
public:
    explicit Lexer(QByteArrayView data) : m_data(data.data(), std::size_t(data.size())) {}

    Token next()
    {
        while (m_pos < m_data.size()) {
            const char c = m_data[m_pos];
            if (c == '{') {
                ++m_pos;
                return token(TokenType::GroupStart);
            }
            if (c == '}') {
                ++m_pos;
                return token(TokenType::GroupEnd);
            }
            if (c == '\\')
                return control();
            if (c == '\r' || c == '\n') { // line breaks in the file are not part of the text
                ++m_pos;
                continue;
            }
            // Plain text runs up to the next brace, backslash or line break, so a Text token never
            // spans a group boundary.
            const std::size_t start = m_pos;
            while (m_pos < m_data.size() && !isSpecial(m_data[m_pos]))
                ++m_pos;
            Token t = token(TokenType::Text);
            t.text = m_data.substr(start, m_pos - start);
            return t;
        }
        // End of input; parse stops on it.
        return Token{};
    }

private:
    static bool isSpecial(char c) { return c == '{' || c == '}' || c == '\\' || c == '\r' || c == '\n'; }

    Token control()
    {
        ++m_pos; // the backslash
        // A lone backslash at the very end of the input yields End.
        if (m_pos >= m_data.size())
            return Token{};
        const char c = m_data[m_pos];
        Token t;
        if (isLetter(c)) {
            const std::size_t start = m_pos;
            while (m_pos < m_data.size() && isLetter(m_data[m_pos]))
                ++m_pos;
            t.type = TokenType::Word;
            t.word = m_data.substr(start, m_pos - start);
            bool negative = false;
            // A '-' counts as a sign only when a digit follows it; in "\li-x" the '-' stays as
            // text.
            if (m_pos + 1 < m_data.size() && m_data[m_pos] == '-' && isDigit(m_data[m_pos + 1])) {
                negative = true;
                ++m_pos;
            }
            if (m_pos < m_data.size() && isDigit(m_data[m_pos])) {
                long long value = 0;
                while (m_pos < m_data.size() && isDigit(m_data[m_pos])) {
                    if (value < 100'000'000'000LL) // saturate instead of overflowing
                        value = value * 10 + (m_data[m_pos] - '0');
                    ++m_pos;
                }
                if (negative)
                    value = -value;
                t.hasParam = true;
                // Example: a 20-digit parameter stops growing past 1e11 and is then clamped to
                // INT_MAX.
                t.param = int(std::clamp<long long>(value, INT_MIN, INT_MAX));
            }
            if (m_pos < m_data.size() && m_data[m_pos] == ' ') // the delimiter belongs to the control word
                ++m_pos;
            if (t.word == "bin" && t.param > 0) // raw binary data follows: step over it, whatever it holds
                m_pos += std::min(std::size_t(t.param), m_data.size() - m_pos);
            return t;
        }
        // A non-letter after a backslash is a control symbol, or \'hh when two hex digits follow.
        ++m_pos;
        if (c == '\'') {
            int value = 0;
            int digits = 0;
            while (digits < 2 && m_pos < m_data.size() && hexValue(m_data[m_pos]) >= 0) {
                value = value * 16 + hexValue(m_data[m_pos]);
                ++m_pos;
                ++digits;
            }
            // With fewer than two hex digits the escape falls through as the symbol '\'', which
            // symbol() ignores; a single digit already read is consumed with it.
            if (digits == 2) {
                t.type = TokenType::Byte;
                t.byte = static_cast<unsigned char>(value);
                return t;
            }
        }
        t.type = TokenType::Symbol;
        // With CRLF, the '\n' after this '\r' is skipped by next() as a file line break, so the
        // pair gives one paragraph mark.
        t.symbol = (c == '\r') ? '\n' : c; // a backslash before a line break is a paragraph mark
        return t;
    }

    // A view of the caller's bytes; the lexer holds no copy.
    std::string_view m_data;
    std::size_t m_pos = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Control words this reader acts on

enum class Kw {
    // Words not in keywords(); word() ignores them in body text.
    Unknown,
    FontTable,
    ColorTable,
    // Destination words whose whole group is skipped.
    SkipDestination,
    AnsiCpg,
    Deff,
    Uc,
    U,
    F,
    FCharset,
    Cpg,
    Red,
    Green,
    Blue,
    Plain,
    Fs,
    B,
    I,
    Ul,
    UlNone,
    Strike,
    Cf,
    V,
    Af,
    Afs,
    Ab,
    Ai,
    Rtlch,
    Ltrch,
    Loch,
    Hich,
    Dbch,
    Pard,
    Ql,
    Qr,
    Qc,
    Qj,
    Li,
    Ri,
    Fi,
    Par,
    Break, // a section or page break
    Line,
    Tab,
    // A word that stands for one fixed character, taken from KeywordInfo::character.
    Character,
};

struct KeywordInfo {
    Kw kw;
    char16_t character = 0; // for Kw::Character
};

// Built once on first use as a function-local static and never changed afterwards. The keys view
// string literals, so they stay valid for the life of the program.
const std::unordered_map<std::string_view, KeywordInfo>& keywords()
{
    static const std::unordered_map<std::string_view, KeywordInfo> table = [] {
        std::unordered_map<std::string_view, KeywordInfo> t{
            {"fonttbl", {Kw::FontTable}},
            {"colortbl", {Kw::ColorTable}},
            {"ansicpg", {Kw::AnsiCpg}},
            {"deff", {Kw::Deff}},
            {"uc", {Kw::Uc}},
            {"u", {Kw::U}},
            {"f", {Kw::F}},
            {"fcharset", {Kw::FCharset}},
            {"cpg", {Kw::Cpg}},
            {"red", {Kw::Red}},
            {"green", {Kw::Green}},
            {"blue", {Kw::Blue}},
            {"plain", {Kw::Plain}},
            {"fs", {Kw::Fs}},
            {"b", {Kw::B}},
            {"i", {Kw::I}},
            {"ulnone", {Kw::UlNone}},
            {"strike", {Kw::Strike}},
            {"striked", {Kw::Strike}},
            {"cf", {Kw::Cf}},
            {"v", {Kw::V}},
            {"af", {Kw::Af}},
            {"afs", {Kw::Afs}},
            {"ab", {Kw::Ab}},
            {"ai", {Kw::Ai}},
            {"rtlch", {Kw::Rtlch}},
            {"ltrch", {Kw::Ltrch}},
            {"loch", {Kw::Loch}},
            {"hich", {Kw::Hich}},
            {"dbch", {Kw::Dbch}},
            {"pard", {Kw::Pard}},
            {"ql", {Kw::Ql}},
            {"qr", {Kw::Qr}},
            {"qc", {Kw::Qc}},
            {"qj", {Kw::Qj}},
            {"qd", {Kw::Qj}},
            {"li", {Kw::Li}},
            {"ri", {Kw::Ri}},
            {"fi", {Kw::Fi}},
            {"par", {Kw::Par}},
            {"sect", {Kw::Break}},
            {"page", {Kw::Break}},
            {"row", {Kw::Par}},
            {"nestrow", {Kw::Par}},
            {"line", {Kw::Line}},
            {"tab", {Kw::Tab}},
            {"cell", {Kw::Tab}},
            {"nestcell", {Kw::Tab}},
            {"emdash", {Kw::Character, u'\u2014'}},
            {"endash", {Kw::Character, u'\u2013'}},
            {"bullet", {Kw::Character, u'\u2022'}},
            {"lquote", {Kw::Character, u'\u2018'}},
            {"rquote", {Kw::Character, u'\u2019'}},
            {"ldblquote", {Kw::Character, u'\u201C'}},
            {"rdblquote", {Kw::Character, u'\u201D'}},
            {"emspace", {Kw::Character, u'\u2003'}},
            {"enspace", {Kw::Character, u'\u2002'}},
            {"qmspace", {Kw::Character, u'\u2005'}},
            {"zwj", {Kw::Character, u'\u200D'}},
            {"zwnj", {Kw::Character, u'\u200C'}},
        };
        // clang-format off
        // Every underline style shows as an underline.
        for (std::string_view ul : {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash",
                                    "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash",
                                    "ululdbwave", "ulw", "ulwave"})
            t.emplace(ul, KeywordInfo{Kw::Ul});
        // Destinations whose content is not part of the body text, even when a writer leaves out the \*.
        for (std::string_view d :
             {"stylesheet", "info", "pict", "object", "objdata", "objclass", "objname", "result", "nonshppict",
              "shp", "shpinst", "shprslt", "fldinst", "datafield", "header", "headerl", "headerr", "headerf",
              "footer", "footerl", "footerr", "footerf", "footnote", "annotation", "atnid", "atnauthor", "atndate",
              "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn", "xe", "tc", "txe", "rxe", "private",
              "listtable", "listoverridetable", "revtbl", "rsidtbl", "filetbl", "pgdsctbl", "generator",
              "themedata", "colorschememapping", "datastore", "latentstyles", "xmlnstbl", "mmathPr",
              "bkmkstart", "bkmkend", "template", "docvar", "userprops", "background", "author", "operator",
              "title", "subject", "keywords", "comment", "doccomm", "company", "creatim", "revtim", "printim",
              "buptim"})
            t.emplace(d, KeywordInfo{Kw::SkipDestination});
        // clang-format on
        return t;
    }();
    return table;
}

// Unlisted words map to Kw::Unknown, so a new word needs a table entry and a case in Parser::word.
KeywordInfo lookup(std::string_view word)
{
    const auto& table = keywords();
    const auto it = table.find(word);
    return it == table.end() ? KeywordInfo{Kw::Unknown} : it->second;
}

// ---------------------------------------------------------------------------------------------------------------
// Code pages

// The Windows code page of an RTF \fcharset value; 0 when the charset says nothing about the bytes.
int codePageForCharset(int charset)
{
    // A result of 0 leaves the font entry without a code page of its own, so its bytes decode with
    // the document's \ansicpg. Example: \fcharset134 gives 936.
    switch (charset) {
    case 0:
        return 1252;
    case 2: // symbol fonts: their glyphs sit on the Latin code points
        return 1252;
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
    case 255:
        return 437;
    default:
        return 0;
    }
}

// Gives a Qt codec name for a Windows code page. Unlisted pages become "windows-N", so 1251 gives
// "windows-1251"; decode() checks whether Qt knows the name.
QByteArray encodingName(int codePage)
{
    switch (codePage) {
    case 936:
    case 20936:
    case 54936:
        return QByteArrayLiteral("GB18030"); // a superset of GBK and GB2312
    case 950:
        return QByteArrayLiteral("Big5");
    case 932:
        return QByteArrayLiteral("Shift_JIS");
    case 949:
        return QByteArrayLiteral("windows-949");
    case 10000:
        return QByteArrayLiteral("macintosh");
    case 65001:
        return QByteArrayLiteral("UTF-8");
    case 437:
        return QByteArrayLiteral("IBM437");
    case 850:
        return QByteArrayLiteral("IBM850");
    default:
        return QByteArrayLiteral("windows-") + QByteArray::number(codePage);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Parser state

enum class Dest { Text, Skip, FontTable, ColorTable };

// Character formatting as written. Its equality operator lets addSegment start a new Run only when
// the formatting changes.
struct CharProps {
    int font = -1;         // -1: the document's default font
    int eastAsiaFont = -1; // for Chinese, Japanese and Korean characters; -1: the same as font
    // Half-points, as \fs gives them: 24 is 12 points.
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int color = 0; // 0: automatic
    bool operator==(const CharProps&) const = default;
};

// Indents are kept in twips; blockFormat converts them.
struct ParaProps {
    Qt::Alignment alignment = Qt::AlignLeft;
    int leftTwips = 0;
    int rightTwips = 0;
    int firstTwips = 0;
};

// Which characters the associated properties (\af, \afs, \ab, \ai) describe: word processors write a run's
// East Asian font and formatting with them after \dbch, and those of right-to-left text after \rtlch or \hich.
enum class RunType { Loch, Hich, Dbch };

// Per-group state. groupStart copies the enclosing group's State and groupEnd pops it, so
// formatting set inside braces ends with the group.
struct State {
    Dest dest = Dest::Text;
    CharProps chr;
    RunType runType = RunType::Loch;
    bool rtl = false;
    ParaProps para;
    int uc = 1; // bytes of fallback after each \uN
};

// A stretch of text with a single set of CharProps.
struct Run {
    QString text;
    CharProps props;
};

struct Paragraph {
    ParaProps props;
    CharProps mark; // the formatting of the paragraph mark, which an empty paragraph shows
    std::vector<Run> runs;
};

// A font-table entry, keyed by its \f number in Parser::m_fonts.
struct FontEntry {
    QString name;
    int codePage = 0; // 0: the document's code page
};

// Example: \li99999 becomes 31680 twips and \li-99999 becomes -31680.
int clampTwips(int value)
{
    return std::clamp(value, -kMaxIndentTwips, kMaxIndentTwips);
}

// \b and \b1 turn a property on, and \b0 turns it off.
bool toggle(const Token& t)
{
    return !t.hasParam || t.param != 0;
}

// Call parse() first, then build(), which only reads the collected paragraphs, fonts and colours.
// m_paragraphs starts with one Paragraph, and m_breakPending marks that the last one is closed, so
// the next text opens a new one.
class Parser {
public:
    Parser(QByteArrayView data, std::size_t maxPieces) : m_lexer(data), m_maxPieces(maxPieces) {}

    void parse()
    {
        // Whether the outermost '{' has been seen.
        bool started = false;
        // Parsing ends at End, when the piece limit is reached, or once the outermost group has
        // closed.
        for (Token t = m_lexer.next(); t.type != TokenType::End && !m_full; t = m_lexer.next()) {
            // An empty stack means that no group is open.
            if (m_stack.empty()) {
                if (started)
                    break; // the document's outermost group has closed: the rest is not part of it
                if (t.type != TokenType::GroupStart)
                    continue; // byte order mark or white space before the document
                started = true;
                m_stack.emplace_back();
                m_groupStart = true;
                continue;
            }
            if (m_skip > 0 && skipFallback(t))
                continue;
            // Only the token right after '{', or after '{\*', may name a destination; every other
            // token clears the flag.
            const bool atGroupStart = m_groupStart;
            m_groupStart = false;
            switch (t.type) {
            case TokenType::GroupStart:
                // Pending bytes are flushed under the current state before a group or word can
                // change the code page or the formatting.
                flush();
                groupStart();
                m_groupStart = true;
                m_starred = false;
                break;
            case TokenType::GroupEnd:
                flush();
                groupEnd();
                break;
            case TokenType::Word:
                flush();
                word(t, atGroupStart);
                break;
            case TokenType::Symbol:
                // \* marks an optional destination: if the next word is still the group's first,
                // the group is skipped unless that word opens the font or colour table.
                if (t.symbol == '*' && atGroupStart) {
                    m_starred = true;
                    m_groupStart = true; // the destination word still counts as the group's first
                    break;
                }
                symbol(t.symbol);
                break;
            case TokenType::Byte:
                // A \'hh byte joins the pending bytes like literal text but is not literal, so a
                // ';' written as \'3b does not end a font or colour entry.
                addBytes(std::string_view(reinterpret_cast<const char*>(&t.byte), 1), false);
                break;
            case TokenType::Text:
                addBytes(t.text, true);
                break;
            case TokenType::End:
                break;
            }
        }
        // The last bytes of the input have no following token to flush them.
        flush();
        if (!m_stack.empty() && !m_breakPending)
            closeLastParagraph(); // a truncated file: keep its last paragraph
    }

    // Replaces the document's content with the parsed paragraphs inside a single edit block.
    // Undo/redo is off during the load, and the setting found on entry is restored afterwards.
    void build(QTextDocument* document) const
    {
        const bool undo = document->isUndoRedoEnabled();
        document->setUndoRedoEnabled(false); // loading is not an edit the user could undo
        document->clear();
        QTextCursor cursor(document);
        cursor.beginEditBlock();
        bool first = true;
        for (const Paragraph& p : m_paragraphs) {
            const QTextBlockFormat block = blockFormat(p.props);
            // A block's character format comes from its first run, or from its mark when it has no
            // runs, so an empty paragraph keeps the size and font of its mark.
            const QTextCharFormat mark = charFormat(p.runs.empty() ? p.mark : p.runs.front().props);
            // A cleared document already holds one empty block, and the first paragraph reuses it
            // instead of inserting another.
            if (first) {
                cursor.setBlockFormat(block);
                cursor.setBlockCharFormat(mark);
                first = false;
            } else {
                cursor.insertBlock(block, mark);
            }
            for (const Run& run : p.runs)
                cursor.insertText(run.text, charFormat(run.props));
        }
        cursor.endEditBlock();
        document->setUndoRedoEnabled(undo);
    }

private:
    // Valid only while a group is open; parse never handles a token with an empty stack.
    State& state() { return m_stack.back(); }

    // Drops the fallback that follows a \uN. Returns true when the token was consumed.
    bool skipFallback(Token& t)
    {
        switch (t.type) {
        case TokenType::GroupStart:
        case TokenType::GroupEnd:
        case TokenType::End:
            m_skip = 0; // a fallback never reaches past its group
            return false;
        case TokenType::Text: {
            const std::size_t n = std::min(std::size_t(m_skip), t.text.size());
            t.text.remove_prefix(n);
            m_skip -= int(n);
            return t.text.empty();
        }
        default:
            --m_skip; // a \'hh, a control word or a control symbol counts as one
            return true;
        }
    }

    // Beyond kMaxDepth, groups are only counted and their tokens act on the deepest kept State;
    // groupEnd pops nothing until that count is back to zero.
    void groupStart()
    {
        if (int(m_stack.size()) >= kMaxDepth) {
            ++m_ignoredDepth;
            return;
        }
        m_stack.push_back(m_stack.back());
    }

    void groupEnd()
    {
        if (m_ignoredDepth > 0) {
            --m_ignoredDepth;
            return;
        }
        const Dest closing = state().dest;
        // Closing the outermost group records the last paragraph's formatting, unless a mark has
        // already closed it.
        if (m_stack.size() == 1 && !m_breakPending)
            closeLastParagraph();
        m_stack.pop_back();
        if (closing == Dest::FontTable && m_fontOpen)
            commitFont(); // an entry without its closing semicolon
    }

    void word(const Token& t, bool atGroupStart)
    {
        const KeywordInfo info = lookup(t.word);
        State& s = state();
        // The \* flag applies to this word only.
        const bool starred = m_starred;
        m_starred = false;
        if (s.dest == Dest::Skip)
            return;
        // Destinations are recognised only as a group's first word, and never for the outermost
        // group.
        if (atGroupStart && m_stack.size() > 1) {
            if (info.kw == Kw::FontTable) {
                s.dest = Dest::FontTable;
                m_fontOpen = false;
                return;
            }
            if (info.kw == Kw::ColorTable) {
                s.dest = Dest::ColorTable;
                resetColor();
                return;
            }
            if (starred || info.kw == Kw::SkipDestination) {
                s.dest = Dest::Skip;
                return;
            }
        }
        if (info.kw == Kw::Uc) {
            s.uc = std::clamp(t.param, 0, kMaxUnicodeSkip);
            return;
        }
        if (info.kw == Kw::U) {
            if (t.hasParam)
                unicode(t.param);
            m_skip = s.uc;
            return;
        }
        switch (s.dest) {
        case Dest::FontTable:
            fontTableWord(info.kw, t);
            return;
        case Dest::ColorTable:
            colorTableWord(info.kw, t);
            return;
        case Dest::Skip:
            return;
        case Dest::Text:
            break;
        }
        CharProps& c = s.chr;
        ParaProps& p = s.para;
        switch (info.kw) {
        // \ansicpg affects only bytes decoded after it; bytes already flushed keep their code
        // page.
        case Kw::AnsiCpg:
            if (t.param > 0)
                m_docCodePage = t.param;
            break;
        case Kw::Deff:
            // The font used by runs that set no \f; the number may name a font that is not in the
            // table.
            m_defaultFont = t.param;
            break;
        case Kw::Plain:
            // \plain resets the character properties, the East Asian font and the run type, but
            // not the paragraph properties.
            c = CharProps{};
            s.runType = RunType::Loch;
            s.rtl = false;
            break;
        case Kw::Rtlch:
            s.rtl = true;
            break;
        case Kw::Ltrch:
            s.rtl = false;
            break;
        case Kw::Loch:
            s.runType = RunType::Loch;
            break;
        case Kw::Hich:
            s.runType = RunType::Hich;
            break;
        case Kw::Dbch:
            s.runType = RunType::Dbch;
            break;
        case Kw::Af:
            if (!s.rtl && s.runType == RunType::Dbch) // the fonts for \loch and \hich text come with \f
                c.eastAsiaFont = t.param;
            break;
        case Kw::Afs:
            if (eastAsian(s))
                c.halfPoints = t.param > 0 ? std::min(t.param, kMaxHalfPoints) : 24;
            break;
        case Kw::Ab:
            if (eastAsian(s))
                c.bold = toggle(t);
            break;
        case Kw::Ai:
            if (eastAsian(s))
                c.italic = toggle(t);
            break;
        case Kw::F:
            c.font = t.param;
            break;
        case Kw::Fs:
            c.halfPoints = t.param > 0 ? std::min(t.param, kMaxHalfPoints) : 24;
            break;
        case Kw::B:
            c.bold = toggle(t);
            break;
        case Kw::I:
            c.italic = toggle(t);
            break;
        case Kw::Ul:
            c.underline = toggle(t);
            break;
        case Kw::UlNone:
            c.underline = false;
            break;
        case Kw::Strike:
            c.strike = toggle(t);
            break;
        case Kw::V:
            c.hidden = toggle(t);
            break;
        case Kw::Cf:
            // Negative colour numbers become 0, the automatic colour.
            c.color = std::max(0, t.param);
            break;
        case Kw::Pard:
            // \pard resets only paragraph properties; the character formatting stays.
            p = ParaProps{};
            break;
        case Kw::Ql:
            p.alignment = Qt::AlignLeft;
            break;
        case Kw::Qr:
            p.alignment = Qt::AlignRight;
            break;
        case Kw::Qc:
            p.alignment = Qt::AlignHCenter;
            break;
        case Kw::Qj:
            p.alignment = Qt::AlignJustify;
            break;
        case Kw::Li:
            p.leftTwips = clampTwips(t.param);
            break;
        case Kw::Ri:
            p.rightTwips = clampTwips(t.param);
            break;
        case Kw::Fi:
            p.firstTwips = clampTwips(t.param);
            break;
        case Kw::Par:
            endParagraph();
            break;
        case Kw::Break:
            // A section or page break ends the paragraph it stands in. Right after a paragraph mark it has no
            // paragraph of its own to end: AbiWord closes every section with \par\sect.
            if (!m_breakPending && !m_paragraphs.back().runs.empty())
                endParagraph();
            break;
        case Kw::Line:
            // \line keeps the paragraph and adds a line separator inside it.
            appendText(QString(QChar::LineSeparator));
            break;
        // \cell and \nestcell also map here, and \row maps to Par, so table cells come out
        // tab-separated and table rows as paragraphs.
        case Kw::Tab:
            appendText(QStringLiteral("\t"));
            break;
        case Kw::Character:
            appendText(QString(QChar(info.character)));
            break;
        default:
            break;
        }
    }

    // Associated properties describe East Asian text unless they follow \rtlch or \hich.
    static bool eastAsian(const State& s) { return !s.rtl && s.runType != RunType::Hich; }

    void symbol(char c)
    {
        switch (c) {
        // Escaped braces and backslashes join the pending bytes as text.
        case '\\':
        case '{':
        case '}':
            addBytes(std::string_view(&c, 1), false);
            break;
        // \~ gives a no-break space, \- a soft hyphen and \_ a non-breaking hyphen.
        case '~':
            appendText(QString(QChar(0x00A0)));
            break;
        case '-':
            appendText(QString(QChar(0x00AD)));
            break;
        case '_':
            appendText(QString(QChar(0x2011)));
            break;
        case '\n':
            // A paragraph mark from a backslash before a line break is honoured only in body text.
            flush();
            if (state().dest == Dest::Text)
                endParagraph();
            break;
        default:
            break; // \|, \:, a stray \* and unknown symbols mean nothing here
        }
    }

    void unicode(int value)
    {
        if (value < 0)
            value += 65536; // writers store code units above 32767 as negative 16-bit numbers
        if (value <= 0 || value > 0x10FFFF)
            return;
        const char32_t code = char32_t(value);
        appendText(QString::fromUcs4(&code, 1));
    }

    // Literal text and \'hh bytes, decoded later by the current code page. In the font and colour tables a
    // literal semicolon ends an entry; an escaped one is part of a name.
    void addBytes(std::string_view bytes, bool literal)
    {
        State& s = state();
        switch (s.dest) {
        case Dest::Skip:
            return;
        case Dest::Text: {
            const int cp = codePage();
            // Bytes in different code pages are decoded separately, so a font switch between them
            // flushes first.
            if (!m_bytes.isEmpty() && cp != m_bytesCodePage)
                flush();
            m_bytesCodePage = cp;
            m_bytes.append(bytes.data(), qsizetype(bytes.size()));
            return;
        }
        case Dest::FontTable:
            for (char b : bytes) {
                if (literal && b == ';') {
                    commitFont();
                } else {
                    m_fontBytes.append(b);
                    m_fontOpen = true;
                }
            }
            return;
        case Dest::ColorTable:
            // Colour-table text carries no names; only literal semicolons matter, and each one
            // ends an entry.
            for (char b : bytes) {
                if (literal && b == ';')
                    commitColor();
            }
            return;
        }
    }

    // Decoded text for the current destination.
    void appendText(const QString& text)
    {
        State& s = state();
        if (s.dest == Dest::FontTable) {
            // Bytes already gathered for the font name are decoded first, so the name keeps its
            // order.
            decodeFontBytes();
            m_fontName += text;
            m_fontOpen = true;
            return;
        }
        if (s.dest != Dest::Text)
            return;
        // Pending bytes go first, so decoded text stays in document order.
        flush();
        addToBody(text);
    }

    void flush()
    {
        if (m_bytes.isEmpty())
            return;
        // The whole pending buffer is decoded at once, so a multi-byte character spread over
        // several \'hh escapes decodes as one.
        const QString text = decode(m_bytesCodePage, m_bytes);
        m_bytes.clear();
        addToBody(text);
    }

    void addToBody(const QString& text)
    {
        // Hidden (\v) text adds nothing, not even its paragraph separators.
        if (state().chr.hidden)
            return;
        QString segment;
        for (const QChar ch : text) {
            const char16_t u = ch.unicode();
            // A decoded paragraph separator ends the paragraph like \par.
            if (u == QChar::ParagraphSeparator) {
                addSegment(segment);
                segment.clear();
                endParagraph();
                continue;
            }
            // Control characters and the document's own structure markers never belong in a text run.
            if ((u < 0x20 && u != u'\t') || u == QChar::ObjectReplacementCharacter || u == 0xFDD0 || u == 0xFDD1)
                continue;
            segment.append(ch);
        }
        addSegment(segment);
    }

    void addSegment(const QString& segment)
    {
        if (segment.isEmpty())
            return;
        // The first text after a closed paragraph opens the next one, which keeps a trailing \par
        // from adding an empty paragraph.
        if (m_breakPending) {
            if (!addPiece())
                return;
            m_paragraphs.emplace_back();
            m_breakPending = false;
        }
        // A run has one font: East Asian characters take the East Asian font where one was given.
        CharProps western = state().chr;
        // Runs never carry an East Asian font in their props, so two runs compare equal whenever
        // their chosen font and styles match.
        western.eastAsiaFont = -1;
        CharProps asian = western;
        if (state().chr.eastAsiaFont >= 0)
            asian.font = state().chr.eastAsiaFont;
        std::vector<Run>& runs = m_paragraphs.back().runs;
        for (const QChar ch : segment) {
            const CharProps& props = isEastAsian(ch) ? asian : western;
            // Example: after \af has given an East Asian font, "ab中c" gives three runs: "ab", then
            // "中" in that font, then "c".
            if (runs.empty() || !(runs.back().props == props)) {
                // Each new run counts as one piece; past m_maxPieces the parser stops and keeps
                // what it already has.
                if (!addPiece())
                    return;
                runs.push_back(Run{QString(), props});
            }
            runs.back().text += ch;
        }
    }

    static bool isEastAsian(QChar ch)
    {
        const char16_t u = ch.unicode();
        // Both halves of a surrogate pair count as East Asian, so a pair never splits across runs.
        return (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7AF) || ch.isSurrogate() ||
               (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFFEF);
    }

    // A paragraph takes the paragraph formatting in force at its mark. The mark after the last paragraph opens
    // no new one, so a document that ends with \par has as many paragraphs as marks.
    void endParagraph()
    {
        // A mark in hidden text does not end the paragraph.
        if (state().chr.hidden)
            return;
        // With two marks in a row, the first one's paragraph stays, and an empty paragraph is
        // opened and closed for the second.
        if (m_breakPending) {
            if (!addPiece())
                return;
            m_paragraphs.emplace_back();
        }
        closeLastParagraph();
        m_breakPending = true;
    }

    bool addPiece()
    {
        // Once full, parse stops at the next token and every later addition is refused.
        if (++m_pieces > m_maxPieces)
            m_full = true;
        return !m_full;
    }

    void closeLastParagraph()
    {
        // Takes the formatting current at the mark, so \qc set after the text but before \par
        // still applies to that paragraph.
        m_paragraphs.back().props = state().para;
        m_paragraphs.back().mark = state().chr;
        m_paragraphs.back().mark.eastAsiaFont = -1;
    }

    void fontTableWord(Kw kw, const Token& t)
    {
        switch (kw) {
        // \f starts a new entry. An entry that has name text but no ';' yet is first committed
        // under the previous number.
        case Kw::F:
            if (m_fontOpen)
                commitFont();
            m_fontNumber = t.param;
            // A following \fcharset or \cpg sets this entry's code page; whichever comes later
            // wins.
            m_fontCodePage = 0;
            break;
        case Kw::FCharset:
            m_fontCodePage = codePageForCharset(t.param);
            break;
        case Kw::Cpg:
            if (t.param > 0)
                m_fontCodePage = t.param;
            break;
        default:
            break;
        }
    }

    void decodeFontBytes()
    {
        if (m_fontBytes.isEmpty())
            return;
        // A font name uses the font's own code page, or else the document's.
        m_fontName += decode(m_fontCodePage > 0 ? m_fontCodePage : m_docCodePage, m_fontBytes);
        m_fontBytes.clear();
    }

    void commitFont()
    {
        decodeFontBytes();
        const QString name = m_fontName.trimmed().left(kMaxFontNameLength);
        // Once the table holds kMaxFonts numbers, only existing numbers can be replaced; a
        // repeated \f number always replaces its entry.
        if (m_fonts.size() < kMaxFonts || m_fonts.count(m_fontNumber) > 0)
            m_fonts[m_fontNumber] = FontEntry{name, m_fontCodePage};
        m_fontName.clear();
        m_fontOpen = false;
    }

    void colorTableWord(Kw kw, const Token& t)
    {
        // Components outside 0..255 are clamped, so \red300 gives 255; a missing parameter gives
        // 0.
        const int value = std::clamp(t.param, 0, 255);
        switch (kw) {
        case Kw::Red:
            m_red = value;
            break;
        case Kw::Green:
            m_green = value;
            break;
        case Kw::Blue:
            m_blue = value;
            break;
        default:
            // Other words leave the entry unchanged and do not mark it as given.
            return;
        }
        m_colorGiven = true;
    }

    void resetColor()
    {
        m_red = m_green = m_blue = 0;
        m_colorGiven = false;
    }

    void commitColor()
    {
        // An entry without components is the automatic colour (normally the first one).
        if (m_colors.size() < kMaxColors)
            m_colors.push_back(m_colorGiven ? QColor(m_red, m_green, m_blue) : QColor());
        // Each ';' ends one entry, so \cfN refers to the entry at index N, as long as the table
        // stayed below kMaxColors.
        resetColor();
    }

    int codePage() const
    {
        const State& s = m_stack.back();
        // Runs without \f take the \deff font.
        int font = s.chr.font >= 0 ? s.chr.font : m_defaultFont;
        if (s.runType == RunType::Dbch && s.chr.eastAsiaFont >= 0)
            font = s.chr.eastAsiaFont; // double-byte text is in the East Asian font's code page
        const auto it = m_fonts.find(font);
        // A font with no code page of its own, or a number missing from the table, falls back to
        // \ansicpg, which is 936 unless the document sets it.
        if (it != m_fonts.end() && it->second.codePage > 0)
            return it->second.codePage;
        return m_docCodePage;
    }

    QString decode(int codePage, const QByteArray& bytes)
    {
        // Decoders are kept per code page and reset before each use, so no partial character
        // carries over between calls.
        auto it = m_decoders.find(codePage);
        if (it == m_decoders.end()) {
            // The cache is emptied, not trimmed, once it reaches kMaxDecoders.
            if (m_decoders.size() >= kMaxDecoders)
                m_decoders.clear();
            QStringDecoder decoder(encodingName(codePage).constData());
            // An unknown name falls back to the decoder for kDefaultCodePage, which is still
            // cached under the requested number.
            if (!decoder.isValid())
                decoder = QStringDecoder(encodingName(kDefaultCodePage).constData());
            it = m_decoders.emplace(codePage, std::move(decoder)).first;
        }
        QStringDecoder& decoder = it->second;
        decoder.resetState();
        return decoder(bytes);
    }

    QTextCharFormat charFormat(const CharProps& props) const
    {
        QTextCharFormat f;
        // The family is looked up at build time; a missing or nameless font leaves it unset.
        const auto font = m_fonts.find(props.font >= 0 ? props.font : m_defaultFont);
        if (font != m_fonts.end() && !font->second.name.isEmpty())
            f.setFontFamilies(QStringList{font->second.name});
        // Example: 24 half-points give 12 points.
        f.setFontPointSize(props.halfPoints / 2.0);
        f.setFontWeight(props.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(props.italic);
        f.setFontUnderline(props.underline);
        f.setFontStrikeOut(props.strike);
        // Colour 0, numbers past the table and entries without components leave the foreground
        // unset.
        if (props.color > 0 && std::size_t(props.color) < m_colors.size() &&
            m_colors[std::size_t(props.color)].isValid())
            f.setForeground(m_colors[std::size_t(props.color)]);
        return f;
    }

    static QTextBlockFormat blockFormat(const ParaProps& props)
    {
        QTextBlockFormat f;
        f.setAlignment(props.alignment);
        // Twips are divided by kTwipsPerPixel, so the margins and the first-line indent are set in
        // pixels.
        f.setLeftMargin(props.leftTwips / qreal(kTwipsPerPixel));
        f.setRightMargin(props.rightTwips / qreal(kTwipsPerPixel));
        f.setTextIndent(props.firstTwips / qreal(kTwipsPerPixel));
        return f;
    }

    Lexer m_lexer;
    std::vector<State> m_stack;
    // Groups past kMaxDepth that have no State of their own.
    int m_ignoredDepth = 0;
    bool m_groupStart = false;
    bool m_starred = false;
    int m_skip = 0;

    int m_docCodePage = kDefaultCodePage;
    int m_defaultFont = 0;
    // Body bytes not yet decoded; all of them share m_bytesCodePage.
    QByteArray m_bytes;
    int m_bytesCodePage = kDefaultCodePage;
    std::map<int, QStringDecoder> m_decoders;

    std::map<int, FontEntry> m_fonts;
    // True while a font entry has name text but no closing ';' yet.
    bool m_fontOpen = false;
    int m_fontNumber = 0;
    int m_fontCodePage = 0;
    QByteArray m_fontBytes;
    QString m_fontName;

    std::vector<QColor> m_colors;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    bool m_colorGiven = false;

    // Starts with one paragraph, so text can be added before any mark; it never becomes empty.
    std::vector<Paragraph> m_paragraphs{1};
    bool m_breakPending = false;
    // Upper bound on new paragraphs plus new runs, taken from RtfReadLimits.
    std::size_t m_maxPieces;
    std::size_t m_pieces = 0;
    bool m_full = false;
};

} // namespace

bool looksLikeRtf(QByteArrayView data)
{
    // A UTF-8 byte order mark and leading white space may come before "{\rtf".
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    qsizetype i = 0;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    return data.sliced(i).startsWith("{\\rtf");
}

Status readRtf(QByteArrayView data, QTextDocument* document, const RtfReadLimits& limits)
{
    // Non-RTF input is refused before parsing and leaves the document untouched. After this check
    // the call returns ok, and it replaces the document even for a truncated file.
    if (!looksLikeRtf(data))
        return Status::error(Status::Code::NotRtf);
    Parser parser(data, limits.maxPieces);
    parser.parse();
    parser.build(document);
    return Status::ok();
}

} // namespace mb
