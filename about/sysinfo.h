// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "about/registry.h"

#include <string>

namespace about {

/// Where the system information tool is looked up, in the order tried.
inline constexpr char kToolPathKey[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
inline constexpr char kToolPathValue[] = "PATH";
inline constexpr char kToolFolderKey[] = "SOFTWARE\\Microsoft\\Shared Tools Location";
inline constexpr char kToolFolderValue[] = "MSINFO";

/// Appended to the folder of the second lookup: the system's separator and the file name.
#ifdef _WIN32
inline constexpr char kToolFileName[] = "\\MSINFO32.EXE";
#else
inline constexpr char kToolFileName[] = "/MSINFO32.EXE";
#endif

/// The one message for every way the tool fails to start.
inline constexpr char kSysInfoUnavailable[] = "System Information Is Unavailable At This Time";

/// What StartSysInfo needs from the system besides the registry.
class SysInfoHost {
public:
    virtual ~SysInfoHost() = default;
    /// True when path names an existing ordinary file. May throw when it cannot tell.
    virtual bool fileExists(const std::string& path) = 0;
    /// Starts the program at path as it is, without waiting. Throws when it cannot be started.
    virtual void startProgram(const std::string& path) = 0;
    /// Shows message with an OK button only and returns once it is dismissed.
    virtual void showMessage(const std::string& message) = 0;
};

/// Starts the system information tool found through the registry: the path in
/// kToolPathKey, else kToolFileName in the folder in kToolFolderKey if that file
/// exists. Every failure, thrown or not, ends in kSysInfoUnavailable; nothing escapes.
void StartSysInfo(Registry& registry, SysInfoHost& host) noexcept;

} // namespace about
