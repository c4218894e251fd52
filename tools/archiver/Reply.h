#pragma once
// The output text a command leaves in the caller's buffer.

#include <string_view>

namespace quillet::archiver {

// Copies Text into Output (cut to fit, always NUL-ended when Size > 0) and
// returns Code.
int Reply(char* output, int size, int code, std::string_view text);

} // namespace quillet::archiver
