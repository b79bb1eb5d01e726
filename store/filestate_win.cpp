// SPDX-License-Identifier: GPL-3.0-or-later
// Which file a path names, on Windows: the volume's serial number and the file's index
// (what NTFS keeps for the file itself, whatever its name), its last write and its size.
#include "store/connection.h"

#include <QDir>

#include <windows.h>

namespace store {

std::optional<FileState> stateOf(const QString& path)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // Opening for no access at all reads the attributes; FILE_FLAG_BACKUP_SEMANTICS lets
    // it open a folder too, as stat() does. Sharing everything disturbs no other user.
    HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!ok)
        return std::nullopt;
    const auto join = [](DWORD high, DWORD low) { return (std::uint64_t(high) << 32) | low; };
    // FILETIME counts 100 ns steps.
    const qint64 written = qint64(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    return FileState{FileIdentity{info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow)},
                     written * 100, qint64(join(info.nFileSizeHigh, info.nFileSizeLow))};
}

} // namespace store
