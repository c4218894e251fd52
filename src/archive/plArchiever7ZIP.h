#pragma once
// The adapter of the 7z archiver library lib7-zip32.so.

#include "archive/plArchiever.h"

namespace quillet {

// The commands it sends, as pure functions.
QString SevenZipUnPackCommand(const QString& src, const QString& dest, const QString& name);
// The "a" switches by DestFile's extension: 7z (also without one), SFX, other.
QString SevenZipPackSwitches(const QString& destFile);

class TplArchiever7ZIP : public TplArchiever {
public:
    explicit TplArchiever7ZIP(QWidget* owner, const char* library = "lib7-zip32.so");

protected:
    QString UnPackCommand(const QString& src, const QString& dest,
                          const QString& name) const override;
    QString PackSwitches(const QString& destFile) const override;
    bool KeepsNamesWithoutExtension() const override { return true; }
    std::optional<QString> VersionSuffix() const override;
};

} // namespace quillet
