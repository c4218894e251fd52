/*
 * Wraps dlopen, dlsym and dlclose around one owned handle; null means no library.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace quillet {

SharedLibrary::SharedLibrary(const char* fileName) : handle_(::dlopen(fileName, RTLD_NOW)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        Reset();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void SharedLibrary::Reset() {
    if (handle_)
        ::dlclose(std::exchange(handle_, nullptr));
}

void* SharedLibrary::RawSymbol(const char* name) const {
    // To glibc's dlsym a null handle is RTLD_DEFAULT, which would search the whole program
    // instead.
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

} // namespace quillet
