/*
 * Finds the program that opens a file, an extension or a MIME type, from the freedesktop
 * association lists and the desktop entries they name. A lookup orders the XDG folders into levels
 * of falling precedence, then walks the type and its ancestors until a desktop id leads to a
 * program that can be run. Parsed files stay in static caches shared between lookups and guarded
 * by mutexes, while an AssociationLookup keeps its own results for one call. An entry that is
 * hidden, lacks its program or is recognised by IsQuilletDesktopEntry or IsQuilletProgram counts
 * as unusable, and the search goes on past it.
 */
#include "platform/Associations.h"

#include "platform/DesktopEntry.h"
#include "platform/FileAccess.h"
#include "platform/OwnProgram.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace quillet {

namespace {

// Every type inherits it, so an association made for it would claim all files.
const QString AnyFileType = QStringLiteral("application/octet-stream");

// ---------------------------------------------------------------- XDG folders

struct XdgFolders {
    QString configHome;
    QStringList configDirs;
    QString dataHome;
    QStringList dataDirs;
    QStringList desktops; // lower-cased names from XDG_CURRENT_DESKTOP
};

// Relative entries are invalid in the XDG variables and are ignored.
QStringList AbsoluteEntries(const QString& value) {
    QStringList result;
    for (const QString& entry : value.split(u':', Qt::SkipEmptyParts)) {
        // cleanPath turns "/usr/share/" into "/usr/share", so joining with '/' later gives one
        // spelling per folder, and the paths used as cache keys agree.
        if (QDir::isAbsolutePath(entry))
            result.append(QDir::cleanPath(entry));
    }
    return result;
}

// An unset, empty or relative variable gives the fallback, since none of these is an absolute
// path.
QString EnvFolder(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : fallback;
}

// The fallback replaces the list only when no absolute entry is left: "data:/opt/share" gives just
// "/opt/share", while "data" alone gives the fallback.
QStringList EnvFolderList(const char* name, const QStringList& fallback) {
    const QStringList entries = AbsoluteEntries(qEnvironmentVariable(name));
    return entries.isEmpty() ? fallback : entries;
}

XdgFolders CurrentXdgFolders() {
    const QString home = QDir::homePath();
    XdgFolders f;
    f.configHome = EnvFolder("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    f.configDirs = EnvFolderList("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
    f.dataHome = EnvFolder("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    f.dataDirs = EnvFolderList("XDG_DATA_DIRS",
                               {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    // The order of the desktops is their precedence: "ubuntu:GNOME" makes ubuntu-mimeapps.list
    // count before gnome-mimeapps.list.
    for (const QString& d :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        f.desktops.append(d.toLower());
    return f;
}

// One precedence level: its mimeapps.list files, most important first, and the
// applications folder whose desktop files it tweaks ("" for config folders).
struct Level {
    QStringList listFiles;
    QString appsDir;
};

// The desktop-specific lists go before the plain mimeapps.list because the lookup takes the first
// usable id it meets.
Level MakeLevel(const QString& folder, const QStringList& desktops, bool holdsApps) {
    Level level;
    for (const QString& d : desktops)
        level.listFiles.append(folder + u'/' + d + QStringLiteral("-mimeapps.list"));
    level.listFiles.append(folder + QStringLiteral("/mimeapps.list"));
    if (holdsApps)
        level.appsDir = folder;
    return level;
}

// Precedence falls from the user's config folder through the system config folders to the user's
// data folder and the system data folders. The lookup depends on this order, both for which id
// wins and for how far a removal reaches.
QList<Level> AssociationLevels(const XdgFolders& f) {
    QList<Level> levels{MakeLevel(f.configHome, f.desktops, false)};
    for (const QString& dir : f.configDirs)
        levels.append(MakeLevel(dir, f.desktops, false));
    levels.append(MakeLevel(f.dataHome + QStringLiteral("/applications"), f.desktops, true));
    for (const QString& dir : f.dataDirs)
        levels.append(MakeLevel(dir + QStringLiteral("/applications"), f.desktops, true));
    return levels;
}

// The paths must be spelled and ordered as the data levels of AssociationLevels: FromAppsDir finds
// a level's folder in this list by string and compares positions.
QStringList ApplicationDirs(const XdgFolders& f) {
    QStringList dirs{f.dataHome + QStringLiteral("/applications")};
    for (const QString& dir : f.dataDirs)
        dirs.append(dir + QStringLiteral("/applications"));
    return dirs;
}

// ------------------------------------------------------------------ key files

using KeyGroup = QHash<QString, QString>;
using KeyFile = QHash<QString, KeyGroup>;

// Groups of "key=value" lines; the first occurrence of a key counts.
KeyFile ParseKeyFile(const QString& text) {
    KeyFile file;
    // Points into the hash, whose values may move when a group is added. The statement that adds a
    // group also replaces the pointer, so a stale one is never used.
    KeyGroup* group = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            // A group header that occurs twice reopens the same group, so its later lines are
            // merged into the first.
            group = &file[line.mid(1, line.size() - 2).toString()];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Drops lines before the first header, lines without '=' (eq is -1) and lines with an
        // empty key (eq is 0).
        if (group == nullptr || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        // The value starts after the first '=', so later ones stay in it: "Exec=env A=1 app" gives
        // "env A=1 app".
        if (!group->contains(key))
            group->insert(key, line.mid(eq + 1).trimmed().toString());
    }
    return file;
}

KeyFile ReadKeyFile(const QString& path) {
    return ParseKeyFile(QString::fromUtf8(ReadSettingsFile(path)));
}

// Keeps the order, which is the order of preference among desktop ids. "a.desktop; ;b.desktop;"
// gives two items, as blank ones are dropped.
QStringList SplitList(const QString& value) {
    QStringList items;
    for (const QString& item : value.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            items.append(trimmed);
    }
    return items;
}

QHash<QString, QStringList> ListGroup(const KeyGroup& group) {
    QHash<QString, QStringList> lists;
    for (auto it = group.cbegin(); it != group.cend(); ++it)
        lists.insert(it.key(), SplitList(it.value()));
    return lists;
}

// ------------------------------------------------------------ desktop entries

// Absolute names must be executable files; bare names are looked up on PATH.
QString ResolveProgram(const QString& name) {
    if (QDir::isAbsolutePath(name)) {
        const QFileInfo info(name);
        return info.isFile() && info.isExecutable() ? name : QString();
    }
    // A relative name with a slash, such as "bin/app", is refused because it would depend on the
    // current working directory.
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    return QStandardPaths::findExecutable(name);
}

// Ids come from file contents and are joined to folder paths. Refusing '/' keeps an id like
// "../x.desktop" from naming a file elsewhere.
bool IsPlausibleDesktopId(const QString& id) {
    return id.endsWith(QStringLiteral(".desktop")) && !id.contains(u'/') && !id.startsWith(u'.');
}

// A '-' in an id may stand for a subfolder: "kde-foo.desktop" is also
// "kde/foo.desktop".
QString FindIdInDir(const QString& dir, const QString& id) {
    // The direct name wins over subfolders. For "a-b-c.desktop" the order is a-b-c.desktop,
    // a/b-c.desktop, a/b/c.desktop, a-b/c.desktop, where each subfolder is entered only if it
    // exists.
    const QString direct = dir + u'/' + id;
    if (QFileInfo(direct).isFile())
        return direct;
    for (qsizetype dash = id.indexOf(u'-'); dash > 0; dash = id.indexOf(u'-', dash + 1)) {
        const QString sub = dir + u'/' + id.left(dash);
        if (!QFileInfo(sub).isDir())
            continue;
        // The rest of the id may hold more dashes, so it is searched the same way one folder down.
        // Each step shortens the id, which ends the recursion.
        const QString found = FindIdInDir(sub, id.mid(dash + 1));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

// Where an id was found: the desktop file and the position of its applications folder in the
// searched list. An empty path and -1 mean not found.
struct EntryLocation {
    QString path;
    qsizetype dirIndex = -1;
};

EntryLocation LocateEntry(const QStringList& appDirs, const QString& id) {
    if (!IsPlausibleDesktopId(id))
        return {};
    // The first folder that holds the id decides, even if its entry turns out to be unusable. That
    // lets a user's copy override the system's.
    for (qsizetype i = 0; i < appDirs.size(); ++i) {
        const QString path = FindIdInDir(appDirs.at(i), id);
        if (!path.isEmpty())
            return {path, i};
    }
    return {};
}

// -------------------------------------------------------------------- caching
// A lookup runs at every preview, and a mimeinfo.cache can be a hundred
// kilobytes: parsed files are kept until their stat changes.

struct Stamp {
    // Size and inode back up the time: a file replaced by renaming another over it has a new inode
    // even when both times are equal.
    qint64 mtimeNs = 0;
    qint64 size = 0;
    quint64 inode = 0;
    bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> StampOf(const QString& path) {
    // stat follows symbolic links, so the stamp is that of the file linked to, and editing that
    // file is noticed.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Stamp{qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, qint64(st.st_size),
                 quint64(st.st_ino)};
}

// File times advance in coarse ticks, so a file written twice within one tick
// keeps its stamp: a recent stamp is not trusted.
bool IsSettled(const Stamp& stamp) {
    // The limit is two seconds: a file written 500 ms ago is unsettled, one written 2500 ms ago is
    // settled. A time in the future gives a negative age and so counts as unsettled.
    return QDateTime::currentMSecsSinceEpoch() - stamp.mtimeNs / 1000000 > 2000;
}

// Maps a path to its parsed value and the stamp the file had. The reader runs with the mutex held,
// so it must not call Get on the same cache, or it would deadlock.
template <typename T> class StampedCache {
public:
    using Reader = T (*)(const QString&);
    explicit StampedCache(Reader read) : read_(read) {}

    T Get(const QString& path) {
        // The stamp is taken before the file is read. If the file changes in between, the new
        // contents are stored under the old stamp, and the next call sees a difference and reads
        // again.
        const std::optional<Stamp> stamp = StampOf(path);
        // A file that cannot be examined yields an empty value, so absent association lists need
        // no special handling by the callers.
        if (!stamp)
            return T();
        const QMutexLocker lock(&mutex_);
        const auto it = entries_.constFind(path);
        if (it != entries_.cend() && it->first == *stamp)
            return it->second;
        T value = read_(path);
        // An unsettled file is returned but not kept, and an older entry for it is dropped. Such a
        // file is parsed at each call until its stamp is old enough.
        if (IsSettled(*stamp))
            entries_.insert(path, {*stamp, value});
        else
            entries_.remove(path);
        return value;
    }

private:
    Reader read_;
    QMutex mutex_;
    QHash<QString, std::pair<Stamp, T>> entries_;
};

KeyGroup ReadDesktopEntryGroup(const QString& path) {
    return ReadKeyFile(path).value(QStringLiteral("Desktop Entry"));
}

KeyGroup DesktopEntryGroup(const QString& path) {
    static StampedCache<KeyGroup> cache(ReadDesktopEntryGroup);
    return cache.Get(path);
}

// ---------------------------------------------------------- association data

using MimeIndex = QHash<QString, QStringList>; // MIME type -> desktop ids

// One mimeapps.list, with each group as a map from MIME type to desktop ids. A group the file
// lacks becomes an empty map.
struct MimeAppsList {
    MimeIndex defaults;
    MimeIndex added;
    MimeIndex removed;
};

MimeAppsList ReadMimeAppsList(const QString& path) {
    const KeyFile file = ReadKeyFile(path);
    return {ListGroup(file.value(QStringLiteral("Default Applications"))),
            ListGroup(file.value(QStringLiteral("Added Associations"))),
            ListGroup(file.value(QStringLiteral("Removed Associations")))};
}

MimeAppsList CachedMimeAppsList(const QString& path) {
    static StampedCache<MimeAppsList> cache(ReadMimeAppsList);
    return cache.Get(path);
}

MimeIndex ReadMimeInfoCache(const QString& path) {
    return ListGroup(ReadKeyFile(path).value(QStringLiteral("MIME Cache")));
}

// Without a mimeinfo.cache the desktop files themselves say what they open.
// Installing or removing one changes the stamp of its folder; like a stale
// mimeinfo.cache, an entry edited in place is seen once its folder changes.
struct FolderScan {
    QList<std::pair<QString, Stamp>> folders;
    MimeIndex index;

    // A folder that has vanished, changed or was altered in the last two seconds outdates the
    // scan. Subfolders are listed too, because adding a file to one does not change the time of
    // its parent.
    bool IsCurrent() const {
        return std::all_of(folders.cbegin(), folders.cend(), [](const auto& folder) {
            const std::optional<Stamp> now = StampOf(folder.first);
            return now && *now == folder.second && IsSettled(*now);
        });
    }
};

FolderScan ScanDesktopFiles(const QString& appsDir) {
    // The top folder is stamped before the walk, so an entry added meanwhile changes the stamp and
    // forces a new scan.
    FolderScan scan{{{appsDir, StampOf(appsDir).value_or(Stamp())}}, {}};
    QStringList relative;
    QDirIterator it(appsDir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isDir())
            scan.folders.append({path, StampOf(path).value_or(Stamp())});
        else if (path.endsWith(QStringLiteral(".desktop")))
            relative.append(path.mid(appsDir.size() + 1));
    }
    relative.sort(); // the file system's order would make the choice random
    for (const QString& rel : relative) {
        // The reverse of FindIdInDir: "kde/foo.desktop" gets the id "kde-foo.desktop", which
        // LocateEntry can resolve again.
        const QString id = QString(rel).replace(u'/', u'-');
        const KeyGroup entry = DesktopEntryGroup(appsDir + u'/' + rel);
        for (const QString& type : SplitList(entry.value(QStringLiteral("MimeType"))))
            scan.index[type].append(id);
    }
    return scan;
}

MimeIndex ScannedIndex(const QString& appsDir) {
    static QMutex mutex;
    static QHash<QString, FolderScan> scans;
    // Held during the scan as well, so threads asking for the same folder do not scan it twice at
    // once. Desktop entries read meanwhile use another cache with its own mutex.
    const QMutexLocker lock(&mutex);
    auto it = scans.find(appsDir);
    if (it == scans.end() || !it->IsCurrent())
        it = scans.insert(appsDir, ScanDesktopFiles(appsDir));
    return it->index;
}

MimeIndex ReadAppsIndex(const QString& appsDir) {
    static StampedCache<MimeIndex> cache(ReadMimeInfoCache);
    const QString cacheFile = appsDir + QStringLiteral("/mimeinfo.cache");
    // An existing mimeinfo.cache is taken alone, without looking at the desktop files beside it.
    // The slower scan serves folders that have none.
    if (QFileInfo(cacheFile).isFile())
        return cache.Get(cacheFile);
    if (!QFileInfo(appsDir).isDir())
        return {};
    return ScannedIndex(appsDir);
}

// The type, then its ancestors breadth first; each with its aliases, since the
// association files may name a type by any of them.
QList<QStringList> TypeChain(const QString& mimeType) {
    const QMimeDatabase db;
    const QMimeType first = db.mimeTypeForName(mimeType);
    // A type unknown to the database still gets a chain of one, so associations written for
    // exactly that name are found.
    if (!first.isValid())
        return mimeType == AnyFileType ? QList<QStringList>() : QList<QStringList>{{mimeType}};
    QList<QStringList> chain;
    QStringList queue{first.name()};
    QSet<QString> seen{first.name()};
    // The queue grows while it is walked, hence the index instead of iterators. For text/x-csrc
    // the chain goes on to text/plain and ends there, as application/octet-stream is left out.
    for (qsizetype i = 0; i < queue.size(); ++i) {
        const QMimeType type = db.mimeTypeForName(queue.at(i));
        if (type.name() == AnyFileType)
            continue;
        chain.append(QStringList{type.name()} + type.aliases());
        for (const QString& parent : type.parentMimeTypes()) {
            // A type reachable through several parents is queued once, at its nearest position,
            // which also stops the walk if types refer to each other in a circle.
            if (!seen.contains(parent)) {
                seen.insert(parent);
                queue.append(parent);
            }
        }
    }
    return chain;
}

// Ids listed under the type's own name come before those listed under its aliases.
QStringList IdsFor(const MimeIndex& index, const QStringList& names) {
    QStringList ids;
    for (const QString& name : names)
        ids.append(index.value(name));
    return ids;
}

// One lookup with the folders of the moment; each file is consulted once.
class AssociationLookup {
public:
    explicit AssociationLookup(const XdgFolders& folders)
        : levels_(AssociationLevels(folders)), appDirs_(ApplicationDirs(folders)) {
        // Reads the mimeapps.list files of each level at once, since defaults are searched across
        // the levels first. The larger application indexes wait until a level is reached.
        for (const Level& level : levels_) {
            QList<MimeAppsList> lists;
            for (const QString& file : level.listFiles)
                lists.append(CachedMimeAppsList(file));
            lists_.append(lists);
        }
    }

    QString DefaultFor(const QString& mimeType) {
        // Defaults and associations of one type are both tried before its parent: an added
        // association for text/x-csrc beats a default set for text/plain.
        for (const QStringList& names : TypeChain(mimeType)) {
            QString id = FromDefaults(names);
            if (id.isEmpty())
                id = FromAssociations(names);
            if (!id.isEmpty())
                return id;
        }
        return {};
    }

    QString ProgramOf(const QString& id) { return id.isEmpty() ? QString() : Entry(id).program; }

private:
    // What is known of a desktop id. An empty program means the id is unusable, whether its file
    // is missing or its entry was turned down.
    struct KnownEntry {
        qsizetype dirIndex = -1;
        QString program;
    };

    // A default named in [Removed Associations] of its own or a more important
    // file has been withdrawn by the user.
    QString FromDefaults(const QStringList& names) {
        QSet<QString> removed;
        for (const QList<MimeAppsList>& lists : std::as_const(lists_)) {
            for (const MimeAppsList& list : lists) {
                // Removals of a file are gathered before its defaults are tried, so they apply
                // within the same file. The set then carries over to the less important files.
                for (const QString& id : IdsFor(list.removed, names))
                    removed.insert(id);
                for (const QString& id : IdsFor(list.defaults, names)) {
                    // A default whose program is not installed is passed over, and the next id or
                    // file gets its turn.
                    if (!removed.contains(id) && IsUsable(id))
                        return id;
                }
            }
        }
        return {};
    }

    // Removals apply to the same level and the levels below it.
    QString FromAssociations(const QStringList& names) {
        QSet<QString> removed;
        for (qsizetype i = 0; i < levels_.size(); ++i) {
            for (const MimeAppsList& list : std::as_const(lists_[i])) {
                // Here additions are tried before the removals of the same file, unlike in
                // FromDefaults: an id that one file both adds and removes is still found.
                for (const QString& id : IdsFor(list.added, names)) {
                    if (!removed.contains(id) && IsUsable(id))
                        return id;
                }
                for (const QString& id : IdsFor(list.removed, names))
                    removed.insert(id);
            }
            // Comes after the lists of the level, so their removals already hold for what its
            // applications folder offers.
            const QString id = FromAppsDir(levels_.at(i).appsDir, names, removed);
            if (!id.isEmpty())
                return id;
        }
        return {};
    }

    // An id that a more important applications folder also holds belongs to
    // that folder; its entry here is shadowed.
    QString FromAppsDir(const QString& appsDir, const QStringList& names,
                        const QSet<QString>& removed) {
        // Config levels have no applications folder and contribute through their lists alone.
        if (appsDir.isEmpty())
            return {};
        const qsizetype dirIndex = appDirs_.indexOf(appsDir);
        for (const QString& id : IdsFor(AppsIndex(appsDir), names)) {
            if (removed.contains(id))
                continue;
            const KnownEntry& entry = Entry(id);
            // If foo.desktop lies in folders 0 and 2, Entry reports 0. The index of folder 2 is
            // then ignored for this id, since its MIME types describe the shadowed file.
            if (entry.dirIndex == dirIndex && !entry.program.isEmpty())
                return id;
        }
        return {};
    }

    bool IsUsable(const QString& id) { return !Entry(id).program.isEmpty(); }

    // Failures are remembered too, so an unusable id is located and parsed once per lookup. The
    // reference holds until the next call that inserts an id, so use it before asking for another.
    const KnownEntry& Entry(const QString& id) {
        auto it = entries_.find(id);
        if (it == entries_.end()) {
            const EntryLocation where = LocateEntry(appDirs_, id);
            const QString program =
                where.path.isEmpty() ? QString() : DesktopEntryProgram(where.path);
            it = entries_.insert(id, {where.dirIndex, program});
        }
        return *it;
    }

    // Loaded on first use and kept for later types in the chain, which go through the same folders
    // again.
    const MimeIndex& AppsIndex(const QString& appsDir) {
        auto it = indexes_.find(appsDir);
        if (it == indexes_.end())
            it = indexes_.insert(appsDir, ReadAppsIndex(appsDir));
        return *it;
    }

    QList<Level> levels_;
    // Most important first. A position in this list is the dirIndex of an entry.
    QStringList appDirs_;
    QList<QList<MimeAppsList>> lists_; // parallel to levels_
    QHash<QString, KnownEntry> entries_;
    QHash<QString, MimeIndex> indexes_;
};

// The default type is what the database reports when it recognises nothing, so no program is
// looked up for it.
QString ProgramForType(const QMimeType& type) {
    if (!type.isValid() || type.isDefault())
        return {};
    AssociationLookup lookup(CurrentXdgFolders());
    return lookup.ProgramOf(lookup.DefaultFor(type.name()));
}

} // namespace

// Needs the leading dot and at least one character after it; "txt" and "." give an empty result.
QString FindAssociatedExe(const QString& ext) {
    if (ext.size() < 2 || !ext.startsWith(u'.'))
        return {};
    const QMimeDatabase db;
    // ".txt" is looked up as the file name "x.txt". MatchExtension goes by the name alone, so no
    // such file has to exist.
    return ProgramForType(
        db.mimeTypeForFile(QStringLiteral("x") + ext, QMimeDatabase::MatchExtension));
}

QString FindFileExecutable(const QString& path) {
    if (KindOfPath(path) == PathKind::Missing)
        return {};
    return ProgramForType(FileMimeType(path));
}

// Returns a desktop id, not a path; FindDesktopEntryFile turns it into one.
QString DefaultDesktopEntryFor(const QString& mimeType) {
    if (mimeType.isEmpty())
        return {};
    return AssociationLookup(CurrentXdgFolders()).DefaultFor(mimeType);
}

// Just locates the entry. The file found may be hidden or lack its program, which
// DesktopEntryProgram tells.
QString FindDesktopEntryFile(const QString& desktopId) {
    return LocateEntry(ApplicationDirs(CurrentXdgFolders()), desktopId).path;
}

// Decides whether an entry is usable at all: the lookup takes an empty result as a reason to try
// the next id.
QString DesktopEntryProgram(const QString& desktopFilePath) {
    const KeyGroup entry = DesktopEntryGroup(desktopFilePath);
    // LocateEntry stops at the first file for an id, so a user's copy with Hidden=true disables
    // the system entry of the same id as well.
    if (entry.value(QStringLiteral("Type")) != QStringLiteral("Application") ||
        entry.value(QStringLiteral("Hidden")) == QStringLiteral("true"))
        return {};
    // TryExec names a program whose absence means the application is not installed. The entry is
    // then unusable even if its Exec program exists.
    const QString tryExec = UnescapeDesktopValue(entry.value(QStringLiteral("TryExec")));
    if (!tryExec.isEmpty() && ResolveProgram(tryExec).isEmpty())
        return {};
    const auto args = SplitExecLine(UnescapeDesktopValue(entry.value(QStringLiteral("Exec"))));
    if (!args || args->isEmpty() || IsQuilletDesktopEntry(desktopFilePath))
        return {};
    // The first word of the line is the program: "app %f" looks up "app" on PATH.
    const QString program = ResolveProgram(args->first());
    return IsQuilletProgram(program) ? QString() : program;
}

std::optional<QStringList> DesktopEntryCommand(const QString& desktopFilePath,
                                               const QString& file) {
    // This resolved path replaces the first word of the expanded line below, so the command names
    // the file that passed the checks.
    const QString program = DesktopEntryProgram(desktopFilePath);
    if (program.isEmpty())
        return std::nullopt;
    const KeyGroup entry = DesktopEntryGroup(desktopFilePath);
    // Values for the field codes in the Exec line. The file is offered both as a path and as a
    // URL, since entries differ in which they ask for.
    ExecFields fields;
    fields.file = file;
    fields.url = QUrl::fromLocalFile(file).toString();
    fields.name = entry.value(QStringLiteral("Name"));
    fields.entryFile = desktopFilePath;
    std::optional<QStringList> command =
        ExpandExecLine(UnescapeDesktopValue(entry.value(QStringLiteral("Exec"))), fields);
    // An Exec line that cannot be expanded, or expands to nothing, gives no command; the check
    // also guards the access to the first element.
    if (!command || command->isEmpty())
        return std::nullopt;
    (*command)[0] = program;
    return command;
}

} // namespace quillet
