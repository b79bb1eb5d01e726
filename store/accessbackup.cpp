// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/accessbackup.h"

namespace store::access {

// Proposes a free name in the same folder for keeping an original: "/d/a.mdb" gives
// "/d/a-access.mdb", then "/d/a-access-2.mdb" while taken says yes. It creates nothing, so the
// caller must still create the file without overwriting.
std::string backupNameBeside(const std::string& path, std::string_view separators,
                             const std::function<bool(const std::string&)>& taken)
{
    const auto slash = path.find_last_of(separators);
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string stem = path.substr(folder.size());
    const auto dot = stem.rfind('.');
    std::string extension = ".mdb";
    // A leading dot belongs to the stem: ".x" becomes ".x-access.mdb".
    if (dot != std::string::npos && dot > 0) {
        extension = stem.substr(dot);
        stem.resize(dot);
    }
    for (int n = 1;; ++n) {
        const std::string candidate =
            folder + stem + "-access" + (n == 1 ? std::string() : "-" + std::to_string(n)) + extension;
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace store::access
