#pragma once
// The return codes of the archiver libraries' command entry points.

namespace quillet::archiver {

inline constexpr int CodeSuccess = 0;
inline constexpr int CodeBadCommand = 0x8001;     // malformed text, missing operands
inline constexpr int CodeNotSupported = 0x8002;   // a command or format this library cannot do
inline constexpr int CodeCannotOpen = 0x8003;     // the archive cannot be read
inline constexpr int CodeMemberNotFound = 0x8004; // a named member is not stored
inline constexpr int CodeMemberRefused = 0x8005;  // a member would land outside the folder
inline constexpr int CodeWriteFailed = 0x8006;    // a member or archive could not be written
inline constexpr int CodeDataError = 0x8007;      // stored data that cannot be read back

} // namespace quillet::archiver
