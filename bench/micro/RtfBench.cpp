// The RTF reader on a 1 MiB document made in memory the way word processors
// write Japanese: Shift_JIS escapes in a code-page-932 font, \uN with a '?'
// fallback, character formatting, tables every few paragraphs and one PNG.

#include "Micro.h"

#include "text/RtfReader.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <memory>

namespace quillet::micro {
namespace {

constexpr qsizetype DocumentSize = 1024 * 1024;

bool IsShiftJisLead(uchar b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

QByteArray Escape(uchar b) {
    static const char digits[] = "0123456789abcdef";
    return QByteArray("\\'") + digits[b >> 4] + digits[b & 15];
}

// The story's paragraphs: lines after the file's three-line header, joined
// until the next one that opens with an ideographic space (Mark).
QList<QByteArray> Paragraphs(const QByteArray& file, const QByteArray& mark) {
    QList<QByteArray> paragraphs;
    const QList<QByteArray> lines = file.split('\n');
    for (qsizetype i = 3; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        if (paragraphs.isEmpty() || line.startsWith(mark))
            paragraphs.append(line);
        else
            paragraphs.last() += line;
    }
    return paragraphs;
}

QByteArray EscapeLiteral(char c) {
    if (c == '\\' || c == '{' || c == '}')
        return QByteArray(1, '\\') + c;
    return QByteArray(1, c);
}

// One RTF piece per character of Shift_JIS text: both bytes of a double-byte
// character escaped, as writers of code-page text do.
QList<QByteArray> ShiftJisCharacters(const QByteArray& text) {
    QList<QByteArray> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uchar b = uchar(text[i]);
        if (IsShiftJisLead(b) && i + 1 < text.size()) {
            out.append(Escape(b) + Escape(uchar(text[++i])));
        } else {
            out.append(b >= 0x80 ? Escape(b) : EscapeLiteral(char(b)));
        }
    }
    return out;
}

// One piece per character of UTF-8 text: \uN (signed 16-bit) and a '?' fallback.
QList<QByteArray> UnicodeCharacters(const QByteArray& utf8) {
    QList<QByteArray> out;
    for (const QChar c : QString::fromUtf8(utf8)) {
        if (c.unicode() < 0x80)
            out.append(EscapeLiteral(char(c.unicode())));
        else
            out.append("\\u" + QByteArray::number(qint16(c.unicode())) + "\\'3f");
    }
    return out;
}

QByteArray Join(const QList<QByteArray>& pieces, qsizetype from, qsizetype to) {
    QByteArray out;
    for (qsizetype i = from; i < qMin(to, pieces.size()); ++i)
        out += pieces[i];
    return out;
}

// A 480x360 illustration: a gradient with a few shapes, as a screenshot or
// diagram pasted into a document would be.
QByteArray PngPicture() {
    QImage image(480, 360, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 360);
    sky.setColorAt(0, QColor(40, 90, 160));
    sky.setColorAt(1, QColor(230, 200, 150));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(250, 240, 120));
    painter.drawEllipse(QPoint(360, 90), 40, 40);
    painter.setBrush(QColor(60, 50, 45));
    painter.drawRect(80, 170, 220, 190);
    painter.setBrush(QColor(150, 30, 30));
    painter.drawPolygon(QPolygon({QPoint(60, 180), QPoint(190, 90), QPoint(320, 180)}));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QByteArray PictureGroup() {
    const QByteArray hex = PngPicture().toHex();
    QByteArray group = "{\\*\\shppict{\\pict\\picscalex100\\picscaley100\\piccropl0\\piccropr0"
                       "\\piccropt0\\piccropb0\\picw12700\\pich9525\\picwgoal7200\\pichgoal5400"
                       "\\pngblip\\bliptag1043296145\r\n";
    for (qsizetype i = 0; i < hex.size(); i += 128)
        group += hex.mid(i, 128) + "\r\n";
    return group + "}}";
}

QByteArray Run(const QByteArray& format, const QByteArray& text) {
    return "{" + format + "\\loch\\af1\\hich\\af1\\dbch\\f0 " + text + "}";
}

QByteArray Table(const QList<QByteArray>& characters, int seed) {
    const QByteArray row = "\\trowd\\trgaph108\\trleft-108\\trbrdrt\\brdrs\\brdrw10 "
                           "\\trbrdrl\\brdrs\\brdrw10 \\trbrdrb\\brdrs\\brdrw10 "
                           "\\trbrdrr\\brdrs\\brdrw10 \\clbrdrt\\brdrw10\\brdrs"
                           "\\clbrdrb\\brdrw10\\brdrs \\cellx2880\\clbrdrt\\brdrw10\\brdrs"
                           "\\clbrdrb\\brdrw10\\brdrs \\cellx4320\\clbrdrt\\brdrw10\\brdrs"
                           "\\clbrdrb\\brdrw10\\brdrs \\cellx8640\\pard\\intbl ";
    QByteArray table;
    for (int r = 0; r < 4; ++r) {
        const qsizetype at = (r * 17 + seed) % qMax<qsizetype>(1, characters.size() - 20);
        table += row + Run(r == 0 ? "\\b" : "", Join(characters, at, at + 6)) + "\\cell " +
                 QByteArray::number(1200 + 37 * r + seed) + "\\cell " +
                 Run("", Join(characters, at + 6, at + 18)) + "\\cell\\row\r\n";
    }
    return table + "\\pard\\plain\\qj\\f1\\fs21\r\n";
}

QByteArray MakeDocument() {
    const QList<QByteArray> shiftJis = Paragraphs(
        ReadFixture(QStringLiteral("encodings/golang-text_rashomon-shift-jis.txt")), "\x81\x40");
    const QList<QByteArray> utf8 = Paragraphs(
        ReadFixture(QStringLiteral("encodings/golang-text_rashomon-utf-8.txt")), "\xE3\x80\x80");
    if (shiftJis.isEmpty() || utf8.isEmpty())
        return {};
    QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg932\\uc1\\deff1\\deflang1033\\deflangfe1041"
        "{\\fonttbl{\\f0\\fnil\\fcharset128\\fprq1 \\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}"
        "{\\f1\\froman\\fcharset0\\fprq2 Century;}"
        "{\\f2\\fmodern\\fcharset128\\fprq1 \\'82\\'6c\\'82\\'72 "
        "\\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}}\r\n"
        "{\\colortbl;\\red0\\green0\\blue0;\\red192\\green0\\blue0;\\red0\\green0\\blue160;}\r\n"
        "{\\stylesheet{\\qj\\widctlpar\\fs21\\lang1033\\langfe1041 \\snext0 Normal;}"
        "{\\*\\cs10\\additive Default Paragraph Font;}}\r\n"
        "{\\info{\\title \\'97\\'85\\'90\\'b6\\'96\\'e5}{\\author quillet}}\r\n"
        "\\paperw11906\\paperh16838\\margl1701\\margr1701\\margt1985\\margb1701"
        "\\viewkind4\\pard\\plain\\qj\\f1\\fs21\r\n";
    for (int k = 0; rtf.size() < DocumentSize; ++k) {
        // Word-style code-page runs and \uN runs take turns, a third of each
        // paragraph set off in bold, colour or a larger gothic face.
        const QList<QByteArray> characters = k % 2 == 0
                                                 ? ShiftJisCharacters(shiftJis[k % shiftJis.size()])
                                                 : UnicodeCharacters(utf8[k % utf8.size()]);
        const qsizetype third = characters.size() / 3;
        static const QByteArray accents[] = {"\\b", "\\cf2", "\\f2\\fs24", "\\i\\ul"};
        rtf += Run("", Join(characters, 0, third)) +
               Run(accents[k % 4], Join(characters, third, 2 * third)) +
               Run("", Join(characters, 2 * third, characters.size())) + "\\par\r\n";
        if (k == 10)
            rtf += "\\pard\\qc " + PictureGroup() + "\\par\r\n\\pard\\qj ";
        if (k % 25 == 24)
            rtf += Table(characters, k);
    }
    return rtf + "}";
}

const QByteArray& Document() {
    static const QByteArray document = MakeDocument();
    return document;
}

void ReadRich(benchmark::State& state) {
    const QByteArray& rtf = Document();
    // Only a document read whole, picture included, is the case this names.
    QTextDocument check;
    if (rtf.isEmpty() || ReadRtf(rtf, check) != RtfRead::Whole ||
        !check.toPlainText().contains(QChar::ObjectReplacementCharacter)) {
        state.SkipWithError("the document is not read whole with its picture");
        return;
    }
    state.counters["characters"] = double(check.characterCount());
    for (auto _ : state) {
        auto document = std::make_unique<QTextDocument>();
        benchmark::DoNotOptimize(ReadRtf(rtf, *document));
        // Freeing the document is the next preview's cost, not the reader's.
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * rtf.size());
}

// The text alone: what a document over the rich limits shows.
void ReadPlain(benchmark::State& state) {
    const QByteArray& rtf = Document();
    if (RtfPlainText(rtf).isEmpty()) {
        state.SkipWithError("the document has no text");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(RtfPlainText(rtf));
    state.SetBytesProcessed(state.iterations() * rtf.size());
}

} // namespace

void RegisterRtfBenchmarks() {
    benchmark::RegisterBenchmark("ReadRtf/1MiB", ReadRich)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RtfPlainText/1MiB", ReadPlain)->Unit(benchmark::kMillisecond);
}

} // namespace quillet::micro
