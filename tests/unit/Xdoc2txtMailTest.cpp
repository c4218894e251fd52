// The converter's mail reader: encoded header words, MIME parts and their
// encodings, attachment names.

#include "Mail.h"
#include "MailHeader.h"
#include "unit/Xdoc2txtSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace quillet::test;

namespace {

// Takes the mail reader from its smallest step to its largest: one header value is decoded, then
// parameters and folded fields are split, and then whole messages go through ReadMail. Messages
// built here are compared in full, while stored messages are searched for a fragment each.
// LooksLikeMail is tested apart from these, since it judges a header block and returns no text.
// Expected strings are UTF-8, so results are converted from QString before they are compared.
struct EncodedHeader {
    const char* raw;
    const char* decoded; // UTF-8
};

class Xdoc2txtHeaderWords : public ::testing::TestWithParam<EncodedHeader> {};

TEST_P(Xdoc2txtHeaderWords, Decode) {
    EXPECT_EQ(xdoc2txt::DecodeFieldValue(GetParam().raw).toStdString(), GetParam().decoded);
}

// The charset name is matched without regard to case, and in Q encoding an underscore stands for a
// space, as in "caf=C3=A9_au_lait". The byte 0x93 cannot start a UTF-8 character, so the raw text
// "\x93\xfa\x96\x7b" falls through to Shift_JIS. An encoded word that is never closed comes back
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Charsets, Xdoc2txtHeaderWords,
    ::testing::Values(EncodedHeader{"=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", "日本語"},
                      // Q encoding of ISO-2022-JP: the escape bytes written as =1B.
                      EncodedHeader{"=?iso-2022-jp?Q?=1B$BF|K\\8l=1B(B?=", "日本語"},
                      EncodedHeader{"=?Shift_JIS?B?k/qWe4zq?=", "日本語"},
                      EncodedHeader{"=?shift_jis?Q?=93=FA=96=7B=8C=EA?=", "日本語"},
                      EncodedHeader{"=?UTF-8?B?5pel5pys6Kqe?=", "日本語"},
                      EncodedHeader{"=?utf-8?q?caf=C3=A9_au_lait?=", "café au lait"},
                      EncodedHeader{"=?EUC-JP?B?xvzL3Ljs?=", "日本語"},
                      // Space between two encoded words is dropped; around them it is kept.
                      EncodedHeader{"Re: =?UTF-8?B?5pel?= =?UTF-8?B?5pys?= end", "Re: 日本 end"},
                      EncodedHeader{"=?ISO-8859-1?Q?Keld_J=F8rn_Simonsen?= <keld@dkuug.dk>",
                                    "Keld Jørn Simonsen <keld@dkuug.dk>"},
                      // Raw 8-bit text: UTF-8 when valid, else Shift_JIS.
                      EncodedHeader{"\xE6\x97\xA5\xE6\x9C\xAC", "日本"},
                      EncodedHeader{"\x93\xfa\x96\x7b", "日本"},
                      EncodedHeader{"plain =?broken", "plain =?broken"}));

TEST(Xdoc2txtMail, ParametersQuotedPlainAndPercentEncoded) {
    const QByteArray type = "text/plain; charset=\"ISO-2022-JP\"; format=flowed";
    EXPECT_EQ(xdoc2txt::MainValue(type), "text/plain");
    EXPECT_EQ(xdoc2txt::FieldParameter(type, "charset"), QStringLiteral("ISO-2022-JP"));
    EXPECT_EQ(xdoc2txt::FieldParameter(type, "format"), QStringLiteral("flowed"));
    // An absent parameter gives an empty result; QString compares null and empty as equal, so
    // either would pass.
    EXPECT_EQ(xdoc2txt::FieldParameter(type, "name"), QString());
    // A caller asks for plain "filename" and also gets the starred form. What follows the charset
    // and the two quotes is percent-decoded: E8 A1 A8 is one UTF-8 character.
    EXPECT_EQ(xdoc2txt::FieldParameter("attachment; filename*=UTF-8''%E8%A1%A8.xlsx", "filename"),
              QStringLiteral("表.xlsx"));
    // Some mailers put an encoded word inside the quotes, so the value is decoded again after
    // unquoting: 6KGo is base64 for E8 A1 A8.
    EXPECT_EQ(xdoc2txt::FieldParameter("attachment; filename=\"=?UTF-8?B?6KGo?=.txt\"", "filename"),
              QStringLiteral("表.txt"));
}

