#pragma once
// The control words of the rich text format that the reader acts on, and the
// code pages that font character sets stand for.

#include <QByteArrayView>

namespace quillet {

// Words of one meaning (the underline styles; \page, \sect and \par) share a value.
enum class RtfWord {
    Unknown,
    // Document and destinations
    AnsiCodePage,
    DefaultFont,
    FontTable,
    ColorTable,
    SkippedDestination,
    UnicodePair,
    UnicodePart,
    Picture,
    ShapePicture, // \*\shppict: read, unlike other ignorable destinations
    // Font and colour table entries
    Font,
    Charset,
    FontCodePage,
    Red,
    Green,
    Blue,
    // Text
    Par,
    Line,
    Tab,
    Cell,
    Row,
    Unicode,
    UnicodeSkip,
    Emdash,
    Endash,
    Emspace,
    Enspace,
    Qmspace,
    Bullet,
    Lquote,
    Rquote,
    Ldblquote,
    Rdblquote,
    Zwj,
    Zwnj,
    LtrMark,
    RtlMark,
    // Character formatting
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Strike,
    Hidden,
    FontSize,
    Foreground,
    Background,
    Super,
    Sub,
    NoSuperSub,
    Plain,
    // Paragraph formatting
    Pard,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    // Picture properties
    PngBlip,
    JpegBlip,
    WindowsMetafile,
    EnhancedMetafile,
    PictureWidthGoal,
    PictureHeightGoal,
    PictureScaleX,
    PictureScaleY,
};

// The word named Name; Unknown for the words that the reader ignores.
RtfWord RtfWordFor(QByteArrayView name);

// The code page of a font character set (\fcharsetN); -1 for a character set
// that has none of its own and follows the document's code page.
int RtfCharsetCodePage(int charset);

} // namespace quillet
