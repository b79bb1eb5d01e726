// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/sysinfo.h"

#include "about/keyvalue.h"

namespace about {

namespace {

// True once the tool has been started; false or an exception on every failure.
bool startTool(Registry& registry, SysInfoHost& host)
{
    std::string SysInfoPath;
    // A path read from the first value is started without testing that it exists;
    // if it then cannot be started, the second value is not tried.
    if (!GetKeyValue(registry, kLocalMachine, kToolPathKey, kToolPathValue, SysInfoPath)) {
        if (!GetKeyValue(registry, kLocalMachine, kToolFolderKey, kToolFolderValue, SysInfoPath))
            return false;
        if (!host.fileExists(SysInfoPath + kToolFileName))
            return false;
        SysInfoPath += kToolFileName;
    }
    host.startProgram(SysInfoPath);
    return true;
}

} // namespace

void StartSysInfo(Registry& registry, SysInfoHost& host) noexcept
{
    bool started = false;
    try {
        started = startTool(registry, host);
    } catch (...) {
        // Reported below like every other failure.
    }
    if (started)
        return;
    try {
        host.showMessage(kSysInfoUnavailable);
    } catch (...) {
        // Nothing is left to tell the user with.
    }
}

} // namespace about
