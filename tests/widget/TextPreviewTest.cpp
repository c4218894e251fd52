// Text files in every encoding, rich text, and the slot rules of the text preview.

#include "support/Encode.h"
#include "support/FormFixture.h"

#include "app/VisualStyle.h"
#include "platform/LargeTextView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QUrl>
#include <functional>

using namespace quillet;

namespace {

// Half-width katakana are single bytes from A1 to DF in Shift_JIS but pairs led by 8E in EUC-JP,
// so they put the telling apart of the two to the test along with the kanji.
const QString Japanese = QStringLiteral("日本語のテキスト、カタカナとｶﾀｶﾅ。\n二行目です。");

struct EncodedCase {
    const char* label;
    const char* iconvName;
    // A byte array and not a C string, because the UTF-32 marks contain zero bytes; their rows
    // give the length 4 for the same reason.
    QByteArray bom;
};

// The UTF-32LE mark FF FE 00 00 begins with the whole UTF-16LE mark FF FE, so the longer one has
// to be tried first. Both are in the table to hold that order.
const EncodedCase Encodings[] = {
    {"shift_jis", "CP932", {}},
    {"euc_jp", "EUC-JP", {}},
    {"iso_2022_jp", "ISO-2022-JP-3", {}},
    {"utf8", "UTF-8", {}},
    {"utf8_bom", "UTF-8", "\xEF\xBB\xBF"},
    {"utf16le_bom", "UTF-16LE", "\xFF\xFE"},
    {"utf16be_bom", "UTF-16BE", "\xFE\xFF"},
    {"utf32le_bom", "UTF-32LE", QByteArray("\xFF\xFE\x00\x00", 4)},
    {"utf32be_bom", "UTF-32BE", QByteArray("\x00\x00\xFE\xFF", 4)},
};

// The height of the first line the view draws.
qreal DrawnLineHeight(const TRichEdit& edit) {
    // The plain view is measured by its font, the rich view by the line its layout really made,
    // since there the size comes from the document's formats.
    if (!edit.ShowsRichText()) {
        const auto* view = edit.findChild<LargeTextView*>();
        return QFontMetricsF(view->font()).height();
    }
    const QTextDocument* document = edit.findChild<QTextEdit*>()->document();
    const QTextLayout* layout = document->begin().layout();
    return layout->lineCount() > 0 ? layout->lineAt(0).height() : 0;
}

class TextPreview : public FormFixture {
protected:
    TRichEdit* Edit(int i = 0) const { return form->ARichEditPreview[i]; }
};

} // namespace

