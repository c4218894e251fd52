/*
 * Decides from the arguments and the bus flag alone; looking for a running instance is left to the
 * caller.
 */
#include "instance/StartPlan.h"

namespace quillet {

StartPlan PlanStart(const std::vector<std::string_view>& args, bool startedByBus) {
    if (args.empty() || args.front().empty())
        return startedByBus ? StartPlan::QuietWhenRunning : StartPlan::WindowProgram;
    const std::string_view first = args.front();
    if (first == "--snapshot" || first == "--state")
        return StartPlan::WindowProgram;
    // With a second argument, --help falls through and is handed over as a path.
    if (args.size() == 1 && (first == "--help" || first == "--version"))
        return StartPlan::WindowProgram;
    return StartPlan::HandOff; // only the first argument counts, whatever it looks like
}

} // namespace quillet
