/*
 * Reads rich text token by token and passes its text, formatting and pictures to a writer that
 * fills a QTextDocument or a plain string. Reader::Step() keeps the open groups as a stack of
 * frames and sends each token on by the destination of the innermost one. A group starts from a
 * copy of its parent's frame, so closing it undoes its formatting, while font code pages, colours
 * and the picture budget belong to the whole document. Both entry points ask IsRtf() first and run
 * a new Reader once.
 */
#include "text/RtfReader.h"

#include "text/CodePage.h"
#include "text/RtfControlWords.h"
#include "text/RtfPicture.h"
#include "text/RtfTextWriter.h"
#include "text/RtfTokenizer.h"

#include <QTextDocument>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quillet {

namespace {

// Groups nested deeper than this are skipped whole: they are counted, not kept.
constexpr qsizetype MaxDepth = 1000;
constexpr int DefaultCodePage = 1252;

// A \uN value as one UTF-16 unit; values outside the 16-bit range are unreadable.
char16_t UnicodeUnit(qint32 value) {
    if (value < 0)
        value += 65536;
    return value >= 0 && value <= 0xFFFF ? char16_t(value) : u'\uFFFD';
}

// \b and \b1 switch on, \b0 switches off.
bool IsOn(const RtfToken& t) {
    return !t.hasParam || t.param != 0;
}

enum class Destination { Text, Skip, FontTable, ColorTable, Picture };

// The state that a group saves and restores.
struct Frame {
    RtfCharProps chars;
    Qt::Alignment alignment = Qt::AlignLeft;
    int font = -1; // -1: the default font
    int unicodeSkip = 1;
    // Subgroups inherit this, so everything nested in a skipped group is skipped as well.
    Destination destination = Destination::Text;
    bool ignorable = false;     // after \*: skip the group unless the next word is \ud
    bool unicodePair = false;   // \upr: its first subgroup is the code-page form
    bool unicodeChoice = false; // a subgroup of \upr, read only when it turns out to be \ud
    Destination choiceDestination = Destination::Text;
};

class Reader {
public:
    Reader(QByteArrayView bytes, qsizetype start, QTextDocument& document, const RtfLimits& limits)
        : tokens(bytes, start), writer(document, colors, limits) {}
    Reader(QByteArrayView bytes, qsizetype start, QString& plain)
        : tokens(bytes, start), writer(plain) {}
    // False when the document passed the limits and was cut off.
    bool Run();

private:
    bool Step(const RtfToken& t);
    void OpenGroup();
    bool CloseGroup();
    bool SkipFallback(RtfToken& t);
    void OnWord(const RtfToken& t);
    void OnTextWord(RtfWord word, const RtfToken& t);
    bool OnCharWord(RtfWord word, const RtfToken& t);
    void OnFontTableWord(RtfWord word, const RtfToken& t);
    void OnColorTableWord(RtfWord word, const RtfToken& t);
    void OnPictureWord(RtfWord word, const RtfToken& t);
    void StartPicture();
    void EndPicture();
    void OnSymbol(char c);
    void OnText(QByteArrayView bytes);
    void AppendBytes(QByteArrayView bytes);
    void AppendText(QStringView text);
    int CodePage() const;

