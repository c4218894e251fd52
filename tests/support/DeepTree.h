#pragma once
// A chain of nested folders deeper than any path can name, made and removed
// through descriptors.

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Levels nested folders named Name below Root, each holding the empty file
// "f.txt" (so Root holds one too). False when a step fails.
inline bool MakeDeepTree(const QString& root, int levels, const QByteArray& name) {
    quillet::UniqueFd fd(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY));
    for (int level = 0; fd.Valid(); ++level) {
        const quillet::UniqueFd file(::openat(fd.Get(), "f.txt", O_CREAT | O_WRONLY, 0644));
        if (!file.Valid())
            return false;
        if (level == levels)
            return true;
        if (::mkdirat(fd.Get(), name.constData(), 0700) != 0)
            return false;
        fd = quillet::UniqueFd(::openat(fd.Get(), name.constData(), O_RDONLY | O_DIRECTORY));
    }
    return false;
}

// Removes the chain MakeDeepTree made below Root, one level at a time: the next
// level moves up beside the one above it, so no path ever grows.
inline void RemoveDeepTree(const QString& root, const QByteArray& name) {
    const quillet::UniqueFd top(
        ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY));
    const QByteArray next = name + ".next";
    while (top.Valid()) {
        const quillet::UniqueFd level(
            ::openat(top.Get(), name.constData(), O_RDONLY | O_DIRECTORY));
        if (!level.Valid())
            return;
        const bool deeper =
            ::renameat(level.Get(), name.constData(), top.Get(), next.constData()) == 0;
        ::unlinkat(level.Get(), "f.txt", 0);
        if (::unlinkat(top.Get(), name.constData(), AT_REMOVEDIR) != 0 || !deeper)
            return;
        ::renameat(top.Get(), next.constData(), top.Get(), name.constData());
    }
}
