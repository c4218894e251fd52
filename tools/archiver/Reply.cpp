/*
 * Hands a command's result code back while leaving its text in the caller's buffer.
 */
#include "Reply.h"

#include <algorithm>
#include <cstring>

namespace quillet::archiver {

int Reply(char* output, int size, int code, std::string_view text) {
    if (output && size > 0) {
        // One byte is kept for the NUL: size 4 and "hello" leave "hel".
        const size_t length = std::min(text.size(), size_t(size) - 1);
        std::memcpy(output, text.data(), length);
        output[length] = '\0';
    }
    return code;
}

} // namespace quillet::archiver
