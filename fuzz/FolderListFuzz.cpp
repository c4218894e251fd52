// The folder list's line builder on arbitrary names, as the file system gives
// them (bytes separated by NUL): one line per listed path, none that breaks.

#include "FuzzSupport.h"
#include "platform/NativeNames.h"
#include "preview/FolderList.h"

using namespace quillet;

namespace {

bool BreaksALine(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<FolderFile> files;
    for (const QByteArrayView name : fuzz::Bytes(data, size).split('\0')) {
        const QString relative = FromNativeName(name);
        files.push_back({QStringLiteral("/f/") + relative, relative});
    }
    std::vector<QString> paths;
    const QStringList lines = FolderListLines(files, &paths);
    if (size_t(lines.size()) != paths.size())
        __builtin_trap();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(QString::number(i) + u'.') ||
            std::any_of(lines[i].begin(), lines[i].end(), BreaksALine))
            __builtin_trap(); // a line out of order, or one that would show as two
        NameOfListLine(lines[i]);
    }
    return 0;
}
