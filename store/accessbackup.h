// SPDX-License-Identifier: GPL-3.0-or-later
// The name an Access file keeps beside its conversion, on every platform; each platform
// says what separates folders and whether a name is taken.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace store::access {

std::string backupNameBeside(const std::string& path, std::string_view separators,
                             const std::function<bool(const std::string&)>& taken);

} // namespace store::access
