// SPDX-License-Identifier: GPL-3.0-or-later
// The few POSIX calls the program's file handling makes, in their Windows forms, so the
// same code builds with MinGW-w64. Included ahead of every source file of the Windows
// build (-include); never part of the Linux build. Narrow paths are UTF-8: the program's
// manifest makes UTF-8 the process's code page.
#pragma once

#ifdef _WIN32

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef __cplusplus
#include <climits>
#include <cstddef>
extern "C" {
#endif

/// fsync(): FlushFileBuffers on the descriptor's handle. A folder has nothing to flush
/// on Windows (its entries are written with the file's own metadata).
int fsync(int fd);
/// link(): a hard link (CreateHardLinkW); EEXIST when the new name is taken.
int link(const char* from, const char* to);
/// renameat2(..., RENAME_NOREPLACE): MoveFileExW without replacing; EEXIST when taken.
int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags);
/// rename() as POSIX has it (Windows' refuses an existing target): the target is
/// replaced in one step (MoveFileExW, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH).
int quelvar_rename(const char* from, const char* to);

#ifdef __cplusplus
}

/// lstat(): Windows' links are not followed by the program's files anyway.
inline int lstat(const char* path, struct stat* info)
{
    return stat(path, info);
}

/// open() as POSIX has it: bytes as they are (no CR put before LF), a UTF-8 name.
extern "C" int quelvar_open(const char* path, int flags, int mode);
inline int open(const char* path, int flags)
{
    return quelvar_open(path, flags, 0);
}
inline int open(const char* path, int flags, int mode)
{
    return quelvar_open(path, flags, mode);
}

/// write() with POSIX's size_t count (Windows' takes an unsigned int).
inline ssize_t write(int fd, const void* data, std::size_t size)
{
    return _write(fd, data, unsigned(size < std::size_t(INT_MAX) ? size : std::size_t(INT_MAX)));
}
#endif

#ifndef AT_FDCWD
#define AT_FDCWD (-100)
#endif
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE 1u
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
#ifndef EDQUOT
#define EDQUOT 1133 // none on Windows: a value no call sets
#endif

#endif
