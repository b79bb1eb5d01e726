// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/localcopy.h"

#include <string_view>

namespace tools {

namespace {

// Null until setServerCopier is called; until then localDatabase takes every name as a file's.
ServerCopier serverCopier = nullptr;

bool isServer(std::string_view name)
{
    return name.starts_with("postgresql://") || name.starts_with("postgres://");
}

} // namespace

std::string LocalDatabase::told(std::string message) const
{
    // An empty path would match everywhere in the loop below and never end.
    if (!keep || path.empty() || path == shown)
        return message;
    // The search resumes after the text put in, so a shown name that contains path is not replaced
    // again.
    for (std::size_t at = message.find(path); at != std::string::npos; at = message.find(path, at + shown.size()))
        message.replace(at, path.size(), shown);
    return message;
}

void setServerCopier(ServerCopier copier)
{
    serverCopier = copier;
}

LocalDatabase localDatabase(const std::string& name, const std::vector<std::string>& sets)
{
    if (serverCopier && isServer(name))
        return serverCopier(name, sets);
    LocalDatabase file;
    file.path = file.shown = name;
    return file;
}

} // namespace tools
