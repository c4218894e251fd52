#pragma once
// A 7z archive read through libarchive.

#include "Entries.h"
#include "Extract.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct archive;
struct archive_entry;

namespace quillet::archiver {

class SevenZipArchive : public MemberSource {
public:
    explicit SevenZipArchive(const std::string& path);
    bool Opened() const { return opened_; }

    int Next(MemberHeader& header) override;
    ssize_t Read(char* buffer, size_t size) override;
    // The listing's entry for the current member.
    StoredEntry Describe(const std::string& name) const;

private:
    std::unique_ptr<archive, int (*)(archive*)> archive_;
    archive_entry* current_ = nullptr;
    bool opened_ = false;
    // Members of a solid block are decoded to be passed over once its data is
    // read: the sizes of those passed count against what the archive may decode.
    int64_t allowance_ = 0;
    int64_t passed_ = 0;
    int64_t read_ = 0; // of the current member
    bool decoding_ = false;
};

// The stored files of the 7z archive at Path (folders left out); none when it
// cannot be read.
std::optional<std::vector<StoredEntry>> ListSevenZip(const std::string& path);

} // namespace quillet::archiver
