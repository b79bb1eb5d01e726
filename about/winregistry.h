// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "about/registry.h"

namespace about {

/// The Windows registry through advapi32 (RegOpenKeyExA, RegQueryValueExA, RegCloseKey).
/// Built for Windows only.
class WinRegistry : public Registry {
public:
    long openKey(std::uint32_t root, const std::string& subKey, std::uint32_t options,
                 std::uint32_t access, KeyHandle* key) override;
    long queryValue(KeyHandle key, const std::string& name, std::uint32_t* type,
                    unsigned char* data, std::uint32_t* size) override;
    long closeKey(KeyHandle key) override;
};

} // namespace about
