// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/wholefile.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void syncFolder(const std::string& path)
{
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

/// Writes all of `bytes` to `fd`, flushes them to the disk (when `sync`) and closes it.
/// 0 or an errno.
int writeAndClose(int fd, std::string_view bytes, bool sync = true)
{
    int error = 0;
    for (std::size_t done = 0; done < bytes.size() && error == 0;) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n == 0)
            error = ENOSPC; // a write that takes nothing makes no progress
        else if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    // The disk may refuse the data only when they are flushed to it.
    if (error == 0 && sync && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

int writePrivate(const std::string& path, std::string_view bytes, bool sync)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    if (const int error = writeAndClose(fd, bytes, sync); error != 0) {
        ::unlink(path.c_str());
        return error;
    }
    if (sync)
        syncFolder(path);
    return 0;
}

} // namespace

/// Gives `from` the name `to` unless `to` exists: link() fails rather than replace on
/// every file system with hard links, renameat2 with RENAME_NOREPLACE covers the others.
int linkWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    const int linkError = errno;
    if (linkError != EPERM && linkError != ENOTSUP && linkError != EOPNOTSUPP && linkError != ENOSYS
        && linkError != EMLINK)
        return linkError;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    return errno == EINVAL ? linkError : errno;
}

int writeWholeFile(const std::string& path, std::string_view bytes, Placing placing)
{
    if (path.empty())
        return ENOENT;
    if (placing == Placing::Private || placing == Placing::PrivateUnsynced)
        return writePrivate(path, bytes, placing == Placing::Private);

    struct stat old {};
    const bool replacing = placing == Placing::Replace && ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const std::string stem = folderOf(path) + "/." + nameOf(path) + "." + std::to_string(::getpid()) + ".";
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = stem + std::to_string(attempt) + ".tmp";
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 99))
            return errno;
    }
    // The new file takes the old one's permissions: a file closed to others stays closed.
    int error = replacing && ::fchmod(fd, old.st_mode & 07777) != 0 ? errno : 0;
    if (error != 0)
        ::close(fd);
    else
        error = writeAndClose(fd, bytes);
    if (error == 0)
        error = placing == Placing::Replace ? (::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno)
                                            : linkWithoutReplacing(temporary, path);
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    syncFolder(path);
    return 0;
}

} // namespace store
