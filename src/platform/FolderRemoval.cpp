#include "platform/FolderRemoval.h"

#include "platform/NativeNames.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <ftw.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {

// One open folder stream, closed when it goes.
struct FolderStream {
    explicit FolderStream(const QByteArray& path) : dir(opendir(path.constData())) {}
    ~FolderStream() {
        if (dir)
            closedir(dir);
    }
    FolderStream(const FolderStream&) = delete;
    FolderStream& operator=(const FolderStream&) = delete;
    DIR* dir;
};

int RemoveEntry(const char* path, const struct stat*, int kind, struct FTW*) {
    if (kind == FTW_DP)
        rmdir(path);
    else
        unlink(path);
    return 0; // go on: what cannot be deleted stays
}

} // namespace

void DeleteFilesDirectlyIn(const QString& folder) {
    const QByteArray root = ToNativeName(folder);
    const FolderStream stream(root);
    if (!stream.dir)
        return;
    while (const dirent* entry = readdir(stream.dir)) {
        const QByteArray path = root + '/' + entry->d_name;
        struct stat st {};
        if (lstat(path.constData(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        if (unlink(path.constData()) != 0)
            throw std::runtime_error(QStringLiteral("ファイルを削除できません: %1\n%2")
                                         .arg(DisplayName(FromNativeName(path)),
                                              QString::fromLocal8Bit(std::strerror(errno)))
                                         .toStdString());
    }
}

void RemoveTreeQuietly(const QString& folder) {
    // Depth first, physical: links are removed as links.
    nftw(ToNativeName(folder).constData(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace quillet
