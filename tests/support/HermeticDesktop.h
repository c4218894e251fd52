#pragma once
// The desktop every test run sees: XDG_DATA_DIRS and XDG_CONFIG_DIRS point at
// trees of the run's own, so that no program, association, mimeapps list or bus
// service installed on the machine changes a result. The trees link what the
// distribution's packages ship (MIME database, icons, schemas, themes, the
// window manager's configuration), except what decides which program opens a
// file or answers on the bus. The one program entry it holds is the media
// player the project depends on (mpv), as every desktop Quillet runs on has a
// player for sound and video; other programs a test needs, it adds itself.

#include <QString>
#include <QTemporaryDir>

namespace quillet::test {

class HermeticDesktop {
public:
    // Sets the variables for this process and every process it starts.
    HermeticDesktop();
    HermeticDesktop(const HermeticDesktop&) = delete;
    HermeticDesktop& operator=(const HermeticDesktop&) = delete;

    // The one folder of XDG_DATA_DIRS, and its applications folder.
    QString DataFolder() const;
    QString ApplicationsFolder() const;

private:
    QTemporaryDir dir_;
};

} // namespace quillet::test
