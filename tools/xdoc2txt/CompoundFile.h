#pragma once
// The storages and streams of a compound file (the container of the legacy
// Office formats): their names, to tell the format and whether it is encrypted,
// and one stream's bytes. Only what is asked for is read, sector by sector.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <string>

namespace xdoc2txt {

bool IsCompoundFile(QByteArrayView head);

// Throws ReadError when the directory cannot be read.
QStringList CompoundStreamNames(const std::string& path);

// The bytes of the stream named Name in any case; throws ReadError when it is missing,
// damaged or larger than Cap.
QByteArray CompoundStream(const std::string& path, const QString& name, qsizetype cap);

} // namespace xdoc2txt
