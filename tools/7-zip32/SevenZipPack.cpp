/*
 * Packs files and folders into one new archive through libarchive. PackArchive lets Refusal turn
 * down what cannot be done, opens a Packer on the target, feeds it the names one after another and
 * closes it. AddTree walks a folder, AddOne writes an item's header and WriteData its bytes, so
 * the calls must run in the order Open, AddTree, Close. Failures travel up as false while their
 * texts gather in the shared report, and a run that fails after Open removes the target.
 */
#include "SevenZipPack.h"

#include "ArchiverCodes.h"

#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>

namespace quillet::archiver {

namespace fs = std::filesystem;

namespace {

using EntryPtr = std::unique_ptr<archive_entry, void (*)(archive_entry*)>;

bool IsZipName(const std::string& name) {
    // The length test keeps the pointer from starting before the text; case is ignored, so A.ZIP
    // counts too.
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".zip") == 0;
}

std::string ErrorOf(archive* writer) {
    const char* text = archive_error_string(writer);
    return text ? text : "cannot be written";
}

// Why Command cannot be carried out, if it cannot.
std::optional<int> Refusal(const CommandText& command, std::string& report) {
    if (command.operands.size() < 3) {
        report += "a: archive, base folder and files expected\n";
        return CodeBadCommand;
    }
    for (const std::string& item : command.switches)
        if (item == "-sfx") {
            report += "making self-extracting programs is not supported\n";
            return CodeNotSupported;
        }
    std::error_code error;
    // The link itself is looked at, so a dangling symbolic link also counts as existing. Without
    // this refusal, the removal after a failed run in PackArchive could delete an archive that was
    // there before.
    if (fs::exists(fs::symlink_status(command.operands[0], error))) {
        report += command.operands[0] + ": exists; adding to an archive is not supported\n";
        return CodeNotSupported;
    }
    return std::nullopt;
}

// Writes one new archive from files below a base folder.
class Packer {
public:
    Packer(const std::string& target, std::string& report)
        : writer_(archive_write_new(), archive_write_free), target_(target), report_(report) {}

    bool Open() {
        IsZipName(target_) ? archive_write_set_format_zip(writer_.get())
                           : archive_write_set_format_7zip(writer_.get());
        archive_write_set_options(writer_.get(), "hdrcharset=UTF-8");
        if (archive_write_open_filename(writer_.get(), target_.c_str()) == ARCHIVE_OK)
            return true;
        report_ += target_.string() + ": " + ErrorOf(writer_.get()) + "\n";
        return false;
    }

    // Name and everything below it when it is a folder; stored names are relative.
    bool AddTree(const fs::path& base, std::string name) {
        // A name with a leading "/" replaces the base in this join, and the next line makes its
        // stored form relative: /srv/a is read from /srv/a and stored as srv/a.
        const fs::path top = base / name;
        name.erase(0, name.find_first_not_of('/'));
        if (!AddOne(top, name))
            return false;
        std::error_code error;
        if (!fs::is_directory(fs::symlink_status(top, error)))
            return true;
        // The error-code forms report a folder that cannot be read through the final return
        // instead of throwing. For the name docs, base/docs/a/b.txt is a/b.txt relative to top and
        // is stored as docs/a/b.txt.
        for (auto it = fs::recursive_directory_iterator(top, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
            if (!AddOne(it->path(), fs::path(name) / it->path().lexically_relative(top)))
                return false;
        return !error;
    }

    bool Close() { return archive_write_close(writer_.get()) == ARCHIVE_OK; }

private:
    // One file or folder, stored under Name; the archive being written is left out.
    bool AddOne(const fs::path& path, const std::string& name) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            report_ += name + ": not found\n";
            return false;
        }
        std::error_code error;
        // Open has already created the target, so a walk over the folder it lies in meets it;
        // packing it would feed the archive to itself. Links, sockets and devices are passed over
        // too, and true lets the packing go on.
        if ((!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) ||
            fs::equivalent(path, target_, error)) {
            report_ += name + ": left out\n";
            return true;
        }
        EntryPtr entry(archive_entry_new(), archive_entry_free);
        // Names are stored as UTF-8 whatever the process's locale.
        archive_entry_update_pathname_utf8(entry.get(), name.c_str());
        archive_entry_copy_stat(entry.get(), &info);
        if (archive_write_header(writer_.get(), entry.get()) != ARCHIVE_OK) {
            report_ += name + ": " + ErrorOf(writer_.get()) + "\n";
            return false;
        }
        return S_ISDIR(info.st_mode) || WriteData(path);
    }

    bool WriteData(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        char buffer[65536];
        // The last read usually comes up short and sets the fail state, yet gcount still tells how
        // much arrived: 100000 bytes come as 65536 and then 34464.
        while (in) {
            in.read(buffer, sizeof buffer);
            const std::streamsize got = in.gcount();
            if (got > 0 && archive_write_data(writer_.get(), buffer, size_t(got)) != got)
                return false;
        }
        // Only a loop that ended at the end of the file succeeds; a file that could not be opened
        // fails without reaching it.
        return in.eof();
    }

    std::unique_ptr<archive, int (*)(archive*)> writer_;
    fs::path target_;
    std::string& report_;
};

// The names to pack: "*" stands for every item of Base.
std::vector<std::string> NamesToPack(const fs::path& base, std::vector<std::string> names) {
    // The star is special only when it stands alone; among other names it is looked up as a file
    // called "*".
    if (names.size() != 1 || names.front() != "*")
        return names;
    names.clear();
    std::error_code error;
    for (const auto& item : fs::directory_iterator(base, error))
        names.push_back(item.path().filename());
    return names;
}

} // namespace

int PackArchive(const CommandText& command, std::string& report) {
    if (const auto refused = Refusal(command, report))
        return *refused;
    const std::string& target = command.operands[0];
    const fs::path base =
        command.operands[1].empty() ? fs::path(".") : fs::path(command.operands[1]);
    Packer packer(target, report);
    if (!packer.Open())
        return CodeWriteFailed;
    bool packed = true;
    const std::vector<std::string> names(command.operands.begin() + 2, command.operands.end());
    // After the first failure the short circuit skips the remaining names.
    for (const std::string& name : NamesToPack(base, names))
        packed = packed && packer.AddTree(base, name);
    // Close stands first so that it runs even when packing failed, which ends the writing before
    // the file is removed.
    if (!packer.Close() || !packed) {
        std::remove(target.c_str());
        report += target + ": not written\n";
        return CodeWriteFailed;
    }
    report += target + ": written\n";
    return CodeSuccess;
}

} // namespace quillet::archiver
