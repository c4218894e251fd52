#include "platform/WorkHomeClaim.h"

#include "platform/NativeNames.h"

#include <QDir>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace quillet {

namespace {

bool Lock(const UniqueFd& fd, int how) {
    int result = 0;
    while ((result = ::flock(fd.Get(), how)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

} // namespace

WorkHomeClaim WorkHomeClaim::Take(const QString& folder, const std::function<void()>& clean) {
    QDir().mkpath(folder);
    // Close-on-exec: the programs this one starts must not keep the claim.
    UniqueFd fd(::open(ToNativeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Valid())
        return {};
    if (Lock(fd, LOCK_EX | LOCK_NB))
        clean();
    // Shared from here on, so that later starts see somebody working here.
    if (!Lock(fd, LOCK_SH))
        return {};
    return WorkHomeClaim(std::move(fd));
}

} // namespace quillet