TEST_F(TextPreview, EveryEncodingShowsTheSameTextWithoutItsMark) {
    for (const EncodedCase& c : Encodings) {
        const QByteArray bytes = c.bom + Encode(Japanese, c.iconvName);
        ASSERT_FALSE(bytes.isEmpty()) << c.label;
        const QString file = MakeFile(QStringLiteral("t.txt"), bytes);
        form->PreviewPath(file);
        EXPECT_EQ(Edit()->Text(), Japanese) << c.label;
        EXPECT_FALSE(Edit()->isHidden()) << c.label;
        EXPECT_FALSE(Edit()->ShowsRichText()) << c.label;
        // PlainText is checked beside ShowsRichText because the two are separate members of the
        // view and must agree.
        EXPECT_TRUE(Edit()->PlainText) << c.label;
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(TextPreview, ABigFileShowsItsStartAtOnceAndAllItsLinesSoon) {
    // Numbered Japanese lines, several megabytes in every encoding.
    QString text;
    constexpr int Lines = 120000;
    for (int i = 0; i < Lines; ++i)
        text += QStringLiteral("%1行目の日本語テキスト\r\n").arg(i);
    for (const EncodedCase& c : Encodings) {
        if (QByteArrayView(c.iconvName).startsWith("ISO-2022"))
            continue; // decoded whole: its shift state runs across lines
        // Encoded with its mark in front, each file is far larger than one screen. The next check
        // runs before any event is processed, so the first line must be there when PreviewPath
        // returns.
        form->PreviewPath(MakeFile(QStringLiteral("big.txt"), c.bom + Encode(text, c.iconvName)));
        auto* view = Edit()->findChild<LargeTextView*>();
        EXPECT_EQ(view->LineText(0), QStringLiteral("0行目の日本語テキスト")) << c.label;
        // Indexing is awaited while events are processed. The ten seconds are an upper limit, so
        // an index that never completes fails the assertion below instead of hanging the run.
        QDeadlineTimer deadline(10000);
        while (!view->IsIndexed() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_TRUE(view->IsIndexed()) << c.label;
        // Every line ends with a line break, so an empty line follows the last one: 120000
        // numbered lines count as 120001. The last with text therefore has index 119999, and its
        // text comes back without the carriage return.
        EXPECT_EQ(view->LineCount(), Lines + 1) << c.label;
        EXPECT_EQ(view->LineText(Lines - 1),
                  QStringLiteral("%1行目の日本語テキスト").arg(Lines - 1))
            << c.label;
    }
}

TEST_F(TextPreview, Utf7IsRecognisedByItsShiftSequences) {
    // UTF-7 is made of ASCII bytes alone: the two kanji become +ZeVnLA-. Nothing but such a
    // sequence tells the file from ordinary ASCII text.
    const QString file =
        MakeFile(QStringLiteral("u7.txt"), Encode(QStringLiteral("Hi 日本"), "UTF-7"));
    form->PreviewPath(file);
    EXPECT_EQ(Edit()->Text(), QStringLiteral("Hi 日本"));
}

TEST_F(TextPreview, SinglePreviewBecomesTheCurrentItem) {
    const QString file = MakeFile(QStringLiteral("README.TXT"), "hello");
    // Disabled beforehand, so that finding it enabled later proves the preview did it.
    form->MenuRun->setEnabled(false);
    form->PreviewPath(file);
    EXPECT_EQ(Edit()->Text(), QStringLiteral("hello"));
    // A single preview takes the whole panel, unlike the quarters, which get a part of it each.
    EXPECT_EQ(Edit()->geometry(), form->Panel1->rect());
    EXPECT_EQ(form->SelectedItem, file);
    EXPECT_TRUE(form->MenuRun->isEnabled());
    EXPECT_EQ(Edit()->toolTip(), QStringLiteral("README.TXT"));
    EXPECT_TRUE(form->Label1->isHidden());
}

TEST_F(TextPreview, EmptyFileShowsAnEmptyView) {
    form->PreviewPath(MakeFile(QStringLiteral("empty.csv"), QByteArray()));
    EXPECT_FALSE(Edit()->isHidden());
    EXPECT_TRUE(Edit()->Text().isEmpty());
}

TEST_F(TextPreview, OnlyTheFirst1024BytesChooseTheEncoding) {
    // The kanji start at byte 1100, past the part that is examined, which is therefore pure ASCII.
    // Read as UTF-8, their first byte 93 is a continuation byte with no lead, so replacement
    // characters appear.
    const QByteArray bytes = QByteArray(1100, 'a') + Encode(QStringLiteral("日本"), "CP932");
    form->PreviewPath(MakeFile(QStringLiteral("late.txt"), bytes));
    const QString text = Edit()->Text();
    EXPECT_TRUE(text.startsWith(QString(1100, u'a')));
    EXPECT_FALSE(text.contains(QStringLiteral("日本"))) << "read as UTF-8";
    EXPECT_TRUE(text.contains(QChar(0xFFFD)));
}

TEST_F(TextPreview, BinaryGarbageShowsAsReplacementCharacters) {
    QByteArray garbage;
    // The factor 73 is odd, so the values run through all 256 bytes before they repeat: 11, 84,
    // 157 and so on. In 4096 bytes each value, zero included, occurs 16 times, and the sequence is
    // the same on every run.
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 73 + 11) & 0xFF);
    form->PreviewPath(MakeFile(QStringLiteral("garbage.txt"), garbage));
    EXPECT_FALSE(Edit()->isHidden());
    EXPECT_FALSE(Edit()->Text().isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(TextPreview, RichTextWithJapanese) {
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 MS Gothic;}}"
                           "\\f0\\b \\'93\\'fa\\'96\\'7b\\b0 \\u35486?\\par second}";
    // The mixed case of the suffix is deliberate: Rtf has to be recognised like rtf.
    form->PreviewPath(MakeFile(QStringLiteral("Doc.Rtf"), rtf));
    EXPECT_TRUE(Edit()->ShowsRichText());
    EXPECT_FALSE(Edit()->PlainText);
    EXPECT_EQ(Edit()->Text(), QStringLiteral("日本語\nsecond"));
}

TEST_F(TextPreview, MarkupInATextFileIsText) {
    // The content would pass as rich text, so it is the suffix that keeps it plain here. The
    // markup must come back character for character.
    const QByteArray rtf = "{\\rtf1\\ansi hello\\par}";
    form->PreviewPath(MakeFile(QStringLiteral("markup.txt"), rtf));
    EXPECT_FALSE(Edit()->ShowsRichText());
    EXPECT_EQ(Edit()->Text(), QString::fromLatin1(rtf));
}

TEST_F(TextPreview, RichTextFileWithoutRichTextIsShownAsText) {
    // The reverse case: the suffix asks for rich text but the content has no RTF header. The
    // fallback must also detect the encoding, or the Shift_JIS bytes would not give the Japanese
    // text.
    form->PreviewPath(MakeFile(QStringLiteral("plain.rtf"), Encode(Japanese, "CP932")));
    EXPECT_FALSE(Edit()->ShowsRichText());
    EXPECT_EQ(Edit()->Text(), Japanese);
}

TEST_F(TextPreview, LaterQuartersNeitherClearNorChangeTheCurrentItem) {
    const QString card = MakeFile(QStringLiteral("card.xyz"));
    const QString text = MakeFile(QStringLiteral("q.ini"), "[a]\nb=1\n");
    // Puts a card into quarter 0 first, so there is something that quarter 2 could wrongly clear.
    // The item and the menu are then set by hand to values that a change would show up against.
    form->ShowFilePreview(card, 0, true);
    form->SelectedItem = QStringLiteral("/the/folder");
    form->MenuRun->setEnabled(false);
    form->ShowFilePreview(text, 2, true);
    EXPECT_TRUE(ShowsQuarterCard(*form, 0, QStringLiteral("card.xyz")));
    EXPECT_FALSE(Edit(2)->isHidden());
    // Quarter 2 is the lower left one: it starts at x 0 and one quarter's height, 135, down.
    EXPECT_EQ(Edit(2)->geometry(), QRect(0, 135, 189, 135));
    EXPECT_EQ(Edit(2)->Text(), QStringLiteral("[a]\nb=1\n"));
    EXPECT_EQ(form->SelectedItem, QStringLiteral("/the/folder"));
    EXPECT_FALSE(form->MenuRun->isEnabled());

    // The same file in quarter 0 starts a new set: the card and the view of quarter 2 both go. The
    // current item still stays as it was.
    form->ShowFilePreview(text, 0, true);
    EXPECT_TRUE(form->APanelForDir[0]->isHidden()) << "quarter 0 clears";
    EXPECT_TRUE(Edit(2)->isHidden());
    EXPECT_EQ(form->SelectedItem, QStringLiteral("/the/folder"));
}

TEST_F(TextPreview, AFileThatVanishedRaisesAndLeavesTheAreaCleared) {
    const QString shown = MakeFile(QStringLiteral("shown.txt"), "x");
    form->PreviewPath(shown);
    ASSERT_FALSE(Edit()->isHidden());
    // The exception comes after the old view has been hidden. In that order a failed load cannot
    // leave the text of the previous file on display under the new one's name.
    EXPECT_THROW(form->ShowTextPreview(Tmp(QStringLiteral("gone.txt")), -1), std::runtime_error);
    EXPECT_TRUE(Edit()->isHidden());
    EXPECT_TRUE(form->Label1->isHidden());
}

// Slot 0's view (whole area and quarter 0) has a font of 13 pixels, the others
// the area's 11, in both views, after any number of loads, with the program's
// visual style as without it.
TEST_F(TextPreview, EachSlotDrawsTextAtItsOwnFontSize) {
    const QString plain = MakeFile(QStringLiteral("line.txt"), "The same line of text");
    const QString rich = MakeFile(QStringLiteral("line.rtf"), "{\\rtf1 The same line of text}");
    const struct {
        // The slot is what is asked for, the edit is the index of the view that serves it; -1 and
        // 0 share view 0. The first row is repeated at the end to show that loads in the other
        // slots leave its size alone.
        int slot;
        int edit;
        int pixels;
    } rows[] = {{-1, 0, 13}, {0, 0, 13}, {1, 1, 11}, {3, 3, 11}, {-1, 0, 13}};
    // The style sheet belongs to the application and outlives this test, so the guard takes it off
    // however the test is left.
    const auto unstyle = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    for (const bool styled : {false, true}) {
        if (styled) {
            ApplyVisualStyle(*qApp);
            // A new form is made after the style is applied, so its controls are built under it,
            // as in the program. The pointer from the fixture is replaced, which destroys the old
            // form.
            form = std::make_unique<TQuilletMainForm>();
            form->show();
        }
        for (const auto& row : rows) {
            for (const QString& file : {plain, rich}) {
                form->ShowTextPreview(file, row.slot);
                const QString where =
                    QStringLiteral("styled %1, slot %2, %3").arg(styled).arg(row.slot).arg(file);
                // Laid-out lines are whole pixels high.
                EXPECT_NEAR(DrawnLineHeight(*Edit(row.edit)),
                            QFontMetricsF(DesignFont(row.pixels)).height(), 0.5)
                    << where.toStdString();
            }
        }
    }
}

// Pictures of real documents are in the view's document, and it makes room for them.
TEST_F(TextPreview, RichTextShowsItsPictures) {
    const struct {
        const char* file;
        int pictures;
        int tallest; // pixels
    } rows[] = {{"rtfjs_simplepng.rtf", 1, 23}, {"testRTFRegularImages.rtf", 2, 100}};
    for (const auto& row : rows) {
        form->ShowTextPreview(QStringLiteral(QUILLET_FIXTURES "/rtf/") + row.file, -1);
        ASSERT_TRUE(Edit()->ShowsRichText()) << row.file;
        const QTextDocument* document = Edit()->findChild<QTextEdit*>()->document();
        int pictures = 0;
        for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
            // A picture sits in the text as a fragment whose character format is an image format,
            // so the fragments of every block are walked to count them.
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (!format.isImageFormat())
                    continue;
                const QUrl name(format.toImageFormat().name());
                // The name in the format is only a key. The picture can be drawn only if the
                // document holds a decoded image under that key, which a non-null resource shows.
                EXPECT_FALSE(
                    document->resource(QTextDocument::ImageResource, name).value<QImage>().isNull())
                    << row.file;
                ++pictures;
            }
        }
        EXPECT_EQ(pictures, row.pictures) << row.file;
        // A lower bound is enough: a document shorter than its tallest picture would have given it
        // no room.
        EXPECT_GE(document->size().height(), row.tallest) << row.file;
    }
}

