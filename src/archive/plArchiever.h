#pragma once
// The shared part of the adapters of the LZH and 7z archiver libraries
// (libunlha32.so, lib7-zip32.so beside the program): command texts in, output
// text back, and an archive's stored names through open / find-first /
// find-next. A missing library makes every operation fail, never throw.

#include "archive/IndividualInfo.h"
#include "platform/SharedLibrary.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace quillet {

// The output buffer every command gets, zero-filled before each call.
inline constexpr int ArchiverOutputSize = 8192;
// The open mode and wildcard the listing asks for.
inline constexpr uint32_t ArchiverOpenMode = 0x300;
inline constexpr char ArchiverWildcard[] = "*.*";

// "Ver. " and Version / 100 written as "#.##" with DecimalPoint.
QString ArchiverVersionText(unsigned version, QChar decimalPoint);

// The "a" command of both adapters: Switches, the quoted archive, the quoted base
// folder and the files relative to it (the whole folder as * when the list is one
// existing folder). SrcPathList is changed to relative entries when it holds
// more than one.
QString ArchiverPackCommand(const QString& switches, const QString& destFile,
                            QStringList& srcPathList);

class TplArchiever : public QObject {
public:
    ~TplArchiever() override;

    bool GetFileNames(const QString& ArchName, QStringList& SL);
    bool UnPackFiles(const QString& SrcPath, const QString& DestPath, const QString& FName,
                     QString& AMsg);
    bool PackFiles(QStringList& SrcPathList, const QString& DestFile, QString& AMsg);
    bool PackFiles(const QString& SrcPath, const QString& DestFile, QString& AMsg);
    QString GetVersion();

    // The text between double quotes, inner double quotes doubled.
    static QString QuoteArg(const QString& text);
    // Base := the deepest folder (with its trailing "/") that holds every entry,
    // and the entries made relative to it; empty, entries unchanged, when only
    // the root is shared.
    static void GetBaseDir(QStringList& list, QString& base);

protected:
    // The entry points, resolved by name when the library is loaded.
    struct EntryPoints {
        ArchiverCommandFn command = nullptr;
        ArchiverSetOwnerFn setOwnerWindow = nullptr;
        ArchiverVersionFn getVersion = nullptr;
        ArchiverVersionFn getSubVersion = nullptr;
        ArchiverOpenFn openArchive = nullptr;
        ArchiverFindFirstFn findFirst = nullptr;
        ArchiverFindNextFn findNext = nullptr;
        ArchiverCloseFn closeArchive = nullptr;
    };

    // Library: the file name looked up beside the program (RUNPATH $ORIGIN);
    // Prefix: the entry points' common name ("Unlha", "SevenZip").
    TplArchiever(QWidget* owner, const char* library, const QByteArray& prefix);
    // True when the library ran Command and reported success; Message gets its
    // output text.
    bool ExecCommand(const QString& command, QString& message);
    bool Loaded() const { return FDllHandle.Loaded(); }
    const EntryPoints& Entries() const { return entries_; }

    virtual QString UnPackCommand(const QString& src, const QString& dest,
                                  const QString& name) const = 0;
    virtual QString PackSwitches(const QString& destFile) const = 0;
    virtual bool KeepsNamesWithoutExtension() const = 0;
    // What follows the version number; none makes the version empty.
    virtual std::optional<QString> VersionSuffix() const = 0;

    ArchiverWindow FHandle = 0;        // the owner window
    ArchiverHandle FArchiveHandle = 0; // open only during GetFileNames
    TINDIVIDUALINFO LInfo{};
    SharedLibrary FDllHandle; // empty when the library is not loaded

private:
    bool ListNames(QStringList& names);
    EntryPoints entries_;
};

} // namespace quillet
