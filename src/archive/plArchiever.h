#pragma once
// The adapters of the LZH and 7z archiver libraries (libunlha32.so,
// lib7-zip32.so beside the program): command texts in, output text back, and an
// archive's stored names through open / find-first / find-next. A missing
// library makes every operation fail, never throw.

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>

class QWidget;

namespace quillet {

#pragma pack(push, 1)
// The file-information record the libraries fill while enumerating.
struct TINDIVIDUALINFO {
    uint32_t dwOriginalSize;
    uint32_t dwCompressedSize;
    uint32_t dwCRC;
    uint32_t uFlag;
    uint32_t uOSType;
    uint16_t wRatio;
    uint16_t wDate;
    uint16_t wTime;
    char szFileName[512];
    char dummy1[3];
    char szAttribute[8];
    char szMode[11];
};
#pragma pack(pop)

// Shared by both adapters: the entry points differ only in their prefix.
class TplArchiever : public QObject {
public:
    ~TplArchiever() override;

    bool GetFileNames(const QString& ArchName, QStringList& SL);
    bool UnPackFiles(const QString& SrcPath, const QString& DestPath, const QString& FName,
                     QString& AMsg);
    bool PackFiles(QStringList& SrcPathList, const QString& DestFile, QString& AMsg);
    bool PackFiles(const QString& SrcPath, const QString& DestPath, QString& AMsg);
    QString GetVersion();

    // Pure helpers, public for tests.
    static QString QuoteArg(const QString& text);
    static void GetBaseDir(QStringList& list, QString& base);

protected:
    // Library: the file name looked up beside the program (RUNPATH $ORIGIN).
    TplArchiever(QWidget* owner, const char* library, const char* prefix);
    bool ExecCommand(const QString& command, QString& message);
    virtual QString UnPackCommand(const QString& src, const QString& dest,
                                  const QString& name) const = 0;
    virtual QString PackSwitches(const QString& destFile) const = 0;
    virtual bool KeepsNamesWithoutExtension() const = 0;
    virtual QString VersionSuffix() = 0;

    unsigned long FHandle = 0;       // the owner window
    uintptr_t FArchiveHandle = 0;    // open only during GetFileNames
    TINDIVIDUALINFO LInfo{};
    void* FDllHandle = nullptr;      // dlopen handle; null when not loaded
    struct EntryPoints;              // resolved by name at creation
    EntryPoints* entries_ = nullptr;
};

class TplArchieverLZH : public TplArchiever {
public:
    explicit TplArchieverLZH(QWidget* owner, const char* library = "libunlha32.so");
    bool MakeSFX(const QString& SrcPath, const QString& DestPath, const QString& AutoRunFile,
                 QString& AMsg);

protected:
    QString UnPackCommand(const QString& src, const QString& dest,
                          const QString& name) const override;
    QString PackSwitches(const QString& destFile) const override;
    bool KeepsNamesWithoutExtension() const override { return false; }
    QString VersionSuffix() override { return {}; }
};

class TplArchiever7ZIP : public TplArchiever {
public:
    explicit TplArchiever7ZIP(QWidget* owner, const char* library = "lib7-zip32.so");

protected:
    QString UnPackCommand(const QString& src, const QString& dest,
                          const QString& name) const override;
    QString PackSwitches(const QString& destFile) const override;
    bool KeepsNamesWithoutExtension() const override { return true; }
    QString VersionSuffix() override;
};

} // namespace quillet