TEST(Xdoc2txtMail, FoldedFieldsContinueAfterOneSpace) {
    // The second line holds a single space. It still counts as a continuation, not as the empty
    // line that ends the header block, or the To field would be lost. The three line breaks and
    // their white space shrink to one space before the encoded word.
    const auto fields =
        xdoc2txt::ParseHeaderFields("Subject: Re: TEST\r\n \r\n\t=?UTF-8?B?5pel?=\r\n"
                                    "To: a@example.com\r\n");
    // Stops here on a wrong count, because fields[0] is read next.
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(xdoc2txt::DecodeFieldValue(fields[0].value), QStringLiteral("Re: TEST 日"));
    EXPECT_EQ(xdoc2txt::FieldValue(fields, "to"), "a@example.com");
}

TEST(Xdoc2txtMail, MultipartWithBase64QuotedPrintableHtmlAndAttachments) {
    // "こんにちは" in Shift_JIS.
    const QByteArray sjisBase64 = QByteArray("\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd").toBase64();
    // The outer multipart has four parts: an alternative, a quoted-printable text, a PDF and a
    // text attachment. One boundary is quoted and the other is not. The PDF has no disposition and
    // is named by its Content-Type; note.txt is plain text, but its disposition keeps the body
    // out.
    const QByteArray message =
        "From: =?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?= <a@example.jp>\r\n"
        "To: b@example.jp\r\n"
        "Subject: =?UTF-8?Q?=E4=BB=B6=E5=90=8D?=\r\n"
        "Date: Mon, 1 Jan 2024 09:00:00 +0900\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
        "preamble\r\n--outer\r\n"
        "Content-Type: multipart/alternative; boundary=inner\r\n\r\n"
        "--inner\r\nContent-Type: text/plain; charset=Shift_JIS\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" +
        sjisBase64 +
        "\r\n"
        "--inner\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>HTML版</p>\r\n--inner--\r\n"
        "--outer\r\nContent-Type: text/plain; charset=utf-8\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
        "=E4=BA=8C=E3=81=A4=E7=9B=AE=\r\n=E3=81=AE=E9=83=A8=E5=88=86 a=3Db\r\n"
        "--outer\r\nContent-Type: application/pdf; name=\"=?UTF-8?B?6KGo?=.pdf\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n"
        "--outer\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; "
        "filename=note.txt\r\n\r\n"
        "not shown\r\n--outer--\r\n";
    // The preamble and the MIME fields are absent, and the plain half of the alternative wins over
    // the HTML half. The soft line break inside the second text joins its two halves, and =3D
    // becomes an equals sign. Attachment names are gathered after all the text, not at the place
    // of their parts.
    EXPECT_EQ(xdoc2txt::ReadMail(message).toStdString(),
              "From: 日本語 <a@example.jp>\nTo: b@example.jp\nSubject: 件名\n"
              "Date: Mon, 1 Jan 2024 09:00:00 +0900\n\nこんにちは\n二つ目の部分 a=b\n\n"
              "Attachment: 表.pdf\nAttachment: note.txt\n");
}

TEST(Xdoc2txtMail, HtmlPartsAreShownAsTextWhenThereIsNoPlainText) {
    // Hexadecimal and decimal references are both used: x56DB is 四 and 20116 is 五. The contents of
    // style and script must not reach the text, and the ends of p and div each end a line.
    const QByteArray message =
        "From: a@example.com\nSubject: s\nContent-Type: text/html\n\n"
        "<html><head><style>p{color:red}</style></head><body><p>一&amp;二"
        "</p><div>三&#x56DB;&#20116;</div><script>x()</script></body></html>";
    EXPECT_EQ(xdoc2txt::ReadMail(message).toStdString(),
              "From: a@example.com\nSubject: s\n\n一&二\n三四五\n");
}

