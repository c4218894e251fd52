/*
 * Remembers the current folder before switching, so the destructor goes back even after a failed
 * switch; check Ok() before relying on relative paths.
 */
#pragma once
// The process's working folder changed for one scope.

#include <QDir>
#include <QString>

class WorkingFolder {
public:
    explicit WorkingFolder(const QString& folder) : old_(QDir::currentPath()) {
        ok_ = QDir::setCurrent(folder);
    }
    ~WorkingFolder() { QDir::setCurrent(old_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    bool Ok() const { return ok_; }

private:
    QString old_;
    bool ok_ = false;
};
