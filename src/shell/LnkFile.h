#pragma once
// Reader and writer of Windows shell link files (.lnk), the binary format of
// the Windows shortcut. Shortcuts copied from Windows machines are read here;
// the writer makes minimal valid links, mainly for tests.

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillet {

// What a shell link holds that this program uses. Paths are Windows paths
// ("C:\dir\file.txt", "\\server\share\file") exactly as stored.
struct LnkInfo {
    quint32 linkFlags = 0;      // LinkFlags of the header as read
    quint32 fileAttributes = 0; // attributes of the target when the link was made

    // The file-system path spelled by the LinkTargetIDList ("" when the list
    // does not name a file-system item below a drive of My Computer).
    QString idListPath;

    // LinkInfo: local base path and common path suffix (Unicode variants
    // preferred), and the network share name.
    QString localBasePath;
    QString commonPathSuffix;
    // True when the local path had to be decoded from 8-bit text holding
    // non-ASCII bytes: the code page of the machine that made the link is
    // unknown, so such text is a guess.
    bool localPathIsGuess = false;
    QString netName;

    // StringData.
    QString name;
    QString relativePath;
    QString workingDir;
    QString arguments;
    QString iconLocation;

    // Target of the EnvironmentVariableDataBlock ("%windir%\..."), unexpanded.
    QString environmentTarget;
};

// Parses a shell link. Nullopt when the data does not start with a shell link
// header; damaged data after the header gives the fields read up to the damage.
// Every offset is checked, so any input is safe.
std::optional<LnkInfo> ReadLnk(const QByteArray& data);

// Writes a minimal shell link to localBasePath (+ commonPathSuffix), with name,
// relativePath, workingDir, arguments, iconLocation and fileAttributes (the
// directory bit makes the last IDList item a folder). A drive path ("C:\...")
// also gets a LinkTargetIDList; other paths get only the LinkInfo. Strings are
// stored as Unicode; the 8-bit copies in LinkInfo hold '?' for non-ASCII.
QByteArray WriteLnk(const LnkInfo& info);

// The target path of a link: the exact local path of LinkInfo; else the path
// of the IDList; else a guessed local path; else the network path; else the
// environment-variable target as stored when there is no IDList; else "".
QString LnkTargetPath(const LnkInfo& info);

// Decodes 8-bit text of a link: as UTF-8 when it is valid UTF-8, otherwise as
// Windows-1252 (the code page of the link's machine is not recorded).
QString DecodeLnkAnsi(QByteArrayView bytes);

} // namespace quillet
