// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "about/registry.h"

#include <cstdint>
#include <string>
#include <vector>

/// Passes every call on to another registry and writes down what was asked.
class RecordingRegistry : public about::Registry {
public:
    // Only a reference is kept, so the inner registry must outlive this one.
    explicit RecordingRegistry(about::Registry& inner) : m_inner(inner) {}

    struct Open {
        std::uint32_t root;
        std::string subKey;
        std::uint32_t options;
        std::uint32_t access;
        long result;
        // 0 when the open failed.
        about::KeyHandle key;
    };
    struct Query {
        about::KeyHandle key;
        std::string name;
        std::uint32_t sizeOnEntry;
        // True when the caller's whole buffer held zeros before the call; false when the data or
        // size pointer was null.
        bool bufferZeroed;
        long result;
    };
    std::vector<Open> opens;
    std::vector<Query> queries;
    std::vector<about::KeyHandle> closes;

    /// Sub-keys opened successfully, in order.
    std::vector<std::string> openedKeys() const
    {
        std::vector<std::string> keys;
        for (const Open& open : opens) {
            if (open.result == about::kSuccess)
                keys.push_back(open.subKey);
        }
        return keys;
    }

    /// Every key that was opened was closed exactly once.
    bool allClosed() const
    {
        for (const Open& open : opens) {
            if (open.result != about::kSuccess)
                continue;
            // Closes are matched by handle value, so a key closed twice counts 2 and fails just as
            // one closed 0 times does.
            int count = 0;
            for (about::KeyHandle closed : closes)
                count += closed == open.key;
            if (count != 1)
                return false;
        }
        return true;
    }

    long openKey(std::uint32_t root, const std::string& subKey, std::uint32_t options, std::uint32_t access,
                 about::KeyHandle* key) override
    {
        const long result = m_inner.openKey(root, subKey, options, access, key);
        // The handle is read only after a success, as a failed open need not have set it.
        opens.push_back({root, subKey, options, access, result, result == about::kSuccess ? *key : 0});
        return result;
    }

    long queryValue(about::KeyHandle key, const std::string& name, std::uint32_t* type, unsigned char* data,
                    std::uint32_t* size) override
    {
        // The buffer and its size must be examined before forwarding, because the inner call may
        // overwrite both.
        bool zeroed = data != nullptr && size != nullptr;
        for (std::uint32_t i = 0; zeroed && i < *size; ++i)
            zeroed = data[i] == 0;
        const std::uint32_t entry = size ? *size : 0;
        const long result = m_inner.queryValue(key, name, type, data, size);
        queries.push_back({key, name, entry, zeroed, result});
        return result;
    }

    long closeKey(about::KeyHandle key) override
    {
        // Logged before forwarding, so a close that fails is counted as well.
        closes.push_back(key);
        return m_inner.closeKey(key);
    }

private:
    about::Registry& m_inner;
};