TEST_F(TextPreview, LongRichTextOpensAtItsStart) {
    QByteArray rtf = "{\\rtf1 ";
    for (int i = 0; i < 200; ++i)
        rtf += "line " + QByteArray::number(i) + "\\par ";
    form->PreviewPath(MakeFile(QStringLiteral("long.rtf"), rtf + "}"));
    // Lets work left in the event queue finish, so the position checked is the one that stays.
    QCoreApplication::processEvents();
    const QScrollBar* bar = Edit()->findChild<QTextEdit*>()->verticalScrollBar();
    // Without a range to scroll, a value of 0 would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);
}

// --- Documents beyond what the rich view can lay out ---------------------------

namespace {

// Shift_JIS kanji from 院 on, each as two hex escapes.
QByteArray ShiftJisKanji(int count) {
    QByteArrayList kanji;
    for (int lead = 0x89; lead <= 0x97; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            // 7F is not a trail byte in Shift_JIS. Without it, 15 lead bytes with 188 trail bytes
            // each give 2820 different characters, which the loop below repeats as often as
            // needed.
            if (trail != 0x7F)
                kanji << "\\'" + QByteArray::number(lead, 16) + "\\'" +
                             QByteArray::number(trail, 16);
        }
    }
    QByteArray out;
    // One character takes eight bytes, such as \'89\'40. Reserving 31.2 million bytes for 3.9
    // million characters spares the repeated copying as the array grows.
    out.reserve(qsizetype(count) * 8);
    for (int i = 0; i < count; ++i)
        out += kanji[i % kanji.size()];
    return out;
}

