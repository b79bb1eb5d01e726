// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "about/registry.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace about {

/// A read-only registry held in memory: the keys and values it was given, found
/// without regard to ASCII case as the platform's registry finds them. Opening a
/// key with any write right is refused (kAccessDenied), as HKEY_LOCAL_MACHINE
/// refuses an ordinary user.
class MemoryRegistry : public Registry {
public:
    /// Makes the key root\path exist (without values).
    void addKey(std::uint32_t root, const std::string& path);
    /// Gives root\path the value `name` with exactly these data bytes, adding the key.
    void setValue(std::uint32_t root, const std::string& path, const std::string& name,
                  std::uint32_t type, std::string_view data);

    /// Keys opened and not yet closed.
    std::size_t openKeyCount() const { return m_open.size(); }

    long openKey(std::uint32_t root, const std::string& subKey, std::uint32_t options,
                 std::uint32_t access, KeyHandle* key) override;
    long queryValue(KeyHandle key, const std::string& name, std::uint32_t* type,
                    unsigned char* data, std::uint32_t* size) override;
    long closeKey(KeyHandle key) override;

private:
    struct Value {
        std::uint32_t type = 0;
        std::string data;
    };
    using KeyId = std::pair<std::uint32_t, std::string>; // root, lower-cased path
    std::map<KeyId, std::map<std::string, Value>> m_keys; // values by lower-cased name
    std::map<KeyHandle, KeyId> m_open;
    KeyHandle m_nextHandle = 0x100;
};

} // namespace about
