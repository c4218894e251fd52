// The archiver libraries' command-text parser.

#include "CommandText.h"
#include "FuzzSupport.h"

using namespace quillet::archiver;

// The text view ends at size and need not end in NUL; the switch lookup runs only when a command
// was parsed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SplitCommandWords(text);
    if (const std::optional<CommandText> command = ParseCommandText(text))
        SwitchValue(*command, "-o");
    return 0;
}
