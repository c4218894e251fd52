/*
 * Chooses between the PDF and the HTML module, loads it from the folder of the running program and
 * keeps it for the life of the process. LoadDocumentEngine holds one engine and one loader per
 * kind, so later calls return the same object.
 */
#include "platform/DocumentEngines.h"

#include "platform/Paths.h"

#include <QFileInfo>
#include <QPluginLoader>
#include <stdexcept>

namespace quillet {

namespace {

QString ModuleFile(DocumentKind kind) {
    const QString folder = QFileInfo(RunningProgramPath()).absolutePath();
    return folder + (kind == DocumentKind::Pdf ? QStringLiteral("/quillet-pdf.so")
                                               : QStringLiteral("/quillet-html.so"));
}

} // namespace

DocumentKind DocumentKindOf(const QUrl& url) {
    return AsciiLower(ExtractFileExt(url.path())) == u".pdf" ? DocumentKind::Pdf
                                                             : DocumentKind::Html;
}

DocumentEngine& LoadDocumentEngine(DocumentKind kind) {
    static DocumentEngine* engines[2] = {};
    // The loaders stay: unloading an engine that has run is not safe.
    static QPluginLoader* loaders[2] = {};
    const int index = kind == DocumentKind::Pdf ? 1 : 0;
    // A reference to the slot, so that the assignment below fills the cache.
    DocumentEngine*& engine = engines[index];
    if (engine)
        return *engine;
    QPluginLoader*& loader = loaders[index];
    if (!loader)
        loader = new QPluginLoader(ModuleFile(kind));
    // Must be set before instance(), which is what loads the module.
    loader->setLoadHints(QLibrary::PreventUnloadHint);
    // Null when loading fails or the module does not offer this interface. The slot then stays
    // empty, and the next call tries again with the same loader.
    engine = qobject_cast<DocumentEngine*>(loader->instance());
    if (!engine)
        throw std::runtime_error(QStringLiteral("文書を表示する部品を読み込めません: %1\n%2")
                                     .arg(loader->fileName(), loader->errorString())
                                     .toStdString());
    return *engine;
}

QString DocumentAddress(const QString& path) {
    // The path delimiter is already the address's "/".
    return QStringLiteral("file://") + path;
}

} // namespace quillet
