#pragma once
// Finds and loads the document engine modules beside the program.

#include "platform/DocumentEngine.h"

#include <QString>

namespace quillet {

enum class DocumentKind { Html, Pdf };

// The engine for documents of a kind whose address is Url: PDF files by their
// extension, everything else as HTML.
DocumentKind DocumentKindOf(const QUrl& url);

// The engine, loaded from the program folder the first time it is asked for.
// Throws when its module is missing or cannot be loaded.
DocumentEngine& LoadDocumentEngine(DocumentKind kind);

// The document address of a path as the window records it: "file://" and the
// path, nothing escaped. The engines get a properly escaped file URL instead.
QString DocumentAddress(const QString& path);

} // namespace quillet
