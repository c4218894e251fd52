#include "support/HermeticDesktop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace quillet::test {

namespace {

// Only what Debian's packages put there: /usr/local is the machine's own.
const QString SystemData = QStringLiteral("/usr/share");
const QString SystemConfig = QStringLiteral("/etc/xdg");
const QString MediaPlayerEntry = QStringLiteral("/usr/share/applications/mpv.desktop");

// Program entries, their caches and the bus services stay out; so do the
// association lists and the programs started at log-in.
bool Decides(const QString& name) {
    return name == u"applications" || name == u"dbus-1" || name == u"autostart" ||
           name.endsWith(QStringLiteral("mimeapps.list"));
}

// Fontconfig finds the system's fonts by their own path and also looks in
// XDG_DATA_DIRS: a link there would be a second font folder that nobody has
// indexed, scanned anew by every program started (seconds, with the CJK
// fonts) and cached in the system's cache under the run's temporary name.
bool Duplicates(const QString& name) {
    return name == u"fonts";
}

void LinkEntries(const QString& from, const QString& into) {
    if (!QDir().mkpath(into))
        throw std::runtime_error("cannot make the test desktop");
    const QStringList names =
        QDir(from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& name : names) {
        if (!Decides(name) && !Duplicates(name))
            QFile::link(from + u'/' + name, into + u'/' + name);
    }
}

} // namespace

HermeticDesktop::HermeticDesktop() {
    if (!dir_.isValid())
        throw std::runtime_error("cannot make the test desktop");
    LinkEntries(SystemData, DataFolder());
    LinkEntries(SystemConfig, dir_.filePath(QStringLiteral("etc-xdg")));
    QDir().mkpath(ApplicationsFolder());
    if (QFileInfo::exists(MediaPlayerEntry))
        QFile::link(MediaPlayerEntry, ApplicationsFolder() + QStringLiteral("/mpv.desktop"));
    qputenv("XDG_DATA_DIRS", DataFolder().toUtf8());
    qputenv("XDG_CONFIG_DIRS", dir_.filePath(QStringLiteral("etc-xdg")).toUtf8());
}

QString HermeticDesktop::DataFolder() const {
    return dir_.filePath(QStringLiteral("share"));
}

QString HermeticDesktop::ApplicationsFolder() const {
    return DataFolder() + QStringLiteral("/applications");
}

} // namespace quillet::test
