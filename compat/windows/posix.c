// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows forms of the POSIX calls named in posix.h.
#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <io.h>
#include <stdlib.h>

// Carries POSIX file calls over to Windows: UTF-8 paths become wide strings, the wide Windows
// function runs, and a Windows error becomes an errno value with a return of -1. Each converted
// path is allocated with malloc and freed by the function that asked for it; a null one means the
// conversion or the allocation failed.
static wchar_t* wide(const char* utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, NULL, 0);
    if (n <= 0)
        return NULL;
    wchar_t* out = (wchar_t*)malloc(sizeof(wchar_t) * (size_t)n);
    if (out)
        MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out, n);
    return out;
}

static int fail(DWORD error)
{
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: errno = EACCES; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
    case ERROR_NOT_SAME_DEVICE: errno = EXDEV; break;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED: errno = ENOSYS; break;
    default: errno = EIO; break;
    }
    return -1;
}

int quelvar_open(const char* path, int flags, int mode)
{
    wchar_t* name = wide(path);
    if (!name) {
        errno = ENOENT;
        return -1;
    }
    // Only the owner's bits survive the mask, so 0644 becomes 0600; _wopen sets errno itself on
    // failure.
    const int fd = _wopen(name, flags | _O_BINARY, mode & (_S_IREAD | _S_IWRITE));
    free(name);
    return fd;
}

int fsync(int fd)
{
    const HANDLE handle = (HANDLE)_get_osfhandle(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    return FlushFileBuffers(handle) ? 0 : fail(GetLastError());
}

static int move(const char* from, const char* to, DWORD flags)
{
    wchar_t* a = wide(from);
    wchar_t* b = wide(to);
    const BOOL ok = a && b && MoveFileExW(a, b, flags | MOVEFILE_WRITE_THROUGH);
    // Read before the frees, which could change the last error. A path that could not be converted
    // ends as EIO through the default case.
    const DWORD error = ok ? 0 : (a && b ? GetLastError() : ERROR_INVALID_NAME);
    free(a);
    free(b);
    return ok ? 0 : fail(error);
}

int quelvar_rename(const char* from, const char* to)
{
    return move(from, to, MOVEFILE_REPLACE_EXISTING);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    (void)fromFolder;
    (void)toFolder;
    (void)flags;
    // Without the replace flag an existing target makes the move fail, which reaches the caller as
    // EEXIST.
    return move(from, to, 0);
}

int link(const char* from, const char* to)
{
    wchar_t* a = wide(from);
    wchar_t* b = wide(to);
    // CreateHardLinkW takes the new name first, the reverse of link().
    const BOOL ok = a && b && CreateHardLinkW(b, a, NULL);
    const DWORD error = ok ? 0 : (a && b ? GetLastError() : ERROR_INVALID_NAME);
    free(a);
    free(b);
    return ok ? 0 : fail(error);
}
