/*
 * Turns the names and numbers of rich text into the values the reader switches on, by two fixed
 * lookups that share no state. A control word's name, without backslash and parameter, becomes an
 * RtfWord; many names fold into one value, so the reader handles a meaning once however it is
 * spelled. A font's character set number becomes a code page number. Neither lookup treats a
 * missing entry as an error: the name gives RtfWord::Unknown, the character set -1, and the reader
 * goes on with either.
 */
#include "text/RtfControlWords.h"

#include <string_view>
#include <unordered_map>

namespace quillet {

// The name is matched whole and in its exact case: "ul" and "uld" are separate keys, and "PAR"
// finds nothing. The parameter plays no part, so \b and \b0 both give Bold and the caller has to
// tell them apart.
RtfWord RtfWordFor(QByteArrayView name) {
    // Built on the first call and only read afterwards. The keys are views of string literals,
    // which last as long as the program, so the map owns no text. A name listed twice would raise
    // no error: one of its entries would be dropped silently.
    static const std::unordered_map<std::string_view, RtfWord> words = {
        {"ansicpg", RtfWord::AnsiCodePage},
        {"deff", RtfWord::DefaultFont},
        {"fonttbl", RtfWord::FontTable},
        {"colortbl", RtfWord::ColorTable},
        {"upr", RtfWord::UnicodePair},
        {"ud", RtfWord::UnicodePart},
        {"pict", RtfWord::Picture},
        {"shppict", RtfWord::ShapePicture},
        // Destinations whose content is not document text.
        {"stylesheet", RtfWord::SkippedDestination},
        {"info", RtfWord::SkippedDestination},
        {"header", RtfWord::SkippedDestination},
        {"headerl", RtfWord::SkippedDestination},
        {"headerr", RtfWord::SkippedDestination},
        {"headerf", RtfWord::SkippedDestination},
        {"footer", RtfWord::SkippedDestination},
        {"footerl", RtfWord::SkippedDestination},
        {"footerr", RtfWord::SkippedDestination},
        {"footerf", RtfWord::SkippedDestination},
        {"object", RtfWord::SkippedDestination},
        {"themedata", RtfWord::SkippedDestination},
        {"colorschememapping", RtfWord::SkippedDestination},
        {"datastore", RtfWord::SkippedDestination},
        {"listtable", RtfWord::SkippedDestination},
        {"listoverridetable", RtfWord::SkippedDestination},
        {"rsidtbl", RtfWord::SkippedDestination},
        {"generator", RtfWord::SkippedDestination},
        {"xmlnstbl", RtfWord::SkippedDestination},
        {"latentstyles", RtfWord::SkippedDestination},
        {"fldinst", RtfWord::SkippedDestination},
        {"filetbl", RtfWord::SkippedDestination},
        {"revtbl", RtfWord::SkippedDestination},
        {"pgdsctbl", RtfWord::SkippedDestination},
        {"footnote", RtfWord::SkippedDestination},
        {"annotation", RtfWord::SkippedDestination},
        {"userprops", RtfWord::SkippedDestination},
        {"xe", RtfWord::SkippedDestination},
        {"tc", RtfWord::SkippedDestination},
        // The same pictures again for readers that know no shapes.
        {"nonshppict", RtfWord::SkippedDestination},
        {"f", RtfWord::Font},
        {"fcharset", RtfWord::Charset},
        {"cpg", RtfWord::FontCodePage},
        {"red", RtfWord::Red},
        {"green", RtfWord::Green},
        {"blue", RtfWord::Blue},
        {"par", RtfWord::Par},
        {"page", RtfWord::Par},
        {"sect", RtfWord::Par},
        {"line", RtfWord::Line},
        {"tab", RtfWord::Tab},
        {"cell", RtfWord::Cell},
        {"nestcell", RtfWord::Cell},
        {"row", RtfWord::Row},
        {"nestrow", RtfWord::Row},
        {"u", RtfWord::Unicode},
        {"uc", RtfWord::UnicodeSkip},
        {"emdash", RtfWord::Emdash},
        {"endash", RtfWord::Endash},
        {"emspace", RtfWord::Emspace},
        {"enspace", RtfWord::Enspace},
        {"qmspace", RtfWord::Qmspace},
        {"bullet", RtfWord::Bullet},
        {"lquote", RtfWord::Lquote},
        {"rquote", RtfWord::Rquote},
        {"ldblquote", RtfWord::Ldblquote},
        {"rdblquote", RtfWord::Rdblquote},
        {"zwj", RtfWord::Zwj},
        {"zwnj", RtfWord::Zwnj},
        {"ltrmark", RtfWord::LtrMark},
        {"rtlmark", RtfWord::RtlMark},
        {"b", RtfWord::Bold},
        {"i", RtfWord::Italic},
        {"ul", RtfWord::Underline},
        {"uld", RtfWord::Underline},
        {"uldash", RtfWord::Underline},
        {"uldashd", RtfWord::Underline},
        {"uldashdd", RtfWord::Underline},
        {"uldb", RtfWord::Underline},
        {"ulth", RtfWord::Underline},
        {"ulw", RtfWord::Underline},
        {"ulwave", RtfWord::Underline},
        {"ulnone", RtfWord::UnderlineNone},
        {"strike", RtfWord::Strike},
        {"striked", RtfWord::Strike},
        {"v", RtfWord::Hidden},
        {"fs", RtfWord::FontSize},
        {"cf", RtfWord::Foreground},
        {"cb", RtfWord::Background},
        {"highlight", RtfWord::Background},
        {"chcbpat", RtfWord::Background},
        {"super", RtfWord::Super},
        {"sub", RtfWord::Sub},
        {"nosupersub", RtfWord::NoSuperSub},
        {"plain", RtfWord::Plain},
        {"pard", RtfWord::Pard},
        {"ql", RtfWord::AlignLeft},
        {"qc", RtfWord::AlignCenter},
        {"qr", RtfWord::AlignRight},
        {"qj", RtfWord::AlignJustify},
        {"qd", RtfWord::AlignJustify},
        {"pngblip", RtfWord::PngBlip},
        {"jpegblip", RtfWord::JpegBlip},
        {"wmetafile", RtfWord::WindowsMetafile},
        {"emfblip", RtfWord::EnhancedMetafile},
        {"picwgoal", RtfWord::PictureWidthGoal},
        {"pichgoal", RtfWord::PictureHeightGoal},
        {"picscalex", RtfWord::PictureScaleX},
        {"picscaley", RtfWord::PictureScaleY},
    };
    // The view borrows the caller's bytes for the lookup alone. They need no closing NUL, because
    // the length goes with the pointer.
    const auto found = words.find(std::string_view(name.data(), size_t(name.size())));
    return found == words.end() ? RtfWord::Unknown : found->second;
}

// Character set 128 gives 932, so the bytes of a font declared with \fcharset128 are read with
// that code page whatever \ansicpg says. Character set 1 has no entry and gives -1.
int RtfCharsetCodePage(int charset) {
    struct CharsetCodePage {
        int charset;
        int codePage;
    };
    // The search below is linear and stops at the first match, so the order of the entries carries
    // no meaning, but a number must not appear twice.
    static constexpr CharsetCodePage table[] = {
        {0, 1252}, // ANSI
        {2, 1252}, // symbol: no code page of its own, read as ANSI
        {128, 932},  {129, 949},  {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258},
        {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250},
    };
    for (const CharsetCodePage& entry : table) {
        if (entry.charset == charset)
            return entry.codePage;
    }
    // The reader stores this like any other result; Reader::CodePage() tests for a negative number
    // and then takes the document's code page.
    return -1;
}

} // namespace quillet
