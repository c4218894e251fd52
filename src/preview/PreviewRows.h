#pragma once
// Which presentation a file gets: pure decisions over its name and extension.

#include <QString>
#include <functional>

namespace quillet {

// Programs and archives: never previewed when they come out of a folder or an archive.
inline constexpr const char16_t* NoPreviewExtensions[] = {
    u".exe", u".dll", u".cab", u".zip", u".gz", u".bz2", u".tar", u".7z", u".7zip", u".lzh"};

// True when Ext is empty or one of NoPreviewExtensions (exact comparison).
bool IsNoPreviewExtension(const QString& ext);

// The rows of the presentation table, in the order they are tried.
enum class PreviewRow {
    ThumbsDb,
    ZipFamily, // .zip, .bz2, .tar
    Cab,
    Lzh,
    SevenZip,
    Picture,
    Text,
    Web,
    Sound,
    Video,
    Converted,
    Card,
};

// Checks that need the file system; asked only when the earlier rows do not match.
struct RowProbes {
    std::function<bool()> isSound;
    std::function<bool()> isVideo;
    std::function<bool()> converterExists;
};

// The first matching row for a lower-cased file name and extension.
PreviewRow ChoosePreviewRow(const QString& lowerName, const QString& lowerExt,
                            const RowProbes& probes);

// What the preparation step of a single preview decides before the table.
enum class SinglePreparation {
    EmptyPath,       // single card, then MenuRun disabled
    ProgramCard,     // .exe, .dll, .gz: single card, MenuRun stays enabled
    NoExtensionCard, // single card, then SelectedItem emptied and MenuRun disabled
    Table,
};

SinglePreparation PrepareSingle(const QString& path, const QString& lowerExt);

// True when a quarter preview shows the card without consulting the table.
bool QuarterCardOnly(const QString& lowerExt);

} // namespace quillet
