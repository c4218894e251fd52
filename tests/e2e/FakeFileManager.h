#pragma once
// A stand-in for a file manager's folder window, for what a real one does not do
// on demand: on its copy command (Ctrl+C) it takes the clipboard and then never
// answers, quits at once, or serves a given list of files, at once or a second
// late. It runs on a thread of its own with its own display connection.

#include <QByteArray>
#include <atomic>
#include <thread>

struct _XDisplay;
union _XEvent;

class FakeFileManager {
public:
    enum class OnCopy { NeverAnswer, Quit, Serve, ServeLate };

    // A mapped window of class "Pcmanfm" named "fake-folder"; UriList is what
    // Serve hands out as text/uri-list.
    FakeFileManager(OnCopy onCopy, QByteArray uriList = {});
    ~FakeFileManager();
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    unsigned long Window() const { return window_; }
    // Whether the clipboard has been taken after the copy command.
    bool Copied() const { return copied_; }

private:
    void Run();
    // False once the window has quit.
    bool Handle(_XEvent& event);
    void TakeClipboard(unsigned long time);
    void Answer(const _XEvent& request);
    unsigned long Intern(const char* name) const;

    const OnCopy onCopy_;
    const QByteArray uriList_;
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
    std::atomic<bool> stop_{false}, copied_{false};
    qint64 takeAtMs_ = -1; // when ServeLate takes the clipboard
    std::thread thread_;
};
