// Whether the window has a display to go to: the choice of what to try from the
// environment, and the probe of a Wayland socket and an X display.

#include "platform/DisplayCheck.h"
#include "support/FreeDisplay.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quillet;

namespace {

// An environment and what should be tried for it. An empty x11 or wayland means that kind of
// display is not to be tried.
struct ChoiceCase {
    const char* label;
    DisplayEnvironment env;
    bool needsNone;
    bool handedOver;
    const char* x11;
    const char* wayland;
};

// Failure messages then show the label and not the bytes of the row.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.label;
}

class DisplayChoice : public ::testing::TestWithParam<ChoiceCase> {};

// With no platform named, both kinds of display are tried where their variables are set. A named
// platform narrows this: xcb ignores WAYLAND_DISPLAY and wayland ignores DISPLAY. A list joins
// what its entries read, so "wayland;xcb" tries both, and empty entries count as no name.
TEST_P(DisplayChoice, TriesWhatThePlatformReads) {
    const ChoiceCase& c = GetParam();
    const DisplaysToTry to = ChooseDisplaysToTry(c.env);
    // One platform without a display in the list is enough: "xcb;offscreen" needs none even though
    // DISPLAY is empty.
    EXPECT_EQ(to.needsNone, c.needsNone);
    // A socket passed in WAYLAND_SOCKET counts unless the platform asked for does not use Wayland,
    // as with xcb.
    EXPECT_EQ(to.handedOver, c.handedOver);
    EXPECT_EQ(to.x11Display, c.x11);
    // A relative socket name is joined to the runtime folder, an absolute one is used as it is,
    // and without a runtime folder a relative name leads nowhere. A platform that names Wayland
    // falls back to wayland-0 when no name is set; with no platform named, nothing is tried.
    EXPECT_EQ(to.waylandPath, c.wayland);
}

// Fields: platform, DISPLAY, WAYLAND_DISPLAY, WAYLAND_SOCKET, XDG_RUNTIME_DIR.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayChoice,
    ::testing::Values(
        ChoiceCase{"nothing_set", {"", "", "", "", "/run/u"}, false, false, "", ""},
        ChoiceCase{"x11", {"", ":0", "", "", "/run/u"}, false, false, ":0", ""},
        ChoiceCase{"wayland_in_the_runtime_folder",
                   {"", "", "wayland-1", "", "/run/u"},
                   false,
                   false,
                   "",
                   "/run/u/wayland-1"},
        ChoiceCase{"wayland_by_absolute_path",
                   {"", "", "/tmp/w/sock", "", "/run/u"},
                   false,
                   false,
                   "",
                   "/tmp/w/sock"},
        ChoiceCase{"relative_wayland_without_runtime_folder",
                   {"", "", "wayland-0", "", ""},
                   false,
                   false,
                   "",
                   ""},
        ChoiceCase{"both", {"", ":1", "wayland-0", "", "/r"}, false, false, ":1", "/r/wayland-0"},
        ChoiceCase{"offscreen", {"offscreen", "", "", "", "/r"}, true, false, "", ""},
        ChoiceCase{"minimal_with_options",
                   {"minimal:enable_fonts", "", "", "", "/r"},
                   true,
                   false,
                   "",
                   ""},
        ChoiceCase{"vnc", {"vnc", "", "", "", "/r"}, true, false, "", ""},
        ChoiceCase{
            "xcb_reads_only_display", {"xcb", ":2", "wayland-0", "", "/r"}, false, false, ":2", ""},
        ChoiceCase{"xcb_without_display", {"xcb", "", "wayland-0", "", "/r"}, false, false, "", ""},
        ChoiceCase{"wayland_reads_only_its_name",
                   {"wayland", ":2", "wayland-3", "", "/r"},
                   false,
                   false,
                   "",
                   "/r/wayland-3"},
        ChoiceCase{"named_wayland_defaults_to_wayland_0",
                   {"wayland-egl", "", "", "", "/r"},
                   false,
                   false,
                   "",
                   "/r/wayland-0"},
        ChoiceCase{"fallback_list",
                   {"wayland;xcb", ":0", "wayland-0", "", "/r"},
                   false,
                   false,
                   ":0",
                   "/r/wayland-0"},
        ChoiceCase{
            "fallback_to_offscreen", {"xcb;offscreen", "", "", "", "/r"}, true, false, "", ""},
        ChoiceCase{
            "empty_entries_are_the_default", {";;", ":0", "", "", "/r"}, false, false, ":0", ""},
        ChoiceCase{"socket_handed_over", {"", "", "", "5", "/r"}, false, true, "", ""},
        ChoiceCase{
            "socket_handed_over_but_xcb_asked", {"xcb", "", "", "5", "/r"}, false, false, "", ""}),
    [](const auto& info) { return std::string(info.param.label); });

