/*
 * Turns five environment variables into a short list of connections and tries them. HasDisplay
 * runs the chain: ProcessDisplayEnvironment takes a snapshot, ChooseDisplaysToTry works out the
 * Wayland socket path and X display name, and CanReachDisplay opens them. System calls on displays
 * happen only in that last step, so the choice in the middle depends on nothing but the snapshot
 * it is given.
 */
#include "platform/DisplayCheck.h"

#include "platform/UniqueFd.h"
#include "platform/X11Connection.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>

namespace quillet {

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

struct PlatformWish {
    bool x11 = false;
    bool wayland = false;
    bool waylandNamed = false; // Wayland asked for by name
    bool needsNone = false;
};

// The platform names of a QT_QPA_PLATFORM list; each entry may carry options
// after ':'.
PlatformWish WishOf(std::string_view list) {
    PlatformWish wish;
    bool named = false;
    while (!list.empty()) {
        const size_t end = std::min(list.find(';'), list.size());
        // A ':' in a later entry, or none at all, is cut back to this entry's end. In
        // "xcb:a;wayland" the ';' is at 5 and the ':' at 3, so the name is "xcb".
        const std::string_view name = list.substr(0, std::min(list.find(':'), end));
        // The last entry has no ';', so end + 1 would be one past the size; the limit empties the
        // list and ends the loop.
        list.remove_prefix(std::min(end + 1, list.size()));
        // Empty entries, as in ";;" or ":a", do not count as naming a platform.
        if (name.empty())
            continue;
        named = true;
        if (name == "xcb")
            wish.x11 = true;
        else if (name.starts_with("wayland"))
            wish.wayland = wish.waylandNamed = true;
        else
            wish.needsNone = true;
    }
    if (!named)
        wish.x11 = wish.wayland = true; // the toolkit picks one of the two
    return wish;
}

std::string WaylandPath(const DisplayEnvironment& env, bool named) {
    // WAYLAND_DISPLAY wins. "wayland-0" is assumed only when Wayland was named; under the default
    // choice an unset variable means there is no socket to try.
    const std::string name = !env.wayland.empty() ? env.wayland : named ? "wayland-0" : "";
    if (name.empty() || name.front() == '/')
        return name;
    // A relative name without a runtime folder leads nowhere, so it becomes "", which means none.
    return env.runtimeFolder.empty() ? std::string() : env.runtimeFolder + '/' + name;
}

bool SocketConnects(const std::string& path) {
    sockaddr_un address{};
    // A path as long as sun_path is refused too: the zeroed address must keep a final zero byte
    // after the copy.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return fd.Valid() &&
           ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

bool X11DisplayOpens(const std::string& name) {
    return DisplayPtr(XOpenDisplay(name.c_str())) != nullptr;
}

} // namespace

DisplayEnvironment ProcessDisplayEnvironment() {
    return {Variable("QT_QPA_PLATFORM"), Variable("DISPLAY"), Variable("WAYLAND_DISPLAY"),
            Variable("WAYLAND_SOCKET"), Variable("XDG_RUNTIME_DIR")};
}

DisplaysToTry ChooseDisplaysToTry(const DisplayEnvironment& env) {
    const PlatformWish wish = WishOf(env.platform);
    DisplaysToTry to;
    to.needsNone = wish.needsNone;
    if (wish.x11)
        to.x11Display = env.x11;
    if (wish.wayland) {
        to.handedOver = !env.waylandSocket.empty();
        to.waylandPath = WaylandPath(env, wish.waylandNamed);
    }
    return to;
}

bool CanReachDisplay(const DisplaysToTry& to) {
    // One entry that needs no display is enough: "xcb;offscreen" answers true without trying X.
    if (to.needsNone || to.handedOver)
        return true;
    return (!to.waylandPath.empty() && SocketConnects(to.waylandPath)) ||
           (!to.x11Display.empty() && X11DisplayOpens(to.x11Display));
}

bool HasDisplay() {
    return CanReachDisplay(ChooseDisplaysToTry(ProcessDisplayEnvironment()));
}

} // namespace quillet
