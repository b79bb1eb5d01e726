// SPDX-License-Identifier: GPL-3.0-or-later
// writeWholeFile on Windows: the bytes flushed with FlushFileBuffers, the temporary file
// put in place with MoveFileExW (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), a
// name never replaced through CreateHardLinkW or MoveFileExW without replacing, and a
// private file created with CREATE_NEW. Paths are UTF-8, as the rest of the program's.
#include "store/wholefile.h"

#include <algorithm>
#include <cerrno>

#include <process.h>
#include <windows.h>

namespace store {

namespace {

std::wstring wide(const std::string& utf8)
{
    std::wstring out(utf8.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), int(out.size()));
    out.resize(std::size_t(n > 0 ? n : 0));
    return out;
}

/// The system's error number for a Windows error code.
int errorOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_INVALID_NAME: return EINVAL;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED: return ENOSYS;
    case ERROR_TOO_MANY_LINKS: return EMLINK;
    default: return EIO;
    }
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// A new file at `name`, never opened through something already there. 0 or an errno.
int create(const std::wstring& name, HANDLE& handle)
{
    handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? errorOf(GetLastError()) : 0;
}

/// Writes all of `bytes`, flushes them to the disk and closes the handle. 0 or an errno.
int writeAndClose(HANDLE handle, std::string_view bytes)
{
    int error = 0;
    for (std::size_t done = 0; done < bytes.size() && error == 0;) {
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data() + done, chunk, &written, nullptr))
            error = errorOf(GetLastError());
        else if (written == 0)
            error = ENOSPC; // a write that takes nothing makes no progress
        else
            done += written;
    }
    // The disk may refuse the data only when they are flushed to it.
    if (error == 0 && !FlushFileBuffers(handle))
        error = errorOf(GetLastError());
    if (!CloseHandle(handle) && error == 0)
        error = errorOf(GetLastError());
    return error;
}

/// Gives `from` the name `to` unless `to` exists: a hard link where the file system has
/// them, else a move that does not replace.
int placeWithoutReplacing(const std::wstring& from, const std::wstring& to)
{
    if (CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) {
        DeleteFileW(from.c_str());
        return 0;
    }
    const int linkError = errorOf(GetLastError());
    if (linkError != ENOSYS && linkError != EMLINK)
        return linkError;
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : errorOf(GetLastError());
}

} // namespace

int linkWithoutReplacing(const std::string& from, const std::string& to)
{
    return placeWithoutReplacing(wide(from), wide(to));
}

int writeWholeFile(const std::string& path, std::string_view bytes, Placing placing)
{
    if (path.empty())
        return ENOENT;
    const std::wstring target = wide(path);
    if (target.empty())
        return EINVAL;
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (placing == Placing::Private || placing == Placing::PrivateUnsynced) {
        // The folder is this user's own (under the user's profile): CREATE_NEW is enough.
        if (const int error = create(target, handle); error != 0)
            return error;
        if (const int error = writeAndClose(handle, bytes); error != 0) {
            DeleteFileW(target.c_str());
            return error;
        }
        return 0;
    }

    const std::string stem = folderOf(path) + "\\." + nameOf(path) + "." + std::to_string(_getpid()) + ".";
    std::wstring temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = wide(stem + std::to_string(attempt) + ".tmp");
        const int error = create(temporary, handle);
        if (error == 0)
            break;
        if (error != EEXIST || attempt == 99)
            return error;
    }
    int error = writeAndClose(handle, bytes);
    if (error == 0)
        error = placing == Placing::Replace
            ? (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? 0
                   : errorOf(GetLastError()))
            : placeWithoutReplacing(temporary, target);
    if (error != 0) {
        DeleteFileW(temporary.c_str());
        return error;
    }
    return 0;
}

} // namespace store