// A delimiter line followed at once by the next one is an empty part; the
// part's length came out as -1 (a fuzzer's find).
TEST(Xdoc2txtMail, AnEmptyPartBetweenTwoDelimiterLinesIsReadAsEmpty) {
    // The line break that ends the first delimiter line is also the one before the second, so it
    // must not be taken off twice. It is tried with both line ends because their lengths differ.
    // The break before a delimiter is not part of the text, which is why "hello" ends without one.
    for (const QByteArray& end : {QByteArray("\n"), QByteArray("\r\n")}) {
        const QByteArray message = "From: a@example.com\nSubject: s\n"
                                   "Content-Type: multipart/mixed; boundary=\"B\"\n\n--B" +
                                   end + "--B" + end + "Content-Type: text/plain" + end + end +
                                   "hello" + end + "--B--" + end;
        // The empty part is an empty line before the text of the next.
        EXPECT_EQ(xdoc2txt::ReadMail(message).toStdString(),
                  "From: a@example.com\nSubject: s\n\n\nhello");
    }
}

TEST(Xdoc2txtMail, RealMessages) {
    struct Case {
        const char* file;
        // A fragment to be found anywhere in the result; a line break at its start or end ties it
        // to the edge of a line.
        const char* expected;
    };
    for (const Case& c :
         {Case{"mimekit_japanese.eml", "Subject: 日本語メールテスト (testing Japanese emails)\n"},
          Case{"mimekit_japanese.eml", "日本語が\n正常に"},
          Case{"mail_rfc2822_example14.eml", "Subject: Re: TEST テストテスト\n"},
          Case{"mail_japanese_shift_jis.eml", "このメールはテスト用のメールです。"},
          Case{"mail_japanese_attachment.eml", "\nAttachment: てすと.txt\n"},
          Case{"testRFC822_i18nheaders.eml", "From: Keld Jørn Simonsen <keld@dkuug.dk>\n"},
          Case{"testRFC822_multipart_attachments.eml",
               "Attachment: Test TxtA.txt\nAttachment: Test TxtB.txt\n"}}) {
        QFile f(QString::fromStdString(OfficeFixture(c.file)));
        // A fixture that cannot be opened ends the whole test, while a wrong text is reported and
        // the loop goes on.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.file;
        const QString text = xdoc2txt::ReadMail(f.readAll());
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.expected))) << c.file << "\n"
                                                                  << text.toStdString();
    }
}

TEST(Xdoc2txtMail, MailIsToldByItsHeaderBlock) {
    // Two fields are not enough when neither is a mail field, nor is From on its own. One line
    // that is no header refuses the block. A folded line and a leading mailbox line, "From "
    // without a colon, are both accepted.
    struct Case {
        const char* head;
        bool mail;
    };
    for (const Case& c :
         {Case{"From: a@b\nSubject: x\n\nbody", true},
          Case{"Received: from x\n\tby y\nMessage-ID: <1@x>\n\n", true},
          Case{"From a@b Mon Jan 1 00:00:00 2024\nFrom: a@b\nDate: x\n\n", true},
          Case{"key: value\nother: thing\n\n", false}, Case{"From: only one field\n\n", false},
          Case{"From: a@b\nnot a header line\n\n", false},
          Case{"#include <x>\nint main() {}\n", false}}) {
        EXPECT_EQ(xdoc2txt::LooksLikeMail(c.head), c.mail) << c.head;
    }
}

TEST(Xdoc2txtMail, QuotedPrintable) {
    // Soft breaks vanish with either line end. "=ZZ" is not hexadecimal and the last "=" has
    // nothing after it, so both stay as they are.
    EXPECT_EQ(xdoc2txt::DecodeQuotedPrintable("a=3Db=\r\nc=\nd=ZZ="), "a=bcd=ZZ=");
}

} // namespace
