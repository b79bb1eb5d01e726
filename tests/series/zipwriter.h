// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace testzip {

struct File {
    std::string name;
    std::string content;
    bool deflate = true;
};

/// A zip archive of the files as common archivers write it (local headers, central
/// directory, end record), deflated with zlib or stored.
std::string write(const std::vector<File>& files);

} // namespace testzip
