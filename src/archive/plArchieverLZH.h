#pragma once
// The adapter of the LZH archiver library libunlha32.so.

#include "archive/plArchiever.h"

namespace quillet {

// The commands it sends, as pure functions.
QString LzhUnPackCommand(const QString& src, const QString& dest, const QString& name);
// The self-extracting program's name: DestPath's file name, or SrcPath's with
// ".EXE" when that is blank.
QString LzhSfxCommand(const QString& srcPath, const QString& destPath);

class TplArchieverLZH : public TplArchiever {
public:
    explicit TplArchieverLZH(QWidget* owner, const char* library = "libunlha32.so");
    bool MakeSFX(const QString& SrcPath, const QString& DestPath, const QString& AutoRunFile,
                 QString& AMsg);

protected:
    QString UnPackCommand(const QString& src, const QString& dest,
                          const QString& name) const override;
    QString PackSwitches(const QString& destFile) const override;
    bool KeepsNamesWithoutExtension() const override { return false; }
    std::optional<QString> VersionSuffix() const override { return QString(); }

private:
    bool AddCommandFile(const QString& srcPath, const QString& autoRunFile, QString& message);
};

} // namespace quillet
