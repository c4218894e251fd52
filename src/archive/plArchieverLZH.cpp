/*
 * Builds the LZH command texts and turns an existing archive into a self-extracting program.
 * Packing and unpacking run through the base class, which asks the overrides here for the texts.
 * MakeSFX goes its own way in two steps: it adds a command file to the archive when AutoRunFile is
 * given, then sends the conversion command, which must come second so that the archive already
 * holds that file.
 */
#include "archive/plArchieverLZH.h"

#include "platform/FileAccess.h"
#include "platform/NativeNames.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

namespace quillet {

QString LzhUnPackCommand(const QString& src, const QString& dest, const QString& name) {
    return QStringLiteral("x -a1 -r2 -x1 -jp0 -c1 -m1 -n1 ") + TplArchiever::QuoteArg(src) + u' ' +
           TplArchiever::QuoteArg(IncludeTrailingDelimiter(dest)) + u' ' +
           TplArchiever::QuoteArg(name);
}

QString LzhSfxCommand(const QString& srcPath, const QString& destPath) {
    // DestPath's folder part is cut off, so just a file name follows -gr. With a blank name,
    // /a/b.lzh gives b.EXE.
    QString name = destPath.mid(ExtractFilePath(destPath).size());
    if (name.trimmed().isEmpty()) {
        const QString source = srcPath.mid(ExtractFilePath(srcPath).size());
        name = source.left(source.size() - FileExtOf(source).size()) + QStringLiteral(".EXE");
    }
    return QStringLiteral("s -gx11 -gw4 ") + TplArchiever::QuoteArg(srcPath) +
           QStringLiteral(" -x1 -r2 -gr") + TplArchiever::QuoteArg(name);
}

TplArchieverLZH::TplArchieverLZH(QWidget* owner, const char* library)
    : TplArchiever(owner, library, "Unlha") {}

QString TplArchieverLZH::UnPackCommand(const QString& src, const QString& dest,
                                       const QString& name) const {
    return LzhUnPackCommand(src, dest, name);
}

QString TplArchieverLZH::PackSwitches(const QString& /*destFile*/) const {
    return QStringLiteral("a -a1 -r2 -x1 -l1 -jp0 -n1 ");
}

bool TplArchieverLZH::MakeSFX(const QString& SrcPath, const QString& DestPath,
                              const QString& AutoRunFile, QString& AMsg) {
    // Tested before the command file is made, so nothing is written beside a path that is no
    // regular file.
    if (!Loaded() || !IsRegularFile(SrcPath))
        return false;
    // When the add command itself fails, its output stays in AMsg for the caller.
    if (!AutoRunFile.isEmpty() && !AddCommandFile(SrcPath, AutoRunFile, AMsg))
        return false;
    AMsg.clear();
    return ExecCommand(LzhSfxCommand(SrcPath, DestPath), AMsg);
}

// Adds the command file "$" naming AutoRunFile to the archive. A file of that
// name already beside the archive is the user's: it is neither overwritten nor
// deleted, and the call fails.
bool TplArchieverLZH::AddCommandFile(const QString& srcPath, const QString& autoRunFile,
                                     QString& message) {
    const QByteArray commandFile = ToNativeName(ExtractFilePath(srcPath) + u'$');
    const QByteArray line = ("$Command=" + QuoteArg(autoRunFile) + "\r\n").toUtf8();
    // The block below limits the descriptor's life, so that the file is closed before the library
    // reads it.
    bool written = false;
    {
        // O_EXCL makes the existence test and the creation one step; a file or link already there
        // fails the open, and the early return leaves it alone.
        const UniqueFd file(::open(commandFile.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!file.Valid())
            return false;
        // A short write counts as a failure, so a cut-off command line does not get into the
        // archive.
        written = ::write(file.Get(), line.constData(), size_t(line.size())) == line.size();
    }
    // From here on the file is this call's own, so it is deleted below whether or not writing and
    // adding succeeded.
    const bool added = written && ExecCommand(QStringLiteral("a ") + QuoteArg(srcPath) + u' ' +
                                                  QuoteArg(FromNativeName(commandFile)),
                                              message);
    ::unlink(commandFile.constData());
    return added;
}

} // namespace quillet
