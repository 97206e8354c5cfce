/*
 * Counts this process's open descriptors by listing /proc/self/fd and reads its soft RLIMIT_NOFILE
 * limit; off Linux, or when either step fails, both give -1.
 */
#include "network/Descriptors.h"

#include <QtGlobal>

#include <climits>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <sys/resource.h>
#endif

namespace Descriptors {

int openCount()
{
#ifdef Q_OS_LINUX
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(dir);
    // The "." and ".." entries are skipped above.
    return count - 1; // the directory's own descriptor
#else
    return -1;
#endif
}

int limit()
{
#ifdef Q_OS_LINUX
    rlimit current{};
    // An infinite limit, or one too large for int, is reported like a failure.
    if (::getrlimit(RLIMIT_NOFILE, &current) != 0 || current.rlim_cur == RLIM_INFINITY ||
        current.rlim_cur > rlim_t(INT_MAX))
        return -1;
    return int(current.rlim_cur);
#else
    return -1;
#endif
}

} // namespace Descriptors
