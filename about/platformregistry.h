// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "about/registry.h"

#include <memory>
#include <string>
#include <string_view>

namespace about {

#ifndef _WIN32
/// System information tools of the desktops, in the order of preference.
inline constexpr std::string_view kDesktopSysInfoTools[] = {
    "hardinfo", "kinfocenter", "gnome-system-monitor", "plasma-systemmonitor", "xfce4-taskmanager",
};

/// The absolute path of the first of kDesktopSysInfoTools that is an executable
/// ordinary file in a folder of searchPath (a PATH list joined by ':'); empty
/// when there is none. Empty and relative entries of searchPath are skipped.
std::string findDesktopSysInfoTool(std::string_view searchPath);
#endif

/// A read-only HKEY_LOCAL_MACHINE for a system without a registry: the key of the
/// tool's path holds "PATH" = toolPath when toolPath is not empty, and nothing else.
std::unique_ptr<Registry> makeDesktopRegistry(const std::string& toolPath);

/// The registry of this system: the real one on Windows; elsewhere the desktop
/// registry built now from the tool found on the PATH.
std::unique_ptr<Registry> platformRegistry();

} // namespace about
