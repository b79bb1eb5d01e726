// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// Plain C++ without Qt: this header, the reader and the Windows registry build
// with MinGW on their own.

namespace about {

/// An open key as the registry hands it out; 0 is no key.
using KeyHandle = std::uintptr_t;

/// Predefined root keys, as their 32-bit handle values.
inline constexpr std::uint32_t kLocalMachine = 0x80000002u;

/// Access rights for opening a key (the platform's values).
inline constexpr std::uint32_t kKeyQueryValue = 0x0001u;
inline constexpr std::uint32_t kKeyEnumerateSubKeys = 0x0008u;
inline constexpr std::uint32_t kKeyNotify = 0x0010u;
inline constexpr std::uint32_t kReadControl = 0x00020000u;
/// KEY_READ: query values, enumerate sub-keys, notify, read control.
inline constexpr std::uint32_t kKeyRead = kReadControl | kKeyQueryValue | kKeyEnumerateSubKeys | kKeyNotify;

/// Value types.
inline constexpr std::uint32_t kTypeSz = 1;       // REG_SZ
inline constexpr std::uint32_t kTypeExpandSz = 2; // REG_EXPAND_SZ
inline constexpr std::uint32_t kTypeBinary = 3;   // REG_BINARY
inline constexpr std::uint32_t kTypeDword = 4;    // REG_DWORD, little-endian

/// Status codes, as the platform's registry functions return them.
inline constexpr long kSuccess = 0;
inline constexpr long kFileNotFound = 2;   // no such key or value
inline constexpr long kAccessDenied = 5;
inline constexpr long kInvalidHandle = 6;
inline constexpr long kInvalidParameter = 87;
inline constexpr long kMoreData = 234;     // the value does not fit the buffer

/// The registry's three read operations, with the platform's calling rules
/// (RegOpenKeyExA, RegQueryValueExA, RegCloseKey). Names cross it as ANSI bytes.
class Registry {
public:
    virtual ~Registry() = default;

    /// Opens subKey under the root key with the access rights asked for.
    /// On kSuccess *key holds the open key; on any other status *key is untouched.
    virtual long openKey(std::uint32_t root, const std::string& subKey, std::uint32_t options,
                         std::uint32_t access, KeyHandle* key) = 0;

    /// Reads the value `name` of an open key. On entry *size is the size of `data`
    /// (data may be null to ask for the size only). On kSuccess *type, the first
    /// *size bytes of data and *size are set; kMoreData sets *size to the size needed.
    virtual long queryValue(KeyHandle key, const std::string& name, std::uint32_t* type,
                            unsigned char* data, std::uint32_t* size) = 0;

    /// Closes an open key; kInvalidHandle for 0 or a key that is not open.
    virtual long closeKey(KeyHandle key) = 0;
};

} // namespace about
