// The LZH archiver library: lists and extracts LZH archives. Writing LZH and
// making self-extracting programs are not supported.

#include "ArchiverCodes.h"
#include "CommandText.h"
#include "LhaArchive.h"
#include "ListingEntryPoints.h"
#include "Reply.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

using namespace quillet;
using namespace quillet::archiver;

namespace {

constexpr int Version = 151;

// x [switches] archive folder/ name...
int Extract(const CommandText& command, char* output, int size) {
    // The third operand is the first name, so a command that names no member is refused before the
    // archive is opened.
    if (command.operands.size() < 3)
        return Reply(output, size, CodeBadCommand, "x: archive, folder and names expected\n");
    LhaArchive archive(command.operands[0]);
    if (!archive.Opened())
        return Reply(output, size, CodeCannotOpen, command.operands[0] + ": cannot be read\n");
    // Names start after the archive and the folder: "x a.lzh out/ b.txt" asks for b.txt alone.
    const std::vector<std::string> names(command.operands.begin() + 2, command.operands.end());
    std::string report;
    // The report is filled during extraction and goes to the caller together with the code,
    // whatever that code is.
    const int code =
        ExtractNamed(archive, command.operands[1], names, FileBytes(command.operands[0]), report);
    return Reply(output, size, code, report);
}

} // namespace

// A null text is parsed as an empty command. Both "x" and "e" take the same extraction path, and
// the verbs that are refused still leave a message in the output buffer.
EXPORT int Unlha(ArchiverWindow, const char* text, char* output, int size) {
    const auto command = ParseCommandText(text ? text : "");
    if (!command)
        return Reply(output, size, CodeBadCommand, "malformed command\n");
    if (command->verb == "x" || command->verb == "e")
        return Extract(*command, output, size);
    if (command->verb == "a")
        return Reply(output, size, CodeNotSupported, "writing LZH archives is not supported\n");
    if (command->verb == "s")
        return Reply(output, size, CodeNotSupported,
                     "making self-extracting programs is not supported\n");
    return Reply(output, size, CodeNotSupported, command->verb + ": unknown command\n");
}

// The window is ignored, and 1 is returned for any argument.
EXPORT int UnlhaSetOwnerWindow(ArchiverWindow) {
    return 1;
}

EXPORT int UnlhaGetVersion() {
    return Version;
}

// Defines UnlhaOpenArchive and its three companions over ListLha.
QUILLET_LISTING_ENTRY_POINTS(Unlha, ListLha)
