#pragma once
// Pictures embedded in rich text (\pict): their data, gathered from hex digits or
// \bin bytes, the size they are shown at, and their decoding. Every step has a
// limit, so that a hostile document cannot make the reader allocate without bound.

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>

namespace quillet {

enum class RtfWord;

enum class RtfPictureFormat { Unsupported, Png, Jpeg, Wmf, Emf };

// Most data one picture may hold; a picture with more is dropped unread.
inline constexpr qsizetype RtfMaxPictureBytes = 32 * 1024 * 1024;
// Largest picture decoded: a side and the whole, in pixels of its own.
inline constexpr int RtfMaxPictureSide = 16384;
inline constexpr qint64 RtfMaxPicturePixels = 32 * 1024 * 1024;
// Largest side a picture is shown at, in pixels.
inline constexpr int RtfMaxShownSide = 4096;
// Pixels that all pictures of one document may hold together once decoded.
inline constexpr qint64 RtfMaxDocumentPixels = 64 * 1024 * 1024;

class RtfPicture {
public:
    // Takes a word of the picture's group; other words change nothing.
    void OnWord(RtfWord word, qint32 param);
    // Hex digits; other bytes are passed over. A digit left over joins the next text.
    void AppendHex(QByteArrayView text);
    // The data of \binN as it is.
    void AppendBinary(QByteArrayView bytes);

    RtfPictureFormat format = RtfPictureFormat::Unsupported;
    QByteArray data;
    bool tooLarge = false; // more data than RtfMaxPictureBytes: dropped
    int goalWidth = 0;     // twips; 0 when not given
    int goalHeight = 0;
    int scaleX = 100; // percent
    int scaleY = 100;

private:
    bool Room(qsizetype more);
    int highNibble = -1;
};

// The size a picture is shown at, in pixels at 96 dpi: its goal size, else its
// own size, times its scale; at most RtfMaxShownSide a side (aspect kept), at
// least 1.
QSize RtfPictureShownSize(const RtfPicture& picture, QSize own);

struct RtfShownPicture {
    QImage image; // null when the picture cannot be shown
    QSize shown;  // the size it is drawn at; the image is never larger
};

// Decodes a picture at no more than its shown size. Gives a null image for data
// that is unreadable, of an unsupported format or over the limits, and for a
// picture of more pixels than PixelBudget, which is reduced by what it spends.
RtfShownPicture DecodeRtfPicture(const RtfPicture& picture, qint64& pixelBudget);

} // namespace quillet
