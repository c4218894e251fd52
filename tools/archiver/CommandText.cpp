/*
 * Turns a command line into a verb, switches and operands. SplitCommandWords resolves the quotes
 * and marks the switches, ParseCommandText sorts the words by that mark, and SwitchValue later
 * searches the sorted switches. Malformed text yields no value at all.
 */
#include "CommandText.h"

namespace quillet::archiver {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

// Each word comes with whether it began with an unquoted "-".
std::optional<std::vector<std::pair<std::string, bool>>> SplitCommandWords(std::string_view text) {
    std::vector<std::pair<std::string, bool>> words;
    size_t i = 0;
    while (i < text.size()) {
        if (IsBlank(text[i])) {
            ++i;
            continue;
        }
        std::string word;
        // The raw character decides, before quotes are resolved: -o"a b" is a switch, while "-a"
        // in quotes is an operand.
        const bool isSwitch = text[i] == '-';
        bool quoted = false;
        for (; i < text.size() && (quoted || !IsBlank(text[i])); ++i) {
            if (text[i] != '"') {
                word += text[i];
            } else if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                // Inside quotes a doubled quote stands for one: "a""b" becomes a"b.
                word += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        }
        if (quoted)
            return std::nullopt;
        words.emplace_back(std::move(word), isSwitch);
    }
    return words;
}

std::optional<CommandText> ParseCommandText(std::string_view text) {
    const auto words = SplitCommandWords(text);
    // A switch or an empty quoted word cannot be the verb.
    if (!words || words->empty() || words->front().second || words->front().first.empty())
        return std::nullopt;
    CommandText command;
    command.verb = words->front().first;
    for (size_t i = 1; i < words->size(); ++i)
        ((*words)[i].second ? command.switches : command.operands).push_back((*words)[i].first);
    return command;
}

std::optional<std::string> SwitchValue(const CommandText& command, std::string_view prefix) {
    for (const std::string& item : command.switches)
        if (item.starts_with(prefix))
            return item.substr(prefix.size());
    return std::nullopt;
}

} // namespace quillet::archiver