class DisplayProbe : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // A Unix socket at Name in the folder; listening or only bound (its server gone).
    int Socket(const QString& name, bool listening) {
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        // The address starts zeroed, which ends the copied path with a null byte as long as folder
        // and name together are shorter than sun_path.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        // A bound socket that does not listen leaves its file in the folder but refuses
        // connections, just as the file of a server that has gone does.
        if (listening) {
            EXPECT_EQ(::listen(fd, 4), 0);
        }
        // The descriptor stays open until TearDown, because closing a listening socket would make
        // it refuse connections too.
        fds.push_back(fd);
        return fd;
    }

    void TearDown() override {
        for (int fd : fds)
            ::close(fd);
    }

    // Only fills in the path; it creates nothing, so a name without a socket can be asked for as
    // well.
    DisplaysToTry Wayland(const QString& name) const {
        DisplaysToTry to;
        to.waylandPath = QFile::encodeName(folder.filePath(name)).toStdString();
        return to;
    }

    QTemporaryDir folder;
    std::vector<int> fds;
};

TEST_F(DisplayProbe, AWaylandSocketCountsOnlyWhileSomebodyListens) {
    // No accept is needed in the test: the kernel completes a connection to a listening socket as
    // long as its queue has room.
    Socket(QStringLiteral("live"), true);
    Socket(QStringLiteral("dead"), false);
    EXPECT_TRUE(CanReachDisplay(Wayland(QStringLiteral("live"))));
    EXPECT_FALSE(CanReachDisplay(Wayland(QStringLiteral("dead"))));
    EXPECT_FALSE(CanReachDisplay(Wayland(QStringLiteral("missing"))));
    // 200 characters are more than a Unix socket address can hold, so this must be refused before
    // any connection is tried.
    EXPECT_FALSE(CanReachDisplay(Wayland(QString(200, u'x')))) << "too long for an address";
}

TEST_F(DisplayProbe, AnXDisplayWithoutServerCannotBeReached) {
    DisplaysToTry to;
    to.x11Display = FreeDisplayName().toStdString();
    EXPECT_FALSE(CanReachDisplay(to)) << to.x11Display;
    // First both ways fail together, then the Wayland path is pointed at a live socket while the X
    // display stays unreachable, which shows that one success is enough.
    to.waylandPath = Wayland(QStringLiteral("missing")).waylandPath;
    EXPECT_FALSE(CanReachDisplay(to));
    Socket(QStringLiteral("live"), true);
    to.waylandPath = Wayland(QStringLiteral("live")).waylandPath;
    EXPECT_TRUE(CanReachDisplay(to)) << "either one will do";
}

TEST_F(DisplayProbe, NothingToTryIsNoDisplayAndAPlatformOfItsOwnNeedsNone) {
    // An empty choice cannot be reached, while either flag by itself answers yes although there is
    // no address to probe.
    EXPECT_FALSE(CanReachDisplay(DisplaysToTry{}));
    DisplaysToTry own;
    own.needsNone = true;
    EXPECT_TRUE(CanReachDisplay(own));
    DisplaysToTry handed;
    handed.handedOver = true;
    EXPECT_TRUE(CanReachDisplay(handed));
}

} // namespace
