// The archiver libraries on arbitrary bytes: open, find first, find next and
// close as the adapters call them, in both libraries, then the members listed
// extracted into a folder of their own.

#include "FuzzSupport.h"
#include "archive/IndividualInfo.h"

#include <QDirIterator>
#include <cstring>

using namespace quillet;

extern "C" {
ArchiverHandle UnlhaOpenArchive(ArchiverWindow, const char*, uint32_t);
int UnlhaFindFirst(ArchiverHandle, const char*, TINDIVIDUALINFO*);
int UnlhaFindNext(ArchiverHandle, TINDIVIDUALINFO*);
int UnlhaCloseArchive(ArchiverHandle);
int Unlha(ArchiverWindow, const char*, char*, int);
ArchiverHandle SevenZipOpenArchive(ArchiverWindow, const char*, uint32_t);
int SevenZipFindFirst(ArchiverHandle, const char*, TINDIVIDUALINFO*);
int SevenZipFindNext(ArchiverHandle, TINDIVIDUALINFO*);
int SevenZipCloseArchive(ArchiverHandle);
int SevenZip(ArchiverWindow, const char*, char*, int);
}

namespace {

struct Library {
    ArchiverHandle (*open)(ArchiverWindow, const char*, uint32_t);
    int (*findFirst)(ArchiverHandle, const char*, TINDIVIDUALINFO*);
    int (*findNext)(ArchiverHandle, TINDIVIDUALINFO*);
    int (*close)(ArchiverHandle);
    int (*command)(ArchiverWindow, const char*, char*, int);
    const char* extract; // the adapter's extraction command: archive, folder, names
};

constexpr Library Libraries[] = {
    {UnlhaOpenArchive, UnlhaFindFirst, UnlhaFindNext, UnlhaCloseArchive, Unlha,
     "x -a1 -r2 -x1 -jp0 -c1 -m1 -n1 \"%1\" \"%2/\" %3"},
    {SevenZipOpenArchive, SevenZipFindFirst, SevenZipFindNext, SevenZipCloseArchive, SevenZip,
     "x -r -hide -aoa -y \"%1\" -o\"%2\" %3"},
};

// Members extracted per input: enough to reach every decoder.
constexpr int MaxExtracted = 8;

// A stored name as the command text quotes it, its bytes as they are.
QByteArray Quoted(const char* name, size_t size) {
    return '"' + QByteArray(name, qsizetype(size)).replace('"', "\"\"") + '"';
}

// The names listed, ending at the first find that fails.
QByteArrayList List(const Library& library, const std::string& path) {
    QByteArrayList names;
    const ArchiverHandle handle = library.open(0, path.c_str(), 0);
    if (!handle)
        return names;
    TINDIVIDUALINFO record{};
    for (int code = library.findFirst(handle, "*", &record); code == 0 && names.size() < 100000;
         code = library.findNext(handle, &record))
        names.append(
            Quoted(record.szFileName, strnlen(record.szFileName, sizeof record.szFileName)));
    library.close(handle);
    return names;
}

// Nothing may land outside the extraction folder: the scratch folder holds
// the archive and that folder only.
void CheckNothingOutside(const QString& into) {
    QDirIterator it(fuzz::ScratchFolder(),
                    QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    while (it.hasNext()) {
        const QString found = it.next();
        if (found != into && !found.endsWith(QStringLiteral("/archive")))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteScratch(QStringLiteral("archive"), fuzz::Bytes(data, size));
    const QString into = QString::fromStdString(fuzz::ScratchPath(QStringLiteral("into")));
    for (const Library& library : Libraries) {
        const QByteArrayList names = List(library, path);
        if (names.isEmpty())
            continue;
        QDir(into).removeRecursively();
        QDir().mkpath(into);
        QByteArray command = QByteArray(library.extract)
                                 .replace("%1", path.c_str())
                                 .replace("%2", into.toUtf8())
                                 .replace("%3", names.mid(0, MaxExtracted).join(' '));
        char output[4096];
        library.command(0, command.constData(), output, sizeof output);
        CheckNothingOutside(into);
        QDir(into).removeRecursively();
    }
    return 0;
}
