// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/memoryregistry.h"

#include <cstring>

namespace about {

namespace {

// Imitates the platform's registry with two maps: m_keys holds the values of each key, and m_open
// ties each open handle to its key. addKey and setValue fill the first; openKey gives out a handle
// that queryValue follows back into m_keys until closeKey drops it. Paths and names pass through
// folded both when stored and when looked up, which is what makes case irrelevant.
std::string folded(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Every right a key can be opened with for reading only; anything else writes.
constexpr std::uint32_t kReadRights = kKeyRead | 0x0100u /* KEY_WOW64_64KEY */
                                      | 0x0200u /* KEY_WOW64_32KEY */ | 0x80000000u /* GENERIC_READ */;

} // namespace

void MemoryRegistry::addKey(std::uint32_t root, const std::string& path)
{
    // operator[] adds an empty key, or leaves an existing one with its values.
    m_keys[{root, folded(path)}];
}

void MemoryRegistry::setValue(std::uint32_t root, const std::string& path, const std::string& name,
                              std::uint32_t type, std::string_view data)
{
    m_keys[{root, folded(path)}][folded(name)] = Value{type, std::string(data)};
}

long MemoryRegistry::openKey(std::uint32_t root, const std::string& subKey, std::uint32_t /*options*/,
                             std::uint32_t access, KeyHandle* key)
{
    KeyId id{root, folded(subKey)};
    if (m_keys.find(id) == m_keys.end())
        return kFileNotFound;
    // kKeyRead passes, while a bit outside kReadRights, such as 0x0002, is refused.
    if ((access & ~kReadRights) != 0)
        return kAccessDenied;
    // The counter only goes up, so a closed handle is not given to a later key.
    const KeyHandle handle = m_nextHandle++;
    m_open.emplace(handle, std::move(id));
    *key = handle;
    return kSuccess;
}

long MemoryRegistry::queryValue(KeyHandle key, const std::string& name, std::uint32_t* type,
                                unsigned char* data, std::uint32_t* size)
{
    const auto open = m_open.find(key);
    if (open == m_open.end())
        return kInvalidHandle;
    // Keys are never removed from m_keys, so at() finds the key of any open handle.
    const auto& values = m_keys.at(open->second);
    const auto found = values.find(folded(name));
    if (found == values.end())
        return kFileNotFound;
    const Value& value = found->second;
    const auto needed = static_cast<std::uint32_t>(value.data.size());
    if (type)
        *type = value.type;
    if (data) {
        if (!size)
            return kInvalidParameter;
        // With 5 bytes stored and *size 4, nothing is copied and *size becomes 5, so the caller
        // can retry with enough room.
        if (*size < needed) {
            *size = needed;
            return kMoreData;
        }
        if (needed > 0)
            std::memcpy(data, value.data.data(), needed);
    }
    if (size)
        *size = needed;
    return kSuccess;
}

long MemoryRegistry::closeKey(KeyHandle key)
{
    return m_open.erase(key) == 1 ? kSuccess : kInvalidHandle;
}

} // namespace about
