// The desktop entry reader and its command lines; an entry it reads is
// written again and must read back the same.

#include "FuzzSupport.h"
#include "platform/DesktopEntry.h"

using namespace quillet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::Bytes(data, size);
    DesktopEntryValue(bytes, QStringLiteral("Name"));
    const std::optional<DesktopEntry> entry = ParseDesktopEntry(bytes);
    if (!entry)
        return 0;
    DesktopEntryTarget(*entry);
    SplitExecLine(entry->exec);
    ExpandExecLine(entry->exec,
                   {QStringLiteral("/tmp/a b"), QStringLiteral("file:///tmp/a%20b"),
                    QStringLiteral("icon"), entry->name, QStringLiteral("/x.desktop")});
    const std::optional<DesktopEntry> again = ParseDesktopEntry(FormatDesktopEntry(*entry));
    if (!again || again->type != entry->type || again->name != entry->name ||
        again->exec != entry->exec || again->path != entry->path || again->url != entry->url)
        __builtin_trap(); // an entry this program wrote that reads back otherwise
    return 0;
}
