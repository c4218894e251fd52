#pragma once
// The usage hint that Label1 shows while nothing is previewed: at start-up, and
// as the menu commands rebuild it when the [Space] option or the desktop
// shortcut changes.

#include <QString>

namespace quillet {

// The label's text when nothing could be previewed; the hint never replaces it.
inline constexpr char16_t CannotPreviewText[] = u"プレビューは表示できません。";

// The start-up hint: the key hint naming the desktop and file-manager windows
// (empty while the [Space] option is ticked), after the shortcut advice while
// the desktop shortcut can be made, else followed by the drop hint.
QString StartupUsageHint(bool noPreviewByKey, bool canCreateShortcut);

// The hint as the menu commands rebuild it, with the shorter key hint; the
// shortcut advice in front when AdviseShortcut, the drop hint after otherwise.
QString CommandUsageHint(bool noPreviewByKey, bool adviseShortcut);

// Whether a command may rewrite the label: only while it is visible and does not
// say that nothing can be previewed.
bool UsageHintMayChange(bool labelVisible, const QString& labelText);

} // namespace quillet
