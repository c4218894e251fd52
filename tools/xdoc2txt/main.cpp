// xdoc2txt OPTION PATH: writes the text of PATH to standard output.
// Exit 0 with text or with nothing; 1 with a one-line reason when the file
// cannot be read; 2 for a wrong call.

#include "Convert.h"
#include "Output.h"
#include "ReadError.h"

#include <cstdio>
#include <new>
#include <unistd.h>

namespace {

bool WriteAll(QByteArrayView bytes) {
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, static_cast<size_t>(left));
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

int Fail(const char* path, const char* reason) {
    std::fprintf(stderr, "xdoc2txt: %s: %s\n", path, reason);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: xdoc2txt OPTION PATH\n");
        return 2;
    }
    xdoc2txt::Output out(xdoc2txt::OptionWantsUtf16(argv[1]), WriteAll);
    try {
        xdoc2txt::Convert(argv[2], argv[1], out);
    } catch (const xdoc2txt::ReadError& e) {
        return Fail(argv[2], e.what());
    } catch (const std::bad_alloc&) {
        return Fail(argv[2], "out of memory");
    }
    return 0;
}
