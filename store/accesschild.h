// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Runs the Access reader (quelvar-access-reader) in a process of its own, with limits
// on its memory, its processor time and the size of what it writes, and collects what
// it wrote. Plain C++.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace store::access {

struct ReaderLimits {
    std::uint64_t memoryBytes = 256ull << 20; ///< address space (RLIMIT_AS)
    unsigned cpuSeconds = 30;                 ///< processor time (RLIMIT_CPU)
    std::size_t outputBytes = 64u << 20;      ///< standard output
    int silentSeconds = 120;                  ///< longest wait for a byte or the end
};

struct ReaderRun {
    enum class Ending {
        Exited,      ///< ended by itself; see exitCode
        Signalled,   ///< ended by a signal: a crash, an abort, memory refused
        CpuLimit,    ///< stopped at its processor-time limit
        OutputLimit, ///< stopped for writing more than it may
        Silent,      ///< stopped for writing nothing for too long
        NotStarted,  ///< the reader program is missing or could not be started
    };
    Ending ending = Ending::NotStarted;
    int exitCode = 0;
    int signal = 0;
    std::string out; ///< standard output, whole up to the limit
    std::string err; ///< the start of standard error; kept here, never shown
};

/// Where the reader program is: beside the installed programs (../libexec/quelvar from
/// the running program's folder) or in the build tree. Empty when neither is there.
std::string readerProgram();

/// Runs the reader with arguments and limits and waits for its end. Its standard
/// error is captured, never passed on to this process's own.
ReaderRun runReader(const std::vector<std::string>& arguments, const ReaderLimits& limits);

} // namespace store::access
