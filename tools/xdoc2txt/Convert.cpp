/*
 * Tells a file's format from its first bytes and its extension, then hands it to the reader for
 * that format. Convert classifies a head of the file; whatever is not plain text goes through
 * ReadDocument, which reads and classifies a head of its own and so can be called alone. Zip files
 * are sorted a second time by their member names. Plain text skips ReadDocument and is streamed to
 * the output with the code page the option names.
 */
#include "Convert.h"

#include "CompoundFile.h"
#include "Epub.h"
#include "LegacyOffice.h"
#include "Mail.h"
#include "Ooxml.h"
#include "OpenDocument.h"
#include "Output.h"
#include "PlainText.h"
#include "ReadError.h"
#include "ZipMembers.h"
#include "text/CodePage.h"

#include <QFileInfo>
#include <array>
#include <fstream>

namespace xdoc2txt {

namespace {

// A message past this is shown in part: its tail is attachments in practice.
constexpr std::streamsize MaxMailBytes = 64 << 20;
constexpr std::streamsize HeadBytes = 8192;

QByteArray ReadHead(const std::string& path, std::streamsize size) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ReadError("cannot open the file");
    QByteArray head(size, Qt::Uninitialized);
    in.read(head.data(), size);
    // A file shorter than size sets only the end and fail flags, so it passes here; bad means that
    // reading itself went wrong.
    if (in.bad())
        throw ReadError("cannot read the file");
    // The buffer starts with undefined bytes and must be cut to what was read: a 100-byte file
    // keeps 100 of the 8192.
    head.truncate(in.gcount());
    return head;
}

QString ReadZip(const std::string& path) {
    const ZipMembers zip(path);
    switch (KindOfZip(zip.names())) {
    case ZipKind::WordDocument:
        return ReadWordDocument(zip);
    case ZipKind::Workbook:
        return ReadWorkbook(zip);
    case ZipKind::Presentation:
        return ReadPresentation(zip);
    case ZipKind::OpenDocument:
        return ReadOpenDocument(zip);
    case ZipKind::Epub:
        return ReadEpub(zip);
    // A zip of no known kind gives empty text, not an error.
    case ZipKind::None:
        break;
    }
    return {};
}

QString SuffixOf(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).suffix().toLower();
}

} // namespace

int OptionCodePage(std::string_view option) {
    if (option == "-e")
        return quillet::CP_EUC_JP;
    if (option == "-j")
        return quillet::CP_ISO_2022_JP;
    if (option == "-u")
        return quillet::CP_UTF16LE;
    if (option == "-8")
        return quillet::CP_UTF8;
    return quillet::CP_SHIFT_JIS;
}

bool OptionWantsUtf16(std::string_view option) {
    return option == "-u";
}

// The order decides when several names are present: a zip with both META-INF/container.xml and
// content.xml counts as a book.
ZipKind KindOfZip(const QStringList& members) {
    if (members.contains(u"word/document.xml"))
        return ZipKind::WordDocument;
    if (members.contains(u"xl/workbook.xml"))
        return ZipKind::Workbook;
    if (members.contains(u"ppt/presentation.xml"))
        return ZipKind::Presentation;
    if (members.contains(u"META-INF/container.xml"))
        return ZipKind::Epub;
    if (members.contains(u"content.xml"))
        return ZipKind::OpenDocument;
    return ZipKind::None;
}

FileKind KindOfFile(QByteArrayView head, QStringView extension) {
    // The second mark is the zip end record, with which an archive without members starts.
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"))
        return FileKind::Zip;
    if (IsCompoundFile(head))
        return FileKind::Compound;
    // The extension alone is enough for mail, but only after both container checks: an .eml file
    // that starts like a zip is read as a zip.
    if (extension.compare(u"eml", Qt::CaseInsensitive) == 0 || LooksLikeMail(head))
        return FileKind::Mail;
    // Reached only when the bytes are no container, so one of these extensions means a damaged
    // document, which is reported and not written out as text.
    static constexpr std::array<std::u16string_view, 7> zipDocuments = {
        u"docx", u"xlsx", u"pptx", u"odt", u"ods", u"odp", u"epub"};
    for (std::u16string_view s : zipDocuments) {
        if (extension.compare(QStringView(s.data(), qsizetype(s.size())), Qt::CaseInsensitive) == 0)
            return FileKind::BrokenDocument;
    }
    return FileKind::PlainText;
}

QString ReadDocument(const std::string& path) {
    const QByteArray head = ReadHead(path, HeadBytes);
    switch (KindOfFile(head, SuffixOf(path))) {
    case FileKind::Zip:
        return ReadZip(path);
    case FileKind::Compound:
        return ReadLegacyOffice(path);
    case FileKind::Mail:
        // The head is too short for a whole message, so the file is read again from its start.
        return ReadMail(ReadHead(path, MaxMailBytes));
    case FileKind::BrokenDocument:
        throw ReadError("the document is corrupt: it is not a zip container");
    case FileKind::PlainText:
        break;
    }
    return {};
}

void Convert(const std::string& path, std::string_view option, Output& out) {
    const QByteArray head = ReadHead(path, HeadBytes);
    if (KindOfFile(head, SuffixOf(path)) != FileKind::PlainText) {
        const QString text = ReadDocument(path);
        // Trimming is only the test: text that is written keeps its outer white space.
        if (!text.trimmed().isEmpty())
            out.write(text);
        return;
    }
    // Checked whole first, so a binary file with text at its start writes nothing.
    const int codePage = OptionCodePage(option);
    if (!StreamPlainText(path, codePage, {}))
        return;
    StreamPlainText(path, codePage, [&out](const QString& text) { out.write(text); });
}

} // namespace xdoc2txt