// Gives every x a colour change of its own, so no two neighbours share a format. Entry 300, for
// example, has red 44 and green 1. The pairs of red and green repeat after 65536 entries, but each
// stays a separate table entry.
QByteArray ManyColours(int count) {
    QByteArray table = "{\\colortbl;";
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        table += "\\red" + QByteArray::number(i % 256) + "\\green" +
                 QByteArray::number(i / 256 % 256) + "\\blue7;";
        // Index 0 is the default colour, the empty entry before the first semicolon, so entry i is
        // addressed as i + 1. The space ends the control word and does not show, which leaves xxx
        // as the text.
        text += "\\cf" + QByteArray::number(i + 1) + " x";
    }
    return table + "}" + text;
}

struct HostileRow {
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* label;
    // A function and not the bytes themselves, so the megabytes are built when the row runs and
    // not while the tests are registered.
    std::function<QByteArray()> body; // inside {\rtf1 ...}
    bool rich;                        // still fits the rich view
    QString start;                    // the text shown first
};
// GoogleTest calls this to print the parameter; the label keeps its messages short and readable.
void PrintTo(const HostileRow& row, std::ostream* os) {
    *os << row.label;
}

class HostileRichText : public FormFixture, public ::testing::WithParamInterface<HostileRow> {
protected:
    TRichEdit* Edit() const { return form->ARichEditPreview[0]; }
};

} // namespace

