// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/keyvalue.h"

#include <array>
#include <cstdio>
#include <stdexcept>

namespace about {

namespace {

// Closes the key when GetKeyValue leaves, by return or by exception. A key that
// was never opened is still 0, and closing it does nothing.
class KeyCloser {
public:
    KeyCloser(Registry& registry, const KeyHandle& key) : m_registry(registry), m_key(key) {}
    ~KeyCloser() { m_registry.closeKey(m_key); }
    KeyCloser(const KeyCloser&) = delete;
    KeyCloser& operator=(const KeyCloser&) = delete;

private:
    Registry& m_registry;
    const KeyHandle& m_key;
};

// "&h" and the bytes from the last to the first: the first one written without
// a leading zero, every later one as two digits.
std::string dwordLiteral(const unsigned char* bytes, std::uint32_t count)
{
    std::string literal = "&h";
    char digits[3];
    for (std::uint32_t i = count; i > 0; --i) {
        std::snprintf(digits, sizeof digits, i == count ? "%X" : "%02X", bytes[i - 1]);
        literal += digits;
    }
    return literal;
}

} // namespace

bool GetKeyValue(Registry& registry, std::uint32_t KeyRoot, const std::string& KeyName,
                 const std::string& SubKeyRef, std::string& KeyVal)
{
    KeyHandle hKey = 0;
    KeyCloser closer(registry, hKey);

    // Read rights only: the reader writes nothing, and ordinary users are refused
    // write rights under HKEY_LOCAL_MACHINE.
    if (registry.openKey(KeyRoot, KeyName, 0, kKeyRead, &hKey) != kSuccess) {
        KeyVal.clear();
        return false;
    }

    std::array<unsigned char, kValueBufferSize> buffer{};
    std::uint32_t type = 0;
    std::uint32_t size = kValueBufferSize;
    if (registry.queryValue(hKey, SubKeyRef, &type, buffer.data(), &size) != kSuccess
        || size > kValueBufferSize) { // a size beyond the buffer cannot be data we hold
        KeyVal.clear();
        return false;
    }

    if (size == 0)
        throw std::invalid_argument("registry value has no data");
    // Exactly one trailing NUL is dropped; a NUL before it stays in the text.
    const std::uint32_t kept = buffer[size - 1] == 0 ? size - 1 : size;

    switch (type) {
    case kTypeSz:
        KeyVal.assign(reinterpret_cast<const char*>(buffer.data()), kept);
        break;
    case kTypeDword:
        // Kept as the literal: no caller reads a number from it.
        KeyVal = dwordLiteral(buffer.data(), kept);
        break;
    default:
        break;
    }
    return true;
}

} // namespace about
