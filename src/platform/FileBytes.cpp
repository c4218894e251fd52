#include "platform/FileBytes.h"

#include "platform/FileAccess.h"

#include <QFile>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {

// The mapped ranges, readable from a signal handler: a slot is free when its
// begin is 0 and being filled when it is 1. Previews hold a few mappings at a time.
constexpr int GuardSlots = 64;
struct GuardedRange {
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
};
GuardedRange guarded[GuardSlots];
struct sigaction previousBusAction {};

std::uintptr_t PageSize() {
    static const auto size = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    return size;
}

bool ZeroPageOver(std::uintptr_t address) {
    for (const GuardedRange& r : guarded) {
        const std::uintptr_t begin = r.begin.load();
        if (begin > 1 && address >= begin && address < r.end.load()) {
            void* page = reinterpret_cast<void*>(address & ~(PageSize() - 1));
            return ::mmap(page, PageSize(), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                          0) != MAP_FAILED;
        }
    }
    return false;
}

// A page of a guarded mapping past the file's end becomes a page of zeros and the
// read is done again; any other bus error goes where it went before.
void OnBusError(int signal, siginfo_t* info, void* context) {
    if (ZeroPageOver(reinterpret_cast<std::uintptr_t>(info->si_addr)))
        return;
    if (previousBusAction.sa_flags & SA_SIGINFO) {
        previousBusAction.sa_sigaction(signal, info, context);
        return;
    }
    if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
        previousBusAction.sa_handler(signal);
        return;
    }
    // Returning runs the faulting read again, which now ends the process.
    ::signal(SIGBUS, SIG_DFL);
}

void InstallBusErrorGuard() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previousBusAction);
    });
}

bool Guard(const char* data, qint64 size) {
    InstallBusErrorGuard();
    for (GuardedRange& r : guarded) {
        std::uintptr_t expected = 0;
        if (r.begin.compare_exchange_strong(expected, 1)) {
            r.end.store(reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(size));
            r.begin.store(reinterpret_cast<std::uintptr_t>(data));
            return true;
        }
    }
    return false;
}

void Unguard(const char* data) {
    for (GuardedRange& r : guarded) {
        std::uintptr_t expected = reinterpret_cast<std::uintptr_t>(data);
        if (r.begin.compare_exchange_strong(expected, 0))
            return;
    }
}

} // namespace

std::shared_ptr<const FileBytes> FileBytes::FromBytes(QByteArray bytes) {
    std::shared_ptr<FileBytes> out(new FileBytes);
    out->bytes_ = std::move(bytes);
    out->data_ = out->bytes_.constData();
    out->size_ = out->bytes_.size();
    return out;
}

std::shared_ptr<const FileBytes> FileBytes::Open(const QString& path, QString* why,
                                                 qint64 readLimit) {
    const std::unique_ptr<QFile> file = OpenRegularFile(path, why);
    if (!file)
        return nullptr;
    struct stat st {};
    if (::fstat(file->handle(), &st) == 0 && st.st_size > 0) {
        void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, file->handle(), 0);
        if (map != MAP_FAILED) {
            std::shared_ptr<FileBytes> out(new FileBytes);
            out->data_ = static_cast<const char*>(map);
            out->size_ = st.st_size;
            out->mapped_ = true;
            if (Guard(out->data_, out->size_))
                return out;
        }
    }
    // Nothing to map, or no guard left for it: read it.
    std::optional<QByteArray> bytes = ReadRegularFile(path, readLimit, why);
    return bytes ? FromBytes(std::move(*bytes)) : nullptr;
}

FileBytes::~FileBytes() {
    if (!mapped_)
        return;
    Unguard(data_);
    ::munmap(const_cast<char*>(data_), size_t(size_));
}

void FileBytes::Release(qint64 begin, qint64 end) const {
    if (!mapped_)
        return;
    const auto page = qint64(PageSize());
    const qint64 from = (begin + page - 1) / page * page;
    const qint64 to = end >= size_ ? size_ : end / page * page;
    if (to > from)
        ::madvise(const_cast<char*>(data_) + from, size_t(to - from), MADV_DONTNEED);
}

} // namespace quillet