// Each of these hung the preview for good or took gigabytes: a giant font that
// made the layout never finish, and formatting by the megabyte. Each shows at
// once, laid out to its end, as rich text or as its text alone with a note.
TEST_P(HostileRichText, ShowsAtOnceAndLaysOutToItsEnd) {
    const HostileRow& row = GetParam();
    form->ShowTextPreview(MakeFile(QStringLiteral("hostile.rtf"), "{\\rtf1 " + row.body() + "}"),
                          -1);
    // Processing events and then repainting makes the drawing part of the test, not just the
    // loading.
    QCoreApplication::processEvents();
    Edit()->repaint();
    ASSERT_EQ(Edit()->ShowsRichText(), row.rich);
    // The note and the rich view exclude each other: it must be empty for a row that stays rich
    // and present for one cut down to text.
    EXPECT_EQ(Edit()->Note().isEmpty(), row.rich) << Edit()->Note().toStdString();
    EXPECT_TRUE(Edit()->Text(row.start.size()).startsWith(row.start));
    if (row.rich) {
        // The whole layout, below the height at which it never finishes.
        const QTextDocument* document = Edit()->findChild<QTextEdit*>()->document();
        // The limit is 8388608 pixels.
        EXPECT_LT(document->size().height(), 1 << 23);
    }
}

