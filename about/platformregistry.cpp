// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/platformregistry.h"

#include "about/memoryregistry.h"
#include "about/sysinfo.h"

#ifdef _WIN32
#include "about/winregistry.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdlib>

namespace about {

#ifndef _WIN32
namespace {

// Supplies the registry in which the system information tool is looked up. On Windows that is the
// real one; elsewhere platformRegistry searches the PATH for a known tool and stores what it finds
// in a MemoryRegistry, so the same lookup code serves both. Each call searches again, and its
// result does not follow later changes.
bool isExecutableFile(const std::string& path)
{
    struct stat info {};
    // Folders can carry the execute right too, hence the test for a regular file.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string findDesktopSysInfoTool(std::string_view searchPath)
{
    // Preference outranks PATH order: hardinfo in the last folder wins over kinfocenter in the
    // first.
    for (std::string_view tool : kDesktopSysInfoTools) {
        std::string_view rest = searchPath;
        for (;;) {
            const auto colon = rest.find(':');
            // Without a colon left, substr takes the whole rest: "/usr/bin:/bin" gives "/usr/bin",
            // then "/bin".
            const std::string_view folder = rest.substr(0, colon);
            // An empty or relative entry names a folder by the current one: not a
            // place to take a program from.
            if (!folder.empty() && folder.front() == '/') {
                std::string candidate(folder);
                if (candidate.back() != '/')
                    candidate += '/';
                candidate += tool;
                if (isExecutableFile(candidate))
                    return candidate;
            }
            if (colon == std::string_view::npos)
                break;
            rest.remove_prefix(colon + 1);
        }
    }
    return {};
}
#endif

std::unique_ptr<Registry> makeDesktopRegistry(const std::string& toolPath)
{
    auto registry = std::make_unique<MemoryRegistry>();
    // The key exists even without a tool, so opening it succeeds and only reading the value fails.
    registry->addKey(kLocalMachine, kToolPathKey);
    if (!toolPath.empty()) {
        // Stored as the platform stores a REG_SZ: with its terminating NUL.
        registry->setValue(kLocalMachine, kToolPathKey, kToolPathValue, kTypeSz,
                           std::string_view(toolPath.c_str(), toolPath.size() + 1));
    }
    return registry;
}

std::unique_ptr<Registry> platformRegistry()
{
#ifdef _WIN32
    return std::make_unique<WinRegistry>();
#else
    const char* searchPath = std::getenv("PATH");
    // getenv returns null when PATH is unset, and a string_view must not be built from null.
    return makeDesktopRegistry(findDesktopSysInfoTool(searchPath ? searchPath : ""));
#endif
}

} // namespace about
