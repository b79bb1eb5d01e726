// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "about/registry.h"

#include <cstdint>
#include <string>

namespace about {

/// Size of the buffer a value is read into; longer values count as not found.
inline constexpr std::uint32_t kValueBufferSize = 1024;

/// Reads the value SubKeyRef of the key KeyName under KeyRoot into KeyVal as text.
/// True when it was read: REG_SZ gives its bytes less one trailing NUL, REG_DWORD
/// its "&h" hexadecimal literal, any other type leaves KeyVal as it was.
/// False, with KeyVal empty, when the key cannot be opened or the value cannot be
/// read. Throws std::invalid_argument for a value with no data at all.
/// The key is closed on every path.
bool GetKeyValue(Registry& registry, std::uint32_t KeyRoot, const std::string& KeyName,
                 const std::string& SubKeyRef, std::string& KeyVal);

} // namespace about
