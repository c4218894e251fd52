#pragma once
// An LZH archive read through liblhasa, which decodes every LZH method and
// header level.

#include "Entries.h"
#include "Extract.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _LHAInputStream LHAInputStream;
typedef struct _LHAReader LHAReader;
typedef struct _LHAFileHeader LHAFileHeader;

namespace quillet::archiver {

class LhaArchive : public MemberSource {
public:
    explicit LhaArchive(const std::string& path);
    bool Opened() const { return reader_ != nullptr; }

    int Next(MemberHeader& header) override;
    ssize_t Read(char* buffer, size_t size) override;
    bool Intact() override;
    // The listing's entry for the current member, stored under Name.
    StoredEntry Describe(const std::string& name) const;

private:
    LHAFileHeader* NextHeader();
    std::unique_ptr<LHAInputStream, void (*)(LHAInputStream*)> stream_;
    std::unique_ptr<LHAReader, void (*)(LHAReader*)> reader_;
    LHAFileHeader* current_ = nullptr;
    uint16_t crc_ = 0;
};

// The stored files of the archive at Path (folders left out); none when it
// cannot be read as an LZH archive.
std::optional<std::vector<StoredEntry>> ListLha(const std::string& path);

} // namespace quillet::archiver
