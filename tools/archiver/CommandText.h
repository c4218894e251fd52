#pragma once
// Command texts as the adapters write them: blank-separated words, switches
// starting with "-", names between double quotes with inner quotes doubled, and
// quoted parts glued to a switch (-o"folder").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::archiver {

struct CommandText {
    std::string verb;                  // "x", "a", "s"
    std::vector<std::string> switches; // with their quotes resolved: -o"a b" is -oa b
    std::vector<std::string> operands; // names and folders in order; "" stays a name
};

// The words of Text with quotes resolved; none when a quote is left open.
std::optional<std::vector<std::pair<std::string, bool>>> SplitCommandWords(std::string_view text);

// None for a malformed text: an open quote, or no verb.
std::optional<CommandText> ParseCommandText(std::string_view text);

// The value glued to the switch starting with Prefix ("-o"), if any.
std::optional<std::string> SwitchValue(const CommandText& command, std::string_view prefix);

} // namespace quillet::archiver
