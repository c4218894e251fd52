#include "Extract.h"

#include "ArchiverCodes.h"
#include "Destination.h"

#include <algorithm>

namespace quillet::archiver {

namespace {

// Writes one member; the code says what happened.
int ExtractOne(MemberSource& source, Destination& destination, const MemberHeader& header,
               std::string& report) {
    const auto components = MemberComponents(header.name);
    if (!components || header.kind == MemberKind::Other) {
        report += header.name + ": refused, it would not stay inside the folder\n";
        return CodeMemberRefused;
    }
    std::string why;
    const bool done =
        header.kind == MemberKind::Folder
            ? destination.MakeFolders(*components, why)
            : destination.WriteFile(
                  *components, [&](char* buffer, size_t size) { return source.Read(buffer, size); },
                  [&] { return source.Intact(); }, why);
    if (!done) {
        report += header.name + ": not extracted: " + why + "\n";
        return CodeWriteFailed;
    }
    report += header.name + ": extracted\n";
    return CodeSuccess;
}

} // namespace

int ExtractNamed(MemberSource& source, const std::string& folder,
                 const std::vector<std::string>& names, std::string& report) {
    Destination destination(folder);
    if (!destination.Valid()) {
        report += folder + ": no such folder\n";
        return CodeWriteFailed;
    }
    std::vector<bool> found(names.size(), false);
    int code = CodeSuccess;
    MemberHeader header;
    int step = 0;
    while ((step = source.Next(header)) > 0) {
        const auto named = std::find(names.begin(), names.end(), header.name);
        if (named == names.end())
            continue;
        found[size_t(named - names.begin())] = true;
        const int result = ExtractOne(source, destination, header, report);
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
