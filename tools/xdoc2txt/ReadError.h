#pragma once
// A file the converter cannot read: the reason goes to standard error as one line.

#include <stdexcept>
#include <string>

namespace xdoc2txt {

class ReadError : public std::runtime_error {
public:
    explicit ReadError(const std::string& reason) : std::runtime_error(reason) {}
};

} // namespace xdoc2txt
