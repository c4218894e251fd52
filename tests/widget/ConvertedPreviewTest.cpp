// Files shown through the converter beside the program: how it is started, what
// is read back, every way it fails, and requests that come while it runs. A
// stand-in converter records its arguments and prints what the test gave it.

#include "support/FormFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTimer>

using namespace quillet;

namespace {

const QByteArray StandIn = "#!/bin/sh\n"
                           "here=$(dirname \"$0\")\n"
                           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$here/args.txt\"\n"
                           "[ -f \"$here/slow\" ] && sleep 1\n"
                           "[ -f \"$here/reply.bin\" ] && cat \"$here/reply.bin\"\n"
                           "exit 0\n";

class ConvertedPreview : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        const QString converter = MakeFile(QStringLiteral("program/xdoc2txt"), StandIn);
        QFile::setPermissions(converter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A test that doesn't call this gets a converter that runs, prints nothing and still exits
    // with 0.
    void Reply(const QByteArray& bytes) { MakeFile(QStringLiteral("program/reply.bin"), bytes); }
    // Gives the arguments of all runs so far, one to a line, or an empty list if the converter
    // never ran. Two runs with two arguments give four entries.
    QStringList Arguments() const {
        QFile f(Tmp(QStringLiteral("program/args.txt")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        // The text ends in a newline, so split leaves an empty last entry: "-s\n/a\n" becomes
        // "-s", "/a" and "".
        lines.removeLast();
        return lines;
    }
    bool OutputLeft() const { return QFile::exists(Tmp(QStringLiteral("program/doc2txt.txt"))); }
};

} // namespace

TEST_F(ConvertedPreview, TextOfTheDocumentFillsTheArea) {
    // Spaces, a percent sign, an ampersand and Japanese letters must reach the converter as one
    // unchanged argument.
    const QString doc = MakeFile(QStringLiteral("My Docs/報告 100% & more.docx"), "PK\x03\x04...");
    Reply("\xEF\xBB\xBF変換された文書\n二行目\n");
    form->PreviewPath(doc);
    EXPECT_EQ(Arguments(), (QStringList{QStringLiteral("-s"), doc}));
    EXPECT_TRUE(form->ARichEditPreview[0]->isVisible());
    EXPECT_EQ(form->ARichEditPreview[0]->Text(), QStringLiteral("変換された文書\n二行目\n"));
    EXPECT_EQ(form->SelectedItem, doc);
    EXPECT_TRUE(form->MenuRun->isEnabled());
    EXPECT_EQ(form->ARichEditPreview[0]->toolTip(), QStringLiteral("報告 100% & more.docx"));
    EXPECT_FALSE(OutputLeft());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(ConvertedPreview, OutputIsReadByItsByteOrderMark) {
    // The same two characters in four encodings: 日 is U+65E5, so it is E5 65 in little-endian and
    // 65 E5 in big-endian order. Without a mark the bytes are read as UTF-8.
    const struct {
        const char* label;
        QByteArray reply;
    } rows[] = {
        {"utf16le", QByteArray("\xFF\xFE") + QByteArray("\xE5\x65\x2C\x67", 4)},
        {"utf16be", QByteArray("\xFE\xFF") + QByteArray("\x65\xE5\x67\x2C", 4)},
        {"utf8_mark", "\xEF\xBB\xBF日本"},
        {"no_mark", "日本"},
    };
    for (const auto& row : rows) {
        Reply(row.reply);
        form->ShowConvertedPreview(MakeFile(QStringLiteral("a.xyz"), "data"), -1);
        EXPECT_EQ(form->ARichEditPreview[0]->Text(), QStringLiteral("日本")) << row.label;
    }
}

TEST_F(ConvertedPreview, OptionComesFromTheFileStart) {
    const QString utf8 =
        MakeFile(QStringLiteral("u.xyz"), "テキストの文書です。UTF-8 で書かれています。");
    Reply("x");
    form->ShowConvertedPreview(utf8, -1);
    // value(0) gives an empty string if the converter never ran, so the check fails without an
    // index out of range.
    EXPECT_EQ(Arguments().value(0), QStringLiteral("-8"));
}

TEST_F(ConvertedPreview, NothingWrittenGivesTheFailureOutcome) {
    // No reply is set, so the converter succeeds but prints nothing. An exit code of 0 is
    // therefore not enough to count as a conversion.
    const QString doc = MakeFile(QStringLiteral("empty.xyz"), "data");
    form->PreviewPath(doc);
    EXPECT_TRUE(form->Label1->isVisible());
    EXPECT_TRUE(form->Label1->Caption().startsWith(QStringLiteral("empty.xyz")))
        << "the file's information card: " << form->Label1->Caption().toStdString();
    EXPECT_TRUE(form->ImgIcon->isVisible());
    EXPECT_EQ(form->SelectedItem, doc);
    EXPECT_TRUE(form->MenuRun->isEnabled());
    EXPECT_FALSE(OutputLeft());

    form->ShowConvertedPreview(doc, 2);
    EXPECT_TRUE(ShowsQuarterCard(*form, 2, QStringLiteral("empty.xyz")));
    EXPECT_FALSE(OutputLeft());
}

TEST_F(ConvertedPreview, ConverterThatCannotRunOrWriteGivesTheFailureOutcome) {
    const QString doc = MakeFile(QStringLiteral("a.xyz"), "data");
    Reply("text");
    // Removed first because rewriting the file in place could keep its execute permission. The
    // reply stays set, so text would appear if the converter ran after all.
    QFile::remove(Tmp(QStringLiteral("program/xdoc2txt")));
    MakeFile(QStringLiteral("program/xdoc2txt"), "not a program");
    form->ShowConvertedPreview(doc, -1);
    EXPECT_TRUE(form->Label1->isVisible());
    EXPECT_FALSE(form->ARichEditPreview[0]->isVisible());

    form->Folda = Tmp(QStringLiteral("no-such-folder/"));
    form->ShowConvertedPreview(doc, -1);
    EXPECT_TRUE(form->Label1->isVisible());
    EXPECT_FALSE(QDir(Tmp(QStringLiteral("no-such-folder"))).exists());
}

TEST_F(ConvertedPreview, LeftoverOutputIsReplaced) {
    // Longer than the new text on purpose: if the old file were written over without being cut,
    // its tail would follow "new".
    MakeFile(QStringLiteral("program/doc2txt.txt"), "an old conversion that is much longer");
    Reply("new");
    form->ShowConvertedPreview(MakeFile(QStringLiteral("a.xyz"), "data"), -1);
    EXPECT_EQ(form->ARichEditPreview[0]->Text(), QStringLiteral("new"));
    EXPECT_FALSE(OutputLeft());
}

TEST_F(ConvertedPreview, RequestsDuringAConversionWaitForIt) {
    const QString first = MakeFile(QStringLiteral("first.xyz"), "data");
    const QString second = MakeFile(QStringLiteral("second.xyz"), "data");
    MakeFile(QStringLiteral("program/slow"), "");
    Reply("converted");
    // The converter sleeps for a second, so at 100 ms the first conversion is still running and
    // the second request arrives inside it.
    QTimer::singleShot(100, form.get(), [&] { form->PreviewPath(second); });
    form->PreviewPath(first);
    EXPECT_EQ(Arguments(), (QStringList{QStringLiteral("-s"), first}))
        << "the second request did not start a conversion of its own meanwhile";
    EXPECT_EQ(form->SelectedItem, first);
    const QDeadlineTimer deadline(10000);
    while (form->SelectedItem != second && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(form->SelectedItem, second) << "the waiting request ran afterwards";
    // Two runs with two arguments each; the second one came after the first had ended.
    EXPECT_EQ(Arguments().size(), 4);
    EXPECT_FALSE(OutputLeft());
}
