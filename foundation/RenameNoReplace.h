#pragma once

// Renaming a finished file into place without ever replacing a file that is already there.
// Header-only and free of Qt, so that our media programs use the very same rule.

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Renames `from` to `to` unless `to` exists; false with errno set otherwise (EEXIST when it
// does). Atomic where the file system knows RENAME_NOREPLACE; else a hard link and an unlink,
// which also refuse an existing name; else (file systems without links) a check and a rename.
inline bool renameNoReplace(const char* from, const char* to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    if (::link(from, to) == 0) {
        ::unlink(from);
        return true;
    }
    if (errno == EEXIST)
        return false;
    struct stat info;
    if (::lstat(to, &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from, to) == 0;
}

// A file made through a temporary name is readable by its owner alone: a finished output gets
// the mode every other file of the user gets, 0666 less the umask.
inline bool giveUsualMode(const char* path)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return ::chmod(path, 0666 & ~mask) == 0;
}
