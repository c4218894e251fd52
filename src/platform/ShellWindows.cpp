#include "platform/ShellWindows.h"

#include "platform/Clipboard.h"
#include "platform/UriList.h"

#include <QGuiApplication>

#include "platform/X11Properties.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quillet {

namespace {

// A copy command that changes nothing within this time had nothing to copy.
constexpr int CopyTimeoutMs = 500;
// A copy command that comes later than CopyTimeoutMs is still undone until then.
constexpr int LateCopyMs = 2000;
// An owner that takes longer than this to hand over its content does not answer.
constexpr int AnswerTimeoutMs = 2000;

Display* ShellDisplay() {
    static DisplayPtr display = OpenOwnConnection();
    return display.get();
}

// Ctrl+C to the window that has the keyboard focus.
bool SendCopyCommand() {
    Display* d = ShellDisplay();
    int event = 0, error = 0, major = 0, minor = 0;
    if (!d || !XTestQueryExtension(d, &event, &error, &major, &minor))
        return false;
    const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
    const KeyCode c = XKeysymToKeycode(d, XK_c);
    if (!control || !c)
        return false;
    XTestFakeKeyEvent(d, control, True, CurrentTime);
    XTestFakeKeyEvent(d, c, True, CurrentTime);
    XTestFakeKeyEvent(d, c, False, CurrentTime);
    XTestFakeKeyEvent(d, control, False, CurrentTime);
    XFlush(d);
    return true;
}

std::optional<QByteArray> ReadFileList(TClipboardKeeper& keeper, bool& failed) {
    for (const char* target : {"text/uri-list", "x-special/gnome-copied-files"}) {
        const auto data = keeper.Read(target, AnswerTimeoutMs, failed);
        if (data || failed)
            return data;
    }
    return std::nullopt;
}

// The copy command puts the selection on the clipboard; the user's content is
// saved before and put back after.
ShellSelection ReadThroughClipboard() {
    TClipboardKeeper* keeper = TClipboardKeeper::Instance();
    if (!keeper || !keeper->Save(AnswerTimeoutMs))
        return {ShellSelection::Failed, {}};
    keeper->ExpectNewOwner();
    if (!SendCopyCommand())
        return {ShellSelection::Failed, {}};
    if (!keeper->WaitForNewOwner(CopyTimeoutMs)) {
        // Nothing selected, or a file manager too slow to tell in time: its
        // copy must not replace the user's content when it comes.
        keeper->RestoreIfTakenWithin(LateCopyMs);
        return {ShellSelection::Read, {}};
    }
    bool failed = false;
    const std::optional<QByteArray> list = ReadFileList(*keeper, failed);
    keeper->Restore();
    if (failed)
        return {ShellSelection::Failed, {}};
    return {ShellSelection::Read, list ? UrisOfCopiedFiles(*list) : QList<QByteArray>()};
}

} // namespace

FileManager FileManagerOfClass(const QByteArray& windowClass) {
    static const struct {
        const char* name;
        FileManager fm;
    } known[] = {
        {"pcmanfm", FileManager::Pcmanfm},
        {"pcmanfm-qt", FileManager::PcmanfmQt},
        {"thunar", FileManager::Thunar},
        {"nautilus", FileManager::Nautilus},
        {"org.gnome.nautilus", FileManager::Nautilus},
        {"nemo", FileManager::Nemo},
        {"caja", FileManager::Caja},
        {"dolphin", FileManager::Dolphin},
    };
    const QByteArray name = windowClass.toLower();
    for (const auto& k : known) {
        if (name == k.name)
            return k.fm;
    }
    return FileManager::Other;
}

bool CallsPreviewerDoor(FileManager fm) {
    return fm == FileManager::Nautilus || fm == FileManager::Nemo;
}

bool IsDesktopWindow(WindowId window) {
    Display* d = ShellDisplay();
    if (!d || window == 0)
        return false;
    const XProperty p =
        ReadXProperty(d, Window(window), XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM);
    const auto* types = reinterpret_cast<const unsigned long*>(p.data.constData());
    const unsigned long desktop = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    for (unsigned long i = 0; p.format == 32 && i < p.count; ++i) {
        if (types[i] == desktop)
            return true;
    }
    return false;
}

FileManager FileManagerOfWindow(WindowId window) {
    Display* d = ShellDisplay();
    XClassHint hint{};
    if (!d || window == 0 || !XGetClassHint(d, Window(window), &hint))
        return FileManager::Other;
    const std::unique_ptr<char, XFreer> name(hint.res_name), cls(hint.res_class);
    const FileManager byClass = FileManagerOfClass(cls ? QByteArray(cls.get()) : QByteArray());
    return byClass != FileManager::Other
               ? byClass
               : FileManagerOfClass(name ? QByteArray(name.get()) : QByteArray());
}

ShellSelection ReadShellSelection(WindowId window, bool previewerDoorOpen) {
    if (!IsDesktopWindow(window)) {
        const FileManager fm = FileManagerOfWindow(window);
        if (fm == FileManager::Other || (previewerDoorOpen && CallsPreviewerDoor(fm)))
            return {};
    }
    return ReadThroughClipboard();
}

} // namespace quillet
