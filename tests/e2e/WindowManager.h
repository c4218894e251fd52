#pragma once
// A real window manager for end-to-end tests: openbox on the test's display for
// the lifetime of the object. Tests on a display without one see no frames,
// no allowed actions and no maximising.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class WindowManager {
public:
    // Starts openbox on $DISPLAY and waits, up to TimeoutMs, until it manages
    // windows: until the root window names a supporting window that names itself.
    explicit WindowManager(int timeoutMs = 20000);
    // Stops it and waits until it has let go of the display.
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool IsManaging() const { return managing_; }

    // What went wrong, for a test's failure message.
    QString Problem();

private:
    bool WaitUntilManaging(int timeoutMs);

    QTemporaryDir config_; // an empty configuration home: the system's defaults
    QProcess process_;
    bool managing_ = false;
};
