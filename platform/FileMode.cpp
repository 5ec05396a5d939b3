#include "platform/FileMode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace platform {

namespace {

// The "Umask:" line of /proc/self/status (Linux 4.7 and later).
std::optional<mode_t> umaskFromProc()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    char text[8192];
    size_t length = 0;
    while (length < sizeof text - 1) {
        const ssize_t n = ::read(fd, text + length, sizeof text - 1 - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        length += size_t(n);
    }
    ::close(fd);
    text[length] = '\0';
    const char* line = std::strstr(text, "\nUmask:");
    if (!line)
        return std::nullopt;
    const char* p = line + std::strlen("\nUmask:");
    while (*p == ' ' || *p == '\t')
        ++p;
    mode_t mask = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '7'; ++p, ++digits)
        mask = mode_t(mask * 8 + mode_t(*p - '0'));
    if (digits == 0 || (*p != '\n' && *p != '\0') || mask > 0777)
        return std::nullopt;
    return mask;
}

mode_t readUmask()
{
    if (const auto mask = umaskFromProc())
        return *mask;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Read during static initialisation, before main starts any thread.
[[maybe_unused]] const mode_t g_readAtStart = startUmask();

}  // namespace

mode_t startUmask()
{
    static const mode_t mask = readUmask();
    return mask;
}

mode_t newFileMode() { return 0666 & ~startUmask(); }

mode_t modeForReplacing(int folder, const char* name)
{
    struct stat st {};
    // The user asked for the new file and must be able to open it: a file
    // its owner could not read or write before still becomes one they can.
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        return (st.st_mode & 0777) | S_IRUSR | S_IWUSR;
    return newFileMode();
}

}  // namespace platform
