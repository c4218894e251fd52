#pragma once
// The archive pack: an unzipper for ZIP, TAR and raw BZ2 files and a cabinet
// extractor for CAB files, with the properties and operations the archive
// preview relies on, over libarchive. Failures are exceptions (std::runtime_error
// with a message for the user).

#include "platform/ArchiveRules.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace quillet {

enum TArchiveType { atUnknown, atZip, atTar, atBzip2, atCab };

// ExtractOptions flags.
enum TAbExtractOption : int { eoCreateDirs = 1, eoRestorePath = 2 };

struct TAbArchiveItem {
    // The stored name as the archive holds it, decoded: UTF-8 when the archive
    // says so, otherwise CP932. The archive's own separators are kept.
    QString FileName;
    qint64 UncompressedSize = -1; // -1 when the archive does not say
    bool IsDirectory = false;
    unsigned Mode = 0; // file type and permission bits, as listed
};

class ArchiveReader; // the open archive and its running scan
enum class ArchiveKind;

class TAbArchive : public QObject {
public:
    explicit TAbArchive(QObject* owner = nullptr);
    ~TAbArchive() override;

    QString TempDirectory;
    QString BaseDirectory;
    QByteArray Password; // never used by the preview: encrypted members fail
    bool ForceType = false;
    TArchiveType ArchiveType = atUnknown;
    int ExtractOptions = 0;

    // Opens the archive and loads its item list; throws when it cannot be read.
    void SetFileName(const QString& path);
    QString FileName() const { return fileName_; }
    int Count() const { return static_cast<int>(items_.size()); }
    const TAbArchiveItem& Items(int index) const { return items_.at(size_t(index)); }

    // Extracts item Index under BaseDirectory (with its stored folders when
    // eoRestorePath is set). NewName must be empty. Throws on failure; a failed
    // member leaves no file behind. A stored name that would land outside
    // BaseDirectory, or a member too big for the disk, is such a failure.
    void ExtractAt(int index, const QString& newName);
    // Extracts every item whose name matches Mask ("*.*" matches every name).
    void ExtractFiles(const QString& mask);

    // What a member may take of the disk; FreeSpace reports the bytes available
    // on the file system of a folder (tests set both).
    ExtractionLimits Limits;
    std::function<qint64(const QString&)> FreeSpace;

    // How many times the archive has been read from its start.
    int ReadPasses() const { return readPasses_; }

protected:
    virtual bool IsCabinet() const { return false; }

private:
    ArchiveKind Kind() const;
    std::unique_ptr<ArchiveReader> OpenReader(ArchiveKind kind);
    void LoadItems();
    ArchiveReader& ReaderAt(int index);
    bool Reached(ArchiveReader& reader, int index) const;
    void ExtractCurrent(const TAbArchiveItem& item);

    QString fileName_;
    std::vector<TAbArchiveItem> items_;
    std::vector<qint64> dataOffsets_; // where each item's data starts in the file
    std::unique_ptr<ArchiveReader> reader_;
    bool zipFile_ = false; // an uncompressed ZIP: members can be reached from its start
    int readPasses_ = 0;
};

class TAbUnZipper : public TAbArchive {
public:
    using TAbArchive::TAbArchive;
};

class TAbCabExtractor : public TAbArchive {
public:
    using TAbArchive::TAbArchive;

protected:
    bool IsCabinet() const override { return true; }
};

} // namespace quillet
