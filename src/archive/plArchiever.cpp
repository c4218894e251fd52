/*
 * Turns pack and unpack requests into one command text each, runs it through a library entry point
 * looked up by name, and hands the library's output text back. Listing takes another path: an
 * archive handle is opened, walked entry by entry and closed, with the handle and the current
 * entry record held in members between the calls. The derived adapters supply the switches, the
 * unpack command and the version suffix, while quoting, base folders and error results are settled
 * here.
 */
#include "archive/plArchiever.h"

#include "platform/FileAccess.h"
#include "platform/NativeNames.h"
#include "platform/Paths.h"

#include <QLocale>
#include <QWidget>

#include <cstring>
#include <exception>

namespace quillet {

namespace {

// The scan is bounded by capacity, so a buffer filled to its last byte without a terminator is not
// read past its end.
QString TextOf(const char* bytes, size_t capacity) {
    return QString::fromUtf8(bytes, qsizetype(strnlen(bytes, capacity)));
}

// Folder components of Path's parent; an absolute path's start with an empty
// one, the root alone is [""].
QStringList ParentComponents(QString path) {
    // Trailing delimiters go first, so that the folder entry /a/b/ yields the components of /a and
    // not those of /a/b itself.
    while (path.endsWith(PathDelim))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(PathDelim);
    return slash < 0 ? QStringList() : path.left(slash).split(PathDelim);
}

} // namespace

// Hundreds are left out below 100 and a trailing zero of the fraction is dropped: with a point,
// 920 gives "Ver. 9.2", 905 gives "Ver. 9.05", 900 gives "Ver. 9" and 50 gives "Ver. .5".
QString ArchiverVersionText(unsigned version, QChar decimalPoint) {
    QString text = QStringLiteral("Ver. ");
    if (version >= 100)
        text += QString::number(version / 100);
    const unsigned cents = version % 100;
    if (cents != 0) {
        text += decimalPoint + QString::number(cents / 10);
        if (cents % 10 != 0)
            text += QString::number(cents % 10);
    }
    return text;
}

QString TplArchiever::QuoteArg(const QString& text) {
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// Compares whole components, so /a is no base of /ab/y.txt.
void TplArchiever::GetBaseDir(QStringList& list, QString& base) {
    base.clear();
    if (list.isEmpty())
        return;
    // The first entry's parent is the deepest possible answer, and every entry can only shorten
    // it. /a/b/x and /a/c/y leave the components "" and "a", so the base is /a/ and the entries
    // become b/x and c/y.
    QStringList common = ParentComponents(list.first());
    for (const QString& entry : list) {
        const QStringList parent = ParentComponents(entry);
        qsizetype shared = 0;
        while (shared < common.size() && shared < parent.size() && common[shared] == parent[shared])
            ++shared;
        common.resize(shared);
    }
    // Only the root (or nothing) shared: entries keep their full paths.
    if (common.isEmpty() || (common.size() == 1 && common.first().isEmpty()))
        return;
    // Each entry begins with exactly this text, since its own parent starts with the common
    // components; cutting by length is therefore enough.
    base = common.join(PathDelim) + PathDelim;
    for (QString& entry : list)
        entry.remove(0, base.size());
}

QString ArchiverPackCommand(const QString& switches, const QString& destFile,
                            QStringList& srcPathList) {
    QString base;
    QString files;
    // A single entry is split here and the list stays as it is: /a/b.txt gives the base /a/ and
    // the file b.txt. GetBaseDir would do the same to a folder, but its contents are wanted, so an
    // existing folder /a/b becomes the base /a/b/ with *.
    if (srcPathList.size() == 1) {
        const QString& entry = srcPathList.first();
        if (IsFolder(ExcludeTrailingDelimiter(entry))) {
            base = IncludeTrailingDelimiter(entry);
            files = QStringLiteral("*");
        } else {
            base = ExtractFilePath(entry);
            files = TplArchiever::QuoteArg(entry.mid(base.size()));
        }
    } else {
        TplArchiever::GetBaseDir(srcPathList, base);
        for (const QString& entry : srcPathList)
            files += TplArchiever::QuoteArg(ExcludeTrailingDelimiter(entry)) + u' ';
    }
    return switches + TplArchiever::QuoteArg(destFile) + u' ' + TplArchiever::QuoteArg(base) +
           u' ' + files;
}

// The owner becomes the Qt parent and so deletes the adapter along with itself. When the library
// does not load, the entry points keep their null defaults, which the operations test before
// calling.
TplArchiever::TplArchiever(QWidget* owner, const char* library, const QByteArray& prefix)
    : QObject(owner), FDllHandle(library) {
    if (!FDllHandle.Loaded())
        return;
    if (owner)
        FHandle = ArchiverWindow(owner->winId());
    // The slot's own type selects the function type, and the name is prefix plus suffix:
    // "SevenZip" and "OpenArchive" make SevenZipOpenArchive, while the empty suffix makes the
    // command function SevenZip.
    const auto symbol = [this, &prefix]<typename Fn>(Fn& slot, const char* suffix) {
        slot = FDllHandle.Symbol<Fn>((prefix + suffix).constData());
    };
    symbol(entries_.command, "");
    symbol(entries_.setOwnerWindow, "SetOwnerWindow");
    symbol(entries_.getVersion, "GetVersion");
    symbol(entries_.getSubVersion, "GetSubVersion");
    symbol(entries_.openArchive, "OpenArchive");
    symbol(entries_.closeArchive, "CloseArchive");
    symbol(entries_.findFirst, "FindFirst");
    symbol(entries_.findNext, "FindNext");
    if (entries_.setOwnerWindow)
        entries_.setOwnerWindow(FHandle);
}

TplArchiever::~TplArchiever() = default;

bool TplArchiever::ExecCommand(const QString& command, QString& message) {
    message.clear();
    if (!entries_.command)
        return false;
    QByteArray output(ArchiverOutputSize, '\0');
    // Paths keep the bytes the file system knows them by.
    const QByteArray text = ToNativeName(command);
    const int code = entries_.command(FHandle, text.constData(), output.data(), output.size());
    // Taken before the code is judged, so that the library's text reaches the caller after a
    // failed command too.
    message = TextOf(output.constData(), size_t(output.size()));
    return code == 0;
}

bool TplArchiever::UnPackFiles(const QString& SrcPath, const QString& DestPath,
                               const QString& FName, QString& AMsg) {
    if (!Loaded())
        return false;
    return ExecCommand(UnPackCommand(SrcPath, DestPath, FName), AMsg);
}

bool TplArchiever::GetFileNames(const QString& ArchName, QStringList& SL) {
    // The close function is required up front as well, so an archive is not opened that could not
    // be closed again.
    if (!entries_.openArchive || !entries_.findFirst || !entries_.findNext ||
        !entries_.closeArchive)
        return false;
    FArchiveHandle =
        entries_.openArchive(FHandle, ToNativeName(ArchName).constData(), ArchiverOpenMode);
    if (FArchiveHandle == 0)
        return false;
    QStringList names;
    bool listed = false;
    // An exception while the names are gathered must not skip the close below, so it is turned
    // into a failed listing.
    try {
        listed = ListNames(names);
    } catch (const std::exception&) {
        listed = false;
    }
    entries_.closeArchive(FArchiveHandle);
    FArchiveHandle = 0;
    // The names were gathered in a local list, so a failed listing leaves the caller's SL as it
    // was; a successful one appends to what SL already holds.
    if (listed)
        SL += names;
    return listed;
}

// False for an archive without entries.
bool TplArchiever::ListNames(QStringList& names) {
    if (entries_.findFirst(FArchiveHandle, ArchiverWildcard, &LInfo) != 0)
        return false;
    // Find-first has already filled LInfo with an entry, hence the test at the end. Find-next
    // reuses the same record, so the name has to be read out before the next call.
    do {
        // Bytes that are no UTF-8 ride along as the file system's names do.
        const QString name = FromNativeName(QByteArrayView(
            LInfo.szFileName, qsizetype(strnlen(LInfo.szFileName, sizeof LInfo.szFileName))));
        // Skipped names do not make the listing fail: it can return true with an empty list.
        if (KeepsNamesWithoutExtension() || !ExtractFileExt(name).isEmpty())
            names.append(name);
    } while (entries_.findNext(FArchiveHandle, &LInfo) == 0);
    return true;
}

bool TplArchiever::PackFiles(QStringList& SrcPathList, const QString& DestFile, QString& AMsg) {
    if (!Loaded())
        return false;
    return ExecCommand(ArchiverPackCommand(PackSwitches(DestFile), DestFile, SrcPathList), AMsg);
}

bool TplArchiever::PackFiles(const QString& SrcPath, const QString& DestFile, QString& AMsg) {
    // The other overload may rewrite its list, so it gets a local one.
    QStringList list{SrcPath};
    return PackFiles(list, DestFile, AMsg);
}

QString TplArchiever::GetVersion() {
    if (!entries_.getVersion)
        return {};
    const std::optional<QString> suffix = VersionSuffix();
    if (!suffix)
        return {};
    // Only the low 16 bits of the answer count as the version number.
    const unsigned version = unsigned(entries_.getVersion()) & 0xFFFFu;
    return ArchiverVersionText(version, QLocale().decimalPoint().front()) + *suffix;
}

} // namespace quillet
