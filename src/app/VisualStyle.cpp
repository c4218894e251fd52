#include "app/VisualStyle.h"

#include <QApplication>
#include <QFile>
#include <stdexcept>

// Resources in a static library are kept only when referenced; the macro cannot
// be used inside a namespace.
static void RegisterStyles() {
    Q_INIT_RESOURCE(style);
}

namespace quillet {

void ApplyVisualStyle(QApplication& app) {
    RegisterStyles();
    QFile file(QStringLiteral(":/styles/SAPPHIREKAMRI"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("スタイル SAPPHIREKAMRI を適用できません。");
    const QString sheet = QString::fromUtf8(file.readAll());
    if (sheet.trimmed().isEmpty())
        throw std::runtime_error("スタイル SAPPHIREKAMRI を適用できません。");
    app.setStyleSheet(sheet);
}

} // namespace quillet
