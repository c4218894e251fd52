#pragma once
// The main window's state as JSON, for scripts that check a preview.

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include "platform/MessageBox.h"

namespace quillet {

class TQuilletMainForm;

QJsonObject FormStateJson(const TQuilletMainForm& form, const QList<ShownMessage>& messages,
                          const QStringList& errors);

} // namespace quillet
