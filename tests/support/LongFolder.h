#pragma once
// A private folder whose path is exactly as long as a test needs, for paths that do
// not fit a socket address.

#include <QFile>
#include <QString>
#include <sys/stat.h>

// Makes folders 0700 nested in Base until the path is Bytes long; "" when that
// cannot be done.
inline QString MakeFolderOfLength(const QString& base, qsizetype bytes) {
    QString folder = base;
    for (int i = 0; folder.size() < bytes; ++i) {
        const qsizetype left = bytes - folder.size();
        qsizetype name = qMin<qsizetype>(60, left - 1);
        if (left - name - 1 == 1) // a last name of no letters cannot be made
            --name;
        folder += u'/' + QString(name, QChar(u'a' + i % 26));
        if (name <= 0 || ::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
            return {};
    }
    return folder;
}
