/*
 * Sorts files into presentations by comparing names and extensions with fixed lists, keeping no
 * state between calls. PrepareSingle and QuarterCardOnly pick out the cases that need no table,
 * and ChoosePreviewRow is the table itself. Comparisons are exact, so callers must pass lower-case
 * text with the extension's leading dot.
 */
#include "preview/PreviewRows.h"

#include <initializer_list>

namespace quillet {

namespace {

bool OneOf(const QString& ext, std::initializer_list<const char16_t*> list) {
    for (const char16_t* e : list) {
        if (ext == QStringView(e))
            return true;
    }
    return false;
}

bool IsProgramOrGz(const QString& lowerExt) {
    return OneOf(lowerExt, {u".exe", u".dll", u".gz"});
}

} // namespace

// Stricter than the table: ".zip" is refused here although ChoosePreviewRow has a row for it.
bool IsNoPreviewExtension(const QString& ext) {
    if (ext.isEmpty())
        return true;
    for (const char16_t* e : NoPreviewExtensions) {
        if (ext == QStringView(e))
            return true;
    }
    return false;
}

PreviewRow ChoosePreviewRow(const QString& lowerName, const QString& lowerExt,
                            const RowProbes& probes) {
    // Matched by whole name before any extension, since ".db" is in no list and the file would
    // otherwise fall through to the probes.
    if (lowerName == u"thumbs.db")
        return PreviewRow::ThumbsDb;
    if (OneOf(lowerExt, {u".zip", u".bz2", u".tar"}))
        return PreviewRow::ZipFamily;
    if (lowerExt == u".cab")
        return PreviewRow::Cab;
    if (lowerExt == u".lzh")
        return PreviewRow::Lzh;
    if (OneOf(lowerExt, {u".7z", u".7zip"}))
        return PreviewRow::SevenZip;
    if (OneOf(lowerExt, {u".jpg", u".jpeg", u".bmp", u".png", u".gif", u".tif", u".tiff", u".ico",
                         u".emf", u".wmf"}))
        return PreviewRow::Picture;
    if (OneOf(lowerExt, {u".txt", u".rtf", u".csv", u".ini"}))
        return PreviewRow::Text;
    if (OneOf(lowerExt, {u".html", u".htm", u".pdf"}))
        return PreviewRow::Web;
    // Calling an empty std::function throws, so an unset probe counts as a no. The first yes ends
    // the search, and later probes are not run.
    if (probes.isSound && probes.isSound())
        return PreviewRow::Sound;
    if (probes.isVideo && probes.isVideo())
        return PreviewRow::Video;
    if (probes.converterExists && probes.converterExists())
        return PreviewRow::Converted;
    return PreviewRow::Card;
}

SinglePreparation PrepareSingle(const QString& path, const QString& lowerExt) {
    // Tested first, because an empty path with an empty extension would otherwise come out as
    // NoExtensionCard.
    if (path.isEmpty())
        return SinglePreparation::EmptyPath;
    if (IsProgramOrGz(lowerExt))
        return SinglePreparation::ProgramCard;
    if (lowerExt.isEmpty())
        return SinglePreparation::NoExtensionCard;
    return SinglePreparation::Table;
}

bool QuarterCardOnly(const QString& lowerExt) {
    // ".gz" gives true, while ".zip" gives false and is left to the table.
    return lowerExt.isEmpty() || IsProgramOrGz(lowerExt);
}

} // namespace quillet
