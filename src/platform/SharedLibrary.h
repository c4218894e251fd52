#pragma once
// Owns a library loaded by its file name (the program's RUNPATH finds the ones
// beside it): unloaded when the owner goes.

#include <utility>

namespace quillet {

class SharedLibrary {
public:
    SharedLibrary() = default;
    // Loads FileName; an empty object when it cannot be loaded.
    explicit SharedLibrary(const char* fileName);
    SharedLibrary(SharedLibrary&& other) noexcept
        : handle_(std::exchange(other.handle_, nullptr)) {}
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary() { Reset(); }

    bool Loaded() const { return handle_ != nullptr; }
    void* Handle() const { return handle_; }
    // The entry point Name as a function pointer of type Fn; null when absent.
    template <typename Fn> Fn Symbol(const char* name) const {
        return reinterpret_cast<Fn>(RawSymbol(name));
    }
    void Reset();

private:
    void* RawSymbol(const char* name) const;
    void* handle_ = nullptr;
};

} // namespace quillet