// Font sizes in RTF are half points, so fs3276 is 1638 points. That row with 2800 words still
// fits, while 6000 words at 1000 points do not: the font size alone does not decide. The other
// rows repeat small pieces of markup. Breaks made by \par and \line both become newlines in the
// text, and \cell becomes a tab.
INSTANTIATE_TEST_SUITE_P(
    TextPreviewRows, HostileRichText,
    ::testing::Values(
        HostileRow{"GiantFont", [] { return "\\fs3276 " + QByteArray("W ").repeated(2800); }, true,
                   u"W W W"_qs},
        HostileRow{"GiantFontLonger", [] { return "\\fs2000 " + QByteArray("W ").repeated(6000); },
                   false, u"W W W"_qs},
        HostileRow{"RunsByTheMillion",
                   [] { return QByteArray("{\\b a}{\\i b}").repeated(1'000'000); }, false,
                   u"abab"_qs},
        HostileRow{"ParagraphsByTheMillion",
                   [] { return QByteArray("\\par ").repeated(4'000'000); }, false, u"\n\n\n"_qs},
        HostileRow{"LinesByTheMillion", [] { return QByteArray("\\line ").repeated(3'000'000); },
                   false, u"\n\n\n"_qs},
        HostileRow{"CellsByTheMillion", [] { return QByteArray("a\\cell ").repeated(3'400'000); },
                   false, u"a\ta\ta"_qs},
        HostileRow{"ManyColours", [] { return ManyColours(200'000); }, false, u"xxx"_qs},
        HostileRow{"ShiftJisEscapes",
                   [] { return "\\ansi\\ansicpg932 " + ShiftJisKanji(3'900'000); }, false,
                   u"院陰隠韻"_qs}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(TextPreview, TheNoteGoesWithTheNextPreview) {
    // 20000 short paragraphs are already too many for the rich view. The following loads, one rich
    // and one plain, check that either kind removes the note.
    form->ShowTextPreview(MakeFile(QStringLiteral("many.rtf"),
                                   "{\\rtf1 " + QByteArray("p\\par ").repeated(20'000) + "}"),
                          -1);
    EXPECT_FALSE(Edit()->ShowsRichText());
    EXPECT_FALSE(Edit()->Note().isEmpty());
    EXPECT_TRUE(Edit()->Text().startsWith(u"p\np\n"_qs));
    form->ShowTextPreview(MakeFile(QStringLiteral("few.rtf"), "{\\rtf1 few\\par}"), -1);
    EXPECT_TRUE(Edit()->ShowsRichText());
    EXPECT_TRUE(Edit()->Note().isEmpty());
    form->ShowTextPreview(MakeFile(QStringLiteral("few.txt"), "few"), -1);
    EXPECT_TRUE(Edit()->Note().isEmpty());
}

namespace {

struct FixtureTextCase {
    const char* label;
    const char* fixture;
    const char16_t* text;
};

} // namespace

TEST_F(TextPreview, KatakanaLedgersAndUtf16WithoutMarkShowTheirText) {
    // The UTF-16 files have no mark to go by. In the ASCII ones every second byte is zero, and its
    // side gives the byte order: H is 48 00 or 00 48. The Japanese ones have a zero byte only in
    // the final newline, so they need more than a count of zeros.
    const FixtureTextCase cases[] = {
        {"katakana_sjis_csv", "quillet_kana_ledger_sjis.csv",
         u"ﾌﾘｶﾞﾅ,ｷﾝｶﾞｸ\nﾔﾏﾀﾞ ﾀﾛｳ,12000\nｽｽﾞｷ ﾊﾅｺ,8500\n"},
        {"utf16le_ascii", "quillet_ascii_utf16le_nomark.txt", u"Hello, world\n"},
        {"utf16be_ascii", "quillet_ascii_utf16be_nomark.txt", u"Hello, world\n"},
        {"utf16le_japanese", "quillet_japanese_utf16le_nomark.txt", u"日本語のテキスト\n"},
        {"utf16be_japanese", "quillet_japanese_utf16be_nomark.txt", u"日本語のテキスト\n"},
    };
    for (const FixtureTextCase& c : cases) {
        QFile source(QStringLiteral(QUILLET_FIXTURES "/encodings/") + QString::fromUtf8(c.fixture));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << c.label;
        // The copy keeps the suffix of its fixture, f.csv or f.txt, so the preview picks its
        // handling by the same suffix.
        const QString name = QStringLiteral("f.") + QFileInfo(source.fileName()).suffix();
        form->PreviewPath(MakeFile(name, source.readAll()));
        EXPECT_EQ(Edit()->Text(), QString::fromUtf16(c.text)) << c.label;
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}
