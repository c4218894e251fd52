// The 7z archiver library: lists and extracts 7z archives, packs 7z and ZIP
// archives. Making self-extracting programs is not supported.

#include "ArchiverCodes.h"
#include "CommandText.h"
#include "ListingEntryPoints.h"
#include "Reply.h"
#include "SevenZipArchive.h"
#include "SevenZipPack.h"
#include "Utf8Locale.h"

// C linkage keeps the names unmangled, so a caller can look them up by their plain names; default
// visibility exports them even where the build hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

using namespace quillet;
using namespace quillet::archiver;

namespace {

constexpr int Version = 1602;
constexpr int SubVersion = 1;

// x [switches] archive -o"folder" name...
int Extract(const CommandText& command, std::string& report) {
    const auto folder = SwitchValue(command, "-o");
    // At least one name is required besides the archive, so a command without names is refused and
    // not taken to mean everything.
    if (command.operands.size() < 2 || !folder || folder->empty()) {
        report += "x: archive, -o folder and names expected\n";
        return CodeBadCommand;
    }
    SevenZipArchive archive(command.operands[0]);
    if (!archive.Opened()) {
        report += command.operands[0] + ": cannot be read\n";
        return CodeCannotOpen;
    }
    // With the operands "a.7z" and "b.txt" the first is the archive and the names are just
    // "b.txt".
    const std::vector<std::string> names(command.operands.begin() + 1, command.operands.end());
    return ExtractNamed(archive, *folder, names, FileBytes(command.operands[0]), report);
}

int Run(const CommandText& command, std::string& report) {
    // Both verbs take the same path, so "e" treats folders exactly as "x" does.
    if (command.verb == "x" || command.verb == "e")
        return Extract(command, report);
    if (command.verb == "a")
        return PackArchive(command, report);
    report += command.verb + ": unknown command\n";
    return CodeNotSupported;
}

} // namespace

// A null text is parsed as an empty command, and the window is ignored.
EXPORT int SevenZip(ArchiverWindow, const char* text, char* output, int size) {
    // Declared first so that it covers parsing, the work on the archive and the reply.
    const Utf8Locale locale;
    const auto command = ParseCommandText(text ? text : "");
    if (!command)
        return Reply(output, size, CodeBadCommand, "malformed command\n");
    std::string report;
    // Runs before Reply so that the report is complete when it is handed over.
    const int code = Run(*command, report);
    return Reply(output, size, code, report);
}

EXPORT int SevenZipSetOwnerWindow(ArchiverWindow) {
    return 1;
}

EXPORT int SevenZipGetVersion() {
    return Version;
}

EXPORT int SevenZipGetSubVersion() {
    return SubVersion;
}

QUILLET_LISTING_ENTRY_POINTS(SevenZip, ListSevenZip)
