#pragma once
// What a start of `quillet` does. The command users start is a small launcher that
// loads no toolkit: a path for a running instance is handed over from there, and
// everything else is left to the window program beside it, with the same
// arguments.

#include <string_view>
#include <vector>

namespace quillet {

// The two programs in the program folder.
inline constexpr std::string_view LauncherName = "quillet";
inline constexpr std::string_view WindowProgramName = "quillet-window";

enum class StartPlan {
    WindowProgram,   // options, the snapshot mode, no argument (the "already running" box)
    HandOff,         // a path: handed over when an instance runs
    QuietWhenRunning // the session bus started it without argument: nothing to do when one runs
};

// Args are the arguments without the program name; StartedByBus tells that
// $DBUS_STARTER_BUS_TYPE is set.
StartPlan PlanStart(const std::vector<std::string_view>& args, bool startedByBus);

} // namespace quillet
