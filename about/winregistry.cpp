// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/winregistry.h"

#ifndef _WIN32
#error "winregistry.cpp is built for Windows only"
#endif

#include <windows.h>

#include <cstdint>

namespace about {

namespace {

// windows.h defines the predefined roots as sign-extended 32-bit values:
// HKEY_LOCAL_MACHINE is 0xFFFFFFFF80000002 in a 64-bit program.
HKEY rootHandle(std::uint32_t root)
{
    // Going through a signed 32-bit value first copies the top bit into the upper half. Widened as
    // unsigned, 0x80000002 would become 0x0000000080000002, which is not the predefined root.
    return reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<std::int32_t>(root)));
}

} // namespace

long WinRegistry::openKey(std::uint32_t root, const std::string& subKey, std::uint32_t options,
                          std::uint32_t access, KeyHandle* key)
{
    HKEY opened = nullptr;
    const LONG rc = RegOpenKeyExA(rootHandle(root), subKey.c_str(), options, access, &opened);
    // The caller's handle is written only on success, so a failed open leaves it as it was. An
    // opened key stays open until it is passed to closeKey.
    if (rc == ERROR_SUCCESS)
        *key = reinterpret_cast<KeyHandle>(opened);
    return rc;
}

long WinRegistry::queryValue(KeyHandle key, const std::string& name, std::uint32_t* type,
                             unsigned char* data, std::uint32_t* size)
{
    DWORD valueType = 0;
    DWORD valueSize = size ? *size : 0;
    const LONG rc = RegQueryValueExA(reinterpret_cast<HKEY>(key), name.c_str(), nullptr, &valueType,
                                     data, size ? &valueSize : nullptr);
    if (type)
        *type = valueType;
    // Written back on failure too: with ERROR_MORE_DATA it holds the bytes the value needs, so the
    // caller can retry with a larger buffer.
    if (size)
        *size = valueSize;
    return rc;
}

long WinRegistry::closeKey(KeyHandle key)
{
    return RegCloseKey(reinterpret_cast<HKEY>(key));
}

} // namespace about
