#pragma once
// What the fuzz targets share: the input as bytes, a scratch file for readers
// that take a path, a zip made of parts for the document readers, and the
// offscreen toolkit for readers that paint.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QList>
#include <archive.h>
#include <archive_entry.h>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace quillet::fuzz {

inline QByteArray Bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The folder of this process's scratch files; its own, so parallel runs do not
// share files.
inline const QString& ScratchFolder() {
    static const QString folder = [] {
        const QString path = QDir::temp().filePath(
            QStringLiteral("quillet-fuzz-%1").arg(QString::number(::getpid())));
        QDir().mkpath(path);
        std::atexit([] { QDir(ScratchFolder()).removeRecursively(); });
        return path;
    }();
    return folder;
}

inline std::string ScratchPath(const QString& name) {
    return QDir(ScratchFolder()).filePath(name).toStdString();
}

// Writes Bytes to the scratch file Name and gives its path.
inline std::string WriteScratch(const QString& name, QByteArrayView bytes) {
    const std::string path = ScratchPath(name);
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), bytes.size()) != bytes.size())
        std::abort(); // the scratch folder is ours: a failure here is the machine's
    return path;
}

// A zip's parts as the document targets read them from the input: parts are
// separated by the byte 0x01, a part's name ends at its first newline.
struct Part {
    QByteArray name;
    QByteArray content;
};

inline QList<Part> SplitParts(QByteArrayView input) {
    QList<Part> parts;
    for (const QByteArray& piece : input.toByteArray().split('\x01')) {
        const qsizetype newline = piece.indexOf('\n');
        if (newline > 0)
            parts.append({piece.first(newline), piece.sliced(newline + 1)});
    }
    return parts;
}

// Writes Parts as a zip of stored members to the scratch file Name.
inline std::string WriteZip(const QString& name, const QList<Part>& parts) {
    const std::string path = ScratchPath(name);
    std::unique_ptr<archive, int (*)(archive*)> zip(archive_write_new(), archive_write_free);
    archive_write_set_format_zip(zip.get());
    archive_write_set_options(zip.get(), "zip:compression=store");
    if (archive_write_open_filename(zip.get(), path.c_str()) != ARCHIVE_OK)
        std::abort();
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(archive_entry_new(),
                                                                   archive_entry_free);
    for (const Part& part : parts) {
        archive_entry_clear(entry.get());
        archive_entry_set_pathname(entry.get(), part.name.constData());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_entry_set_size(entry.get(), part.content.size());
        if (archive_write_header(zip.get(), entry.get()) != ARCHIVE_OK)
            continue; // a name libarchive will not store: the part is left out
        archive_write_data(zip.get(), part.content.constData(), size_t(part.content.size()));
    }
    archive_write_close(zip.get());
    return path;
}

// The toolkit on the offscreen platform, made once for readers that paint or
// lay out text.
inline void StartOffscreenToolkit() {
    static int argc = 1;
    static char name[] = "quillet-fuzz";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication application(argc, argv);
}

} // namespace quillet::fuzz