    RtfTokenizer tokens;
    std::vector<Frame> frames;
    qsizetype overflow = 0; // groups open beyond MaxDepth
    int documentCodePage = DefaultCodePage;
    int defaultFont = -1;
    std::unordered_map<int, int> fontCodePages; // -1: the document's
    // The entry that \fcharset and \cpg apply to. It is kept here and not in a frame, so it holds
    // whether entries have groups of their own or stand directly in the table.
    int definingFont = -1;
    RtfColorTable colors;
    int red = 0, green = 0, blue = 0;
    // Tells an entry that spells out black from an empty one; both leave the components at 0.
    bool colorGiven = false;
    qint64 fallbackLeft = 0; // characters still to skip after \uN
    // Alignment of the group closed last. Run() needs it once the outermost group has closed and
    // no frame is left.
    Qt::Alignment lastAlignment = Qt::AlignLeft;
    std::optional<RtfPicture> picture; // the \pict group being read
    qsizetype pictureDepth = 0;        // the depth of its group
    qint64 pixelBudget = RtfMaxDocumentPixels;
    // Declared after colors because its constructor is handed them, and members are built in the
    // order of declaration.
    RtfTextWriter writer;
};

bool Reader::Run() {
    frames.reserve(64);
    // Fullness is tested between tokens only, so a token once begun is handled to its end.
    while (!writer.Full()) {
        const RtfToken t = tokens.Next();
        if (!Step(t))
            break;
    }
    // A picture still held means its group is still open, so EndPicture() finds a frame to read.
    if (picture)
        EndPicture(); // cut off inside its group
    writer.Finish(frames.empty() ? lastAlignment : frames.back().alignment);
    return !writer.Full();
}

// Handles one token; false once the document has ended.
bool Reader::Step(const RtfToken& token) {
    switch (token.kind) {
    case RtfTokenKind::End:
        return false;
    case RtfTokenKind::GroupOpen:
        fallbackLeft = 0;
        OpenGroup();
        return true;
    case RtfTokenKind::GroupClose:
        fallbackLeft = 0;
        return CloseGroup();
    default:
        break;
    }
    // A copy, because SkipFallback() may cut bytes off the front of its text.
    RtfToken t = token;
    // The handlers below all read frames.back(), so nothing may pass here without an open frame.
    // Content beyond MaxDepth must not pass either, or it would land in the deepest group that is
    // kept.
    if (overflow > 0 || frames.empty() || SkipFallback(t))
        return true;
    switch (t.kind) {
    case RtfTokenKind::ControlWord:
        OnWord(t);
        break;
    case RtfTokenKind::ControlSymbol:
        OnSymbol(t.symbol);
        break;
    case RtfTokenKind::HexByte:
        // In a picture \'hh is no hex digit of its data.
        if (frames.back().destination != Destination::Picture)
            OnText(QByteArrayView(&t.symbol, 1));
        break;
    case RtfTokenKind::Text:
        OnText(t.bytes);
        break;
    case RtfTokenKind::Binary: // never text, but may be a picture's data
        // The picture exists whenever a frame has this destination: StartPicture() sets both, and
        // the picture is let go only when its group closes or reading ends.
        if (frames.back().destination == Destination::Picture)
            picture->AppendBinary(t.bytes);
        break;
    default:
        break;
    }
    return true;
}

void Reader::OpenGroup() {
    // The 1001st nested group adds no frame. From then on its subgroups are counted too, so that
    // each closing brace can be matched.
    if (frames.size() >= MaxDepth || overflow > 0) {
        ++overflow;
        return;
    }
    if (frames.empty()) {
        frames.emplace_back();
        return;
    }
    Frame child = frames.back();
    // These marks concern the group that carried them and are not inherited.
    child.ignorable = false;
    child.unicodePair = false;
    child.unicodeChoice = frames.back().unicodePair;
    if (child.unicodeChoice) {
        child.choiceDestination = child.destination;
        child.destination = Destination::Skip;
    }
    frames.push_back(child);
}

// False when the outermost group closes: the document ends there.
bool Reader::CloseGroup() {
    // Uncounted frames lie outside the counted groups, so the counted ones close first.
    if (overflow > 0) {
        --overflow;
        return true;
    }
    if (frames.empty())
        return false;
    // Before the pop, because EndPicture() takes the formatting from this frame. Subgroups of the
    // picture lie deeper and do not end it.
    if (picture && frames.size() == size_t(pictureDepth))
        EndPicture();
    lastAlignment = frames.back().alignment;
    frames.pop_back();
    return !frames.empty();
}

// Consumes the fallback characters that follow \uN: each byte, escape or
// control word counts one. True when the whole token was consumed.
bool Reader::SkipFallback(RtfToken& t) {
    if (fallbackLeft <= 0)
        return false;
    if (t.kind != RtfTokenKind::Text) {
        --fallbackLeft;
        return true;
    }
    const qsizetype n = qMin<qint64>(fallbackLeft, t.bytes.size());
    fallbackLeft -= n;
    t.bytes = t.bytes.sliced(n);
    return t.bytes.isEmpty();
}

void Reader::OnWord(const RtfToken& t) {
    Frame& frame = frames.back();
    const RtfWord word = RtfWordFor(t.bytes);
    if (frame.destination == Destination::Skip) {
        if (word == RtfWord::UnicodePart && frame.unicodeChoice)
            frame.destination = frame.choiceDestination;
        return;
    }
    if (frame.ignorable) {
        frame.ignorable = false;
        if (word != RtfWord::UnicodePart && word != RtfWord::ShapePicture) {
            frame.destination = Destination::Skip;
            return;
        }
    }
    switch (frame.destination) {
    case Destination::FontTable:
        OnFontTableWord(word, t);
        break;
    case Destination::ColorTable:
        OnColorTableWord(word, t);
        break;
    case Destination::Picture:
        OnPictureWord(word, t);
        break;
    default:
        OnTextWord(word, t);
        break;
    }
}

void Reader::OnFontTableWord(RtfWord word, const RtfToken& t) {
    switch (word) {
    case RtfWord::Font:
        definingFont = t.param;
        break;
    case RtfWord::Charset:
        // Of \fcharset and \cpg the later one wins, as both write the same entry. A \cpg with an
        // unknown code page leaves the entry as it was.
        fontCodePages[definingFont] = RtfCharsetCodePage(t.param);
        break;
    case RtfWord::FontCodePage:
        if (IsKnownCodePage(t.param))
            fontCodePages[definingFont] = t.param;
        break;
    case RtfWord::SkippedDestination:
        frames.back().destination = Destination::Skip;
        break;
    default:
        break;
    }
}

void Reader::OnColorTableWord(RtfWord word, const RtfToken& t) {
    // Components are held to what a colour can take: 300 becomes 255, and a negative number 0.
    const int value = qBound(0, t.param, 255);
    switch (word) {
    case RtfWord::Red:
        red = value;
        break;
    case RtfWord::Green:
        green = value;
        break;
    case RtfWord::Blue:
        blue = value;
        break;
    default:
        return;
    }
    // Reached by the three components alone; other words return above and do not make an entry
    // count as given.
    colorGiven = true;
}

void Reader::OnPictureWord(RtfWord word, const RtfToken& t) {
    // Without this the text of such a subgroup would reach AppendHex(), where its letters a to f
    // count as data.
    if (word == RtfWord::SkippedDestination)
        frames.back().destination = Destination::Skip;
    else
        picture->OnWord(word, t.param);
}

void Reader::StartPicture() {
    frames.back().destination = Destination::Picture;
    picture.emplace();
    pictureDepth = qsizetype(frames.size());
}

// A picture goes in where its group ends, if it can be shown.
void Reader::EndPicture() {
    const RtfCharProps& chars = frames.back().chars;
    // Hidden pictures, and those for a writer that takes none, are not decoded and cost no budget.
    if (!chars.hidden && writer.TakesPictures()) {
        const RtfShownPicture shown = DecodeRtfPicture(*picture, pixelBudget);
        if (!shown.image.isNull())
            writer.AppendImage(shown.image, shown.shown, chars);
    }
    picture.reset();
}

void Reader::OnTextWord(RtfWord word, const RtfToken& t) {
    Frame& frame = frames.back();
    // Outside the font table \f selects a font; inside it OnFontTableWord() has already taken the
    // word as the start of an entry.
    if (OnCharWord(word, t))
        return;
    switch (word) {
    case RtfWord::AnsiCodePage:
        if (IsKnownCodePage(t.param))
            documentCodePage = t.param;
        break;
    case RtfWord::DefaultFont:
        defaultFont = t.param;
        break;
    case RtfWord::FontTable:
        frame.destination = Destination::FontTable;
        break;
    case RtfWord::ColorTable:
        frame.destination = Destination::ColorTable;
        // A later table replaces an earlier one instead of shifting its colour numbers.
        colors.clear();
        break;
    case RtfWord::SkippedDestination:
        frame.destination = Destination::Skip;
        break;
    case RtfWord::UnicodePair:
        // Takes effect in OpenGroup(), for the subgroups that follow.
        frame.unicodePair = true;
        break;
    case RtfWord::Picture:
        StartPicture();
        break;
    case RtfWord::Par:
        writer.EndParagraph(frame.alignment);
        break;
    case RtfWord::Row:
        writer.EndRow(frame.alignment);
        break;
    case RtfWord::Cell:
        writer.EndCell();
        break;
    case RtfWord::Line:
        // The Unicode line separator breaks the line without ending the paragraph.
        AppendText(u"\u2028");
        break;
    case RtfWord::Tab:
        AppendText(u"\t");
        break;
    case RtfWord::Unicode: {
        const char16_t unit = UnicodeUnit(t.param);
        AppendText(QStringView(&unit, 1));
        fallbackLeft = frame.unicodeSkip;
        break;
    }
    case RtfWord::UnicodeSkip:
        frame.unicodeSkip = qMax(0, t.param);
        break;
    case RtfWord::Emdash:
        AppendText(u"\u2014");
        break;
    case RtfWord::Endash:
        AppendText(u"\u2013");
        break;
    case RtfWord::Emspace:
        AppendText(u"\u2003");
        break;
    case RtfWord::Enspace:
        AppendText(u"\u2002");
        break;
    case RtfWord::Qmspace:
        AppendText(u"\u2005");
        break;
    case RtfWord::Bullet:
        AppendText(u"\u2022");
        break;
    case RtfWord::Lquote:
        AppendText(u"\u2018");
        break;
    case RtfWord::Rquote:
        AppendText(u"\u2019");
        break;
    case RtfWord::Ldblquote:
        AppendText(u"\u201C");
        break;
    case RtfWord::Rdblquote:
        AppendText(u"\u201D");
        break;
    case RtfWord::Zwj:
        AppendText(u"\u200D");
        break;
    case RtfWord::Zwnj:
        AppendText(u"\u200C");
        break;
    case RtfWord::LtrMark:
        AppendText(u"\u200E");
        break;
    case RtfWord::RtlMark:
        AppendText(u"\u200F");
        break;
    case RtfWord::Pard:
        // Alignment is the one paragraph property kept, so it is all there is to reset; character
        // formatting stays.
        frame.alignment = Qt::AlignLeft;
        break;
    case RtfWord::AlignLeft:
        frame.alignment = Qt::AlignLeft;
        break;
    case RtfWord::AlignCenter:
        frame.alignment = Qt::AlignHCenter;
        break;
    case RtfWord::AlignRight:
        frame.alignment = Qt::AlignRight;
        break;
    case RtfWord::AlignJustify:
        frame.alignment = Qt::AlignJustify;
        break;
    default:
        break;
    }
}

// Character formatting; false when Word is not one of its words.
bool Reader::OnCharWord(RtfWord word, const RtfToken& t) {
    Frame& frame = frames.back();
    RtfCharProps& c = frame.chars;
    switch (word) {
    case RtfWord::Font:
        frame.font = t.param;
        break;
    case RtfWord::Bold:
        c.bold = IsOn(t);
        break;
    case RtfWord::Italic:
        c.italic = IsOn(t);
        break;
    case RtfWord::Underline:
        c.underline = IsOn(t);
        break;
    case RtfWord::UnderlineNone:
        c.underline = false;
        break;
    case RtfWord::Strike:
        c.strike = IsOn(t);
        break;
    case RtfWord::Hidden:
        c.hidden = IsOn(t);
        break;
    case RtfWord::FontSize:
        // Zero or less is stored as 0 and kept out of the clamp, which would raise it to
        // RtfMinHalfPoints.
        c.halfPoints = t.param > 0 ? qBound(RtfMinHalfPoints, t.param, RtfMaxHalfPoints) : 0;
        break;
    case RtfWord::Foreground:
        c.foreground = qMax(0, t.param);
        break;
    case RtfWord::Background:
        c.background = qMax(0, t.param);
        break;
    case RtfWord::Super:
        c.position = RtfCharProps::Position::Super;
        break;
    case RtfWord::Sub:
        c.position = RtfCharProps::Position::Sub;
        break;
    case RtfWord::NoSuperSub:
        c.position = RtfCharProps::Position::Normal;
        break;
    case RtfWord::Plain:
        // The font lives outside the character properties and is reset separately; from here on
        // bytes are read with the default font's code page.
        c = RtfCharProps();
        frame.font = -1;
        break;
    default:
        return false;
    }
    return true;
}

void Reader::OnSymbol(char c) {
    Frame& frame = frames.back();
    if (c == '*') {
        frame.ignorable = frame.destination != Destination::Skip;
        return;
    }
    if (frame.destination != Destination::Text)
        return;
    switch (c) {
    case '\\':
    case '{':
    case '}':
        // Passed as a byte like the text around it, not as a finished character: in Shift_JIS
        // 0x5C, 0x7B and 0x7D can also be the second byte of a character.
        AppendBytes(QByteArrayView(&c, 1));
        break;
    case '~':
        AppendText(u"\u00A0");
        break;
    case '-':
        AppendText(u"\u00AD");
        break;
    case '_':
        AppendText(u"\u2011");
        break;
    case '\t':
        AppendText(u"\t");
        break;
    // A backslash at the end of a line means the same as \par.
    case '\n':
        writer.EndParagraph(frame.alignment);
        break;
    default:
        break;
    }
}

void Reader::OnText(QByteArrayView bytes) {
    switch (frames.back().destination) {
    case Destination::Text:
        AppendBytes(bytes);
        break;
    case Destination::Picture:
        picture->AppendHex(bytes);
        break;
    case Destination::ColorTable:
        for (char c : bytes) {
            if (c != ';')
                continue;
            // An empty entry keeps its place in the numbering. {\colortbl;\red255\green0\blue0;}
            // gives no colour at index 0 and red at index 1.
            colors.push_back(colorGiven ? std::optional<QColor>(QColor(red, green, blue))
                                        : std::nullopt);
            // A component the next entry leaves out counts as 0, not as the value before it.
            red = green = blue = 0;
            colorGiven = false;
        }
        break;
    // Font names in the font table end up here and are dropped; fonts matter only by number, for
    // their code page.
    default:
        break;
    }
}

void Reader::AppendBytes(QByteArrayView bytes) {
    const RtfCharProps& chars = frames.back().chars;
    // Hidden text stops here and in AppendText(). Ends of paragraphs, rows and cells go to the
    // writer directly and are kept.
    if (!chars.hidden)
        writer.AppendBytes(bytes, CodePage(), chars);
}

void Reader::AppendText(QStringView text) {
    const RtfCharProps& chars = frames.back().chars;
    if (!chars.hidden)
        writer.AppendText(text, chars);
}

// The code page of the current font's bytes.
int Reader::CodePage() const {
    // The group's font comes first, then the one \deff names. A font without an entry, or with a
    // stored -1, uses the document's code page.
    const int font = frames.back().font >= 0 ? frames.back().font : defaultFont;
    const auto found = fontCodePages.find(font);
    if (found == fontCodePages.end() || found->second < 0)
        return documentCodePage;
    return found->second;
}

// Offset of the first byte after an optional UTF-8 mark and blanks: 5 for a mark and two spaces.
// For blank input it equals the size, which still makes a valid empty slice.
qsizetype RtfStart(QByteArrayView bytes) {
    qsizetype pos = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < bytes.size() &&
           (bytes[pos] == ' ' || bytes[pos] == '\t' || bytes[pos] == '\r' || bytes[pos] == '\n'))
        ++pos;
    return pos;
}

} // namespace

bool IsRtf(QByteArrayView bytes) {
    return bytes.sliced(RtfStart(bytes)).startsWith("{\\rtf");
}

RtfRead ReadRtf(QByteArrayView bytes, QTextDocument& document, const RtfLimits& limits) {
    // Tested before anything is cleared, so a document given other data keeps its content.
    if (!IsRtf(bytes))
        return RtfRead::NotRtf;
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false); // nothing to undo: spare the memory
    document.clear();
    const bool whole = Reader(bytes, RtfStart(bytes), document, limits).Run();
    // The caller's setting comes back even when the limits cut the text off; what was read until
    // then stays in the document.
    document.setUndoRedoEnabled(undo);
    return whole ? RtfRead::Whole : RtfRead::OverLimits;
}

// Input that is not rich text gives an empty string, as does rich text without any text in it.
QString RtfPlainText(QByteArrayView bytes) {
    QString plain;
    if (IsRtf(bytes))
        Reader(bytes, RtfStart(bytes), plain).Run();
    return plain;
}

} // namespace quillet
