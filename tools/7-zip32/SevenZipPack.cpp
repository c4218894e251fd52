#include "SevenZipPack.h"

#include "ArchiverCodes.h"

#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>

namespace quillet::archiver {

namespace fs = std::filesystem;

namespace {

using WriterPtr = std::unique_ptr<archive, int (*)(archive*)>;
using EntryPtr = std::unique_ptr<archive_entry, void (*)(archive_entry*)>;

bool IsZipName(const std::string& name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".zip") == 0;
}

bool WriteData(archive* writer, const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        const std::streamsize got = in.gcount();
        if (got > 0 && archive_write_data(writer, buffer, size_t(got)) != got)
            return false;
    }
    return in.eof();
}

// One file or folder, stored under Name.
bool AddOne(archive* writer, const fs::path& path, const std::string& name, std::string& report) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        report += name + ": not found\n";
        return false;
    }
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        report += name + ": left out, neither file nor folder\n";
        return true;
    }
    EntryPtr entry(archive_entry_new(), archive_entry_free);
    // Names are stored as UTF-8 whatever the process's locale.
    archive_entry_update_pathname_utf8(entry.get(), name.c_str());
    archive_entry_copy_stat(entry.get(), &info);
    if (archive_write_header(writer, entry.get()) != ARCHIVE_OK) {
        report += name + ": " + archive_error_string(writer) + "\n";
        return false;
    }
    return S_ISDIR(info.st_mode) || WriteData(writer, path);
}

// Name and everything below it when it is a folder; stored names are relative.
bool AddTree(archive* writer, const fs::path& base, std::string name, std::string& report) {
    const fs::path top = base / name;
    name.erase(0, name.find_first_not_of('/'));
    if (!AddOne(writer, top, name, report))
        return false;
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(top, error)))
        return true;
    for (auto it = fs::recursive_directory_iterator(top, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string relative = fs::path(name) / it->path().lexically_relative(top);
        if (!AddOne(writer, it->path(), relative, report))
            return false;
    }
    return !error;
}

// The names to pack: "*" stands for every item of Base.
std::vector<std::string> NamesToPack(const fs::path& base, std::vector<std::string> names) {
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
    if (command.operands.size() < 3) {
        report += "a: archive, base folder and files expected\n";
        return CodeBadCommand;
    }
    for (const std::string& item : command.switches)
        if (item == "-sfx") {
            report += "making self-extracting programs is not supported\n";
            return CodeNotSupported;
        }
    const std::string& target = command.operands[0];
    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error))) {
        report += target + ": exists; adding to an archive is not supported\n";
        return CodeNotSupported;
    }
    const fs::path base =
        command.operands[1].empty() ? fs::path(".") : fs::path(command.operands[1]);
    WriterPtr writer(archive_write_new(), archive_write_free);
    IsZipName(target) ? archive_write_set_format_zip(writer.get())
                      : archive_write_set_format_7zip(writer.get());
    archive_write_set_options(writer.get(), "hdrcharset=UTF-8");
    if (archive_write_open_filename(writer.get(), target.c_str()) != ARCHIVE_OK) {
        report += target + ": " + archive_error_string(writer.get()) + "\n";
        return CodeWriteFailed;
    }
    bool packed = true;
    const std::vector<std::string> names(command.operands.begin() + 2, command.operands.end());
    for (const std::string& name : NamesToPack(base, names))
        packed = packed && AddTree(writer.get(), base, name, report);
    packed = archive_write_close(writer.get()) == ARCHIVE_OK && packed;
    if (!packed) {
        std::remove(target.c_str());
        report += target + ": not written\n";
        return CodeWriteFailed;
    }
    report += target + ": written\n";
    return CodeSuccess;
}

} // namespace quillet::archiver
