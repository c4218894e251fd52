#pragma once
// Names of a compound file's storages and streams as the container compares
// them: without case, so "Workbook" and "WORKBOOK" are one stream.

#include <QStringList>
#include <QStringView>

namespace xdoc2txt {

// Equal in length and in every UTF-16 unit once each is upper-cased by its
// simple mapping; surrogate halves are compared as they are.
bool SameEntryName(QStringView a, QStringView b);

bool HasEntryNamed(const QStringList& names, QStringView name);

} // namespace xdoc2txt
