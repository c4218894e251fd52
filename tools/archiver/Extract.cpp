/*
 * Extracts the named members of an archive in one pass, with a limit on what each may write.
 * ExtractNamed pulls headers from the MemberSource, and ExtractOne passes each wanted member to
 * the Destination, which draws the data through a counting callback. The source only moves
 * forward, so a member has to be handled before the next header is fetched.
 */
#include "Extract.h"

#include "ArchiverCodes.h"
#include "Destination.h"

#include <algorithm>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace quillet::archiver {

namespace {

constexpr int64_t KeepFree = int64_t(1) << 30;
constexpr int64_t RatioFrom = int64_t(100) << 20;
constexpr int64_t MaxRatio = 1000;

int64_t FreeBytes(const std::string& folder) {
    struct statvfs fs {};
    // An unknown amount counts as none, which leaves no allowance for file data.
    if (::statvfs(folder.c_str(), &fs) != 0)
        return 0;
    return int64_t(fs.f_bavail) * int64_t(fs.f_frsize);
}

// Writes one member, at most Allowance bytes of it; the code says what happened.
int ExtractOne(MemberSource& source, Destination& destination, const MemberHeader& header,
               int64_t allowance, std::string& report) {
    const auto components = MemberComponents(header.name);
    if (!components || header.kind == MemberKind::Other) {
        report += header.name + ": refused, it would not stay inside the folder\n";
        return CodeMemberRefused;
    }
    std::string why;
    int64_t written = 0;
    bool tooBig = false;
    const auto read = [&](char* buffer, size_t size) -> ssize_t {
        const ssize_t got = source.Read(buffer, size);
        written += got > 0 ? got : 0;
        // The check comes before the bytes are handed on, so the block that crosses the limit is
        // not written; a member of exactly the allowance passes.
        if (written > allowance) {
            tooBig = true;
            return -1;
        }
        return got;
    };
    const bool done = header.kind == MemberKind::Folder
                          ? destination.MakeFolders(*components, why)
                          : destination.WriteFile(
                                *components, read, [&] { return source.Intact(); }, why);
    // This replaces the text WriteFile gives for the -1, which would blame unreadable data.
    if (tooBig)
        why = "too big for the disk, or packed past 1000:1";
    if (!done) {
        report += header.name + ": not extracted: " + why + "\n";
        return CodeWriteFailed;
    }
    report += header.name + ": extracted\n";
    return CodeSuccess;
}

} // namespace

int64_t FileBytes(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

int64_t DecodingAllowance(int64_t archiveBytes) {
    // The branches meet near 104857 archive bytes: 50000 bytes still allow 100 MiB, 200000 allow
    // 200000000.
    return archiveBytes > RatioFrom / MaxRatio ? archiveBytes * MaxRatio : RatioFrom;
}

int64_t ExtractionAllowance(int64_t freeBytes, int64_t archiveBytes) {
    // With 5 GiB free the disk allows 4 GiB; with less than 1 GiB free it allows nothing.
    const int64_t byDisk = std::max<int64_t>(0, freeBytes - KeepFree);
    return std::min(byDisk, DecodingAllowance(archiveBytes));
}

int ExtractNamed(MemberSource& source, const std::string& folder,
                 const std::vector<std::string>& names, int64_t archiveBytes, std::string& report) {
    Destination destination(folder);
    if (!destination.Valid()) {
        report += folder + ": no such folder\n";
        return CodeWriteFailed;
    }
    std::vector<bool> found(names.size(), false);
    int code = CodeSuccess;
    MemberHeader header;
    int step = 0;
    size_t left = names.size();
    // Reading on past the last member named could only decode more: in a solid
    // archive, a bomb stored after it.
    while (left > 0 && (step = source.Next(header)) > 0) {
        bool named = false;
        // One member settles every repetition of its name in the list; otherwise left would not
        // reach zero and the archive would be read to its end.
        for (size_t i = 0; i < names.size(); ++i) {
            if (!found[i] && names[i] == header.name) {
                found[i] = true;
                named = true;
                --left;
            }
        }
        if (!named)
            continue;
        // Measured anew for each member, since those before it have used up space.
        const int64_t allowance = ExtractionAllowance(FreeBytes(folder), archiveBytes);
        const int result = ExtractOne(source, destination, header, allowance, report);
        // The first failure decides the code, but later members are still extracted.
        if (code == CodeSuccess)
            code = result;
    }
    if (step < 0) {
        report += "the archive cannot be read on\n";
        return code == CodeSuccess ? CodeDataError : code;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (found[i])
            continue;
        report += names[i] + ": not in the archive\n";
        if (code == CodeSuccess)
            code = CodeMemberNotFound;
    }
    return code;
}

} // namespace quillet::archiver
