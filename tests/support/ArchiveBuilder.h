/*
 * Turns lists of member descriptions into archive files and folder trees into values a test can
 * compare. Dir, Symlink, Hardlink and Zeros fill in a Member, and WriteArchive passes each one to
 * libarchive in list order, header first and then its data through WriteData. Snapshot, taken
 * before and after an extraction, shows what changed outside the folder it was told to skip.
 * WriteArchive and WriteFile use fatal gtest assertions, which return from the helper alone, so
 * the calling test runs on.
 */
#pragma once
// Archives written at test time with libarchive's writer, and views of a folder
// tree to compare before and after an extraction.

#include "platform/ArchiveExtract.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace quillet::test {

// The constructor is implicit, so a braced name and data can stand in a member list beside the
// results of Dir or Symlink.
struct Member {
    Member(const char* name, QByteArray data = {}) : name(name), data(std::move(data)) {}
    QByteArray name; // UTF-8; written in the recipe's charset when it names one
    QByteArray data;
    int type = AE_IFREG;
    QByteArray link; // symbolic link target, or hard link target when hardlink
    bool hardlink = false;
    qint64 zeros = 0; // data of this many zero bytes instead of Data
};

inline Member Dir(const char* name) {
    Member m(name);
    m.type = AE_IFDIR;
    return m;
}

inline Member Symlink(const char* name, const char* target) {
    Member m(name);
    m.type = AE_IFLNK;
    m.link = target;
    return m;
}

// Type stays AE_IFREG: a hard link is marked by its target, not by a file type of its own.
inline Member Hardlink(const char* name, const char* target) {
    Member m(name);
    m.link = target;
    m.hardlink = true;
    return m;
}

inline Member Zeros(const char* name, qint64 size) {
    Member m(name);
    m.zeros = size;
    return m;
}

struct ArchiveRecipe {
    int format = ARCHIVE_FORMAT_ZIP;
    int filter = ARCHIVE_FILTER_NONE;
    const char* hdrcharset = nullptr; // names written in this charset, no UTF-8 flag
};

// Also runs when an assertion leaves WriteArchive early, so the writer is not leaked.
struct WriterFree {
    void operator()(archive* a) const { archive_write_free(a); }
};

inline void WriteData(archive* a, const Member& m) {
    if (m.zeros == 0) {
        archive_write_data(a, m.data.constData(), size_t(m.data.size()));
        return;
    }
    // One block is reused, so memory stays at 1 MiB whatever the size. For 2.5 MiB, left goes 2.5,
    // 1.5, 0.5 and the writes are 1, 1 and 0.5 MiB.
    const QByteArray block(1 << 20, '\0');
    for (qint64 left = m.zeros; left > 0; left -= block.size())
        archive_write_data(a, block.constData(), size_t(qMin<qint64>(left, block.size())));
}

inline void WriteArchive(const QString& path, const ArchiveRecipe& recipe,
                         const std::vector<Member>& members) {
    // Declared before the writer and so destroyed after it: libarchive reads names given as bytes
    // in the current locale's charset when it converts them.
    ScopedUtf8Locale utf8;
    std::unique_ptr<archive, WriterFree> a(archive_write_new());
    ASSERT_EQ(archive_write_set_format(a.get(), recipe.format), ARCHIVE_OK);
    ASSERT_EQ(archive_write_add_filter(a.get(), recipe.filter), ARCHIVE_OK);
    // A null module name offers the option to whichever format was set, so the format must be
    // chosen first.
    if (recipe.hdrcharset)
        archive_write_set_format_option(a.get(), nullptr, "hdrcharset", recipe.hdrcharset);
    ASSERT_EQ(archive_write_open_filename(a.get(), QFile::encodeName(path).constData()),
              ARCHIVE_OK);
    for (const Member& m : members) {
        std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(),
                                                                   archive_entry_free);
        archive_entry_copy_pathname(e.get(), m.name.constData());
        archive_entry_set_filetype(e.get(), m.type);
        archive_entry_set_perm(e.get(), m.type == AE_IFDIR ? 0755 : 0644);
        if (m.type == AE_IFLNK)
            archive_entry_copy_symlink(e.get(), m.link.constData());
        if (m.hardlink)
            archive_entry_copy_hardlink(e.get(), m.link.constData());
        // Only regular files carry data; directories and both kinds of link declare 0. Zeros("z",
        // 5) declares 5, a member with data "abc" declares 3.
        const qint64 size =
            m.type == AE_IFREG && !m.hardlink ? (m.zeros ? m.zeros : m.data.size()) : 0;
        archive_entry_set_size(e.get(), size);
        // ARCHIVE_WARN lies below ARCHIVE_OK and above the failure codes, so a warning passes
        // while a header that was not written stops here.
        ASSERT_GE(archive_write_header(a.get(), e.get()), ARCHIVE_WARN)
            << archive_error_string(a.get());
        WriteData(a.get(), m);
    }
    // Closing writes the format's trailer, such as the ZIP central directory. Done explicitly
    // because WriterFree drops the result.
    ASSERT_EQ(archive_write_close(a.get()), ARCHIVE_OK);
}

// The marker keeps a file that cannot be opened apart from an empty one, so comparisons fail
// visibly.
inline QByteArray ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    // Missing parent folders are created first, since opening a file does not make them; existing
    // content is replaced.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every regular file under Folder.
inline QStringList FilesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order, so sorting is what makes the list comparable.
    files.sort();
    return files;
}

// The tree under Root but outside Skip: each entry's kind and content.
inline std::map<QString, QByteArray> Snapshot(const QString& root, const QString& skip) {
    std::map<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The added slash limits the match to whole path components: skipping /r/out leaves
        // /r/output in. Skip must be spelled the way the iterator builds paths from Root.
        if (path == skip || path.startsWith(skip + u'/'))
            continue;
        const QFileInfo info(path);
        // Links are tested first because isDir and ReadFile follow them, which would record the
        // target's content instead of the link.
        tree[path] = info.isSymLink() ? "link:" + info.symLinkTarget().toUtf8()
                     : info.isDir()   ? QByteArray("dir")
                                      : "file:" + ReadFile(path);
    }
    return tree;
}

} // namespace quillet::test
