#include "preview/FolderList.h"

#include "platform/NativeNames.h"
#include "platform/Paths.h"
#include "preview/FolderTree.h"

#include <algorithm>
#include <charconv>
#include <climits>

namespace quillet {

namespace {

// Prefix followed by Name's text, in one allocation (A + B allocates twice). Most names are ASCII,
// which needs no UTF-8 decoder; a multi-byte sequence never holds a "/", so a
// path reads as its parts do.
QString Joined(QStringView a, QStringView b) {
    QString out(a.size() + b.size(), Qt::Uninitialized);
    std::copy(b.begin(), b.end(), std::copy(a.begin(), a.end(), out.data()));
    return out;
}

QString PathText(QStringView prefix, QByteArrayView name) {
    if (!IsAsciiName(name))
        return Joined(prefix, FromNativeName(name));
    QString out(prefix.size() + name.size(), Qt::Uninitialized);
    QChar* p = std::copy(prefix.begin(), prefix.end(), out.data());
    for (const char c : name)
        *p++ = QLatin1Char(c);
    return out;
}

struct Frame {
    FolderTree::Folder* folder;
    const FolderEntries* read;
    QByteArray prefix;  // relative path of the folder with a trailing delimiter, "" at the top
    QString prefixText; // the same as text
    size_t next = 0;
    size_t nextSub = 0; // the sub-folder entries met so far
};

Frame OpenFrame(FolderTree& tree, FolderTree::Folder* folder, QByteArray prefix) {
    const FolderEntries* read = &tree.EntriesOf(folder);
    QString prefixText = PathText({}, prefix);
    return {folder, read, std::move(prefix), std::move(prefixText)};
}

} // namespace

std::vector<FolderFile> CollectFolderFiles(const QString& folder, FolderWalkCut* cut) {
    FolderWalkCut found;
    std::vector<FolderFile> files;
    const QByteArray root = ToNativeName(folder) + '/';
    const QString rootText = folder + PathDelim;
    // Read ahead on other threads; folders below MaxFolderDepth are never opened.
    FolderTree tree(root, MaxFolderDepth);
    std::vector<Frame> stack;
    stack.push_back(OpenFrame(tree, tree.Root(), QByteArray()));
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.read->entries.size()) {
            stack.pop_back();
            continue;
        }
        const FolderEntry& entry = top.read->entries[top.next++];
        if (entry.kind == EntryKind::File) {
            // A path the system cannot open would be a line that previews nothing.
            if (root.size() + top.prefix.size() + entry.size >= PATH_MAX) {
                found.longPaths = true;
                continue;
            }
            QString text = PathText(top.prefixText, top.read->NameView(entry));
            QString path = Joined(rootText, text);
            files.push_back({std::move(path), std::move(text)});
        } else if (entry.kind == EntryKind::Folder) {
            FolderTree::Folder* sub = tree.SubFolder(top.folder, top.nextSub++);
            if (!sub) {
                found.deepFolders = true;
                continue;
            }
            QByteArray prefix = top.prefix;
            prefix.append(top.read->NameView(entry)).append('/');
            stack.push_back(OpenFrame(tree, sub, std::move(prefix)));
        }
    }
    if (cut)
        *cut = found;
    return files;
}

QString FolderWalkNote(const FolderWalkCut& cut) {
    QStringList notes;
    if (cut.deepFolders)
        notes << QStringLiteral("%1 階層より深いフォルダーのファイルは一覧にありません。")
                     .arg(MaxFolderDepth);
    if (cut.longPaths)
        notes << QStringLiteral("パスが長すぎるファイルは一覧にありません。");
    return notes.join(QString());
}

namespace {

bool BreaksALine(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7f || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

bool HasExtension(QStringView path) {
    for (qsizetype i = path.size(); i-- > 0;) {
        if (path[i] == u'.')
            return true;
        if (path[i] == PathDelim)
            return false;
    }
    return false;
}

QStringList FolderListLines(const std::vector<FolderFile>& files, std::vector<QString>* paths) {
    QStringList lines;
    lines.reserve(qsizetype(files.size()));
    if (paths) {
        paths->clear();
        paths->reserve(files.size());
    }
    for (const FolderFile& file : files) {
        if (!HasExtension(file.relative))
            continue;
        lines.append(ListLine(lines.size(), file.relative));
        if (paths)
            paths->push_back(file.path);
    }
    return lines;
}

// Written into one allocation: a list holds a line for each of up to a hundred
// thousand names.
QString ListLine(qsizetype number, const QString& name) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    // Only a name with a character of the raw-byte range can read otherwise.
    const bool mayHaveRawBytes = std::any_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
    });
    const QString shown = mayHaveRawBytes ? DisplayName(name) : name;
    QString line((end - digits) + 1 + shown.size(), Qt::Uninitialized);
    QChar* p = line.data();
    for (const char* d = digits; d != end; ++d)
        *p++ = QLatin1Char(*d);
    *p++ = u'.';
    std::replace_copy_if(shown.begin(), shown.end(), p, BreaksALine,
                         QChar(QChar::ReplacementCharacter));
    return line;
}

QString OneLine(const QString& text) {
    if (std::none_of(text.begin(), text.end(), BreaksALine))
        return text;
    QString line = text;
    std::replace_if(line.begin(), line.end(), BreaksALine, QChar(QChar::ReplacementCharacter));
    return line;
}

QString NameOfListLine(const QString& line) {
    const qsizetype dot = line.indexOf(u'.');
    return dot < 0 ? QString() : line.mid(dot + 1);
}

} // namespace quillet
