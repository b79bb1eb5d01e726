// SPDX-License-Identifier: GPL-3.0-or-later
// A folder of a test's own in the temporary folder, removed with everything in it.
#pragma once

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <random>
#else
#include <cstdlib>
#include <unistd.h>
#endif

namespace testsupport {

// Makes a uniquely named folder in the system's temporary folder and deletes it with its contents
// on destruction. Both branches of the constructor either set m_path or throw, so the destructor
// runs only for a folder that was made here. Copying is disabled because two owners would remove
// the same folder.
class TempDir {
public:
    explicit TempDir(const std::string& prefix)
    {
        namespace fs = std::filesystem;
#ifdef _WIN32
        std::random_device random;
        for (int attempt = 0; m_path.empty(); ++attempt) {
            const fs::path candidate = fs::temp_directory_path() / (prefix + std::to_string(random()));
            // False means the name is already taken, so another random number is tried; the
            // hundredth clash in a row throws.
            if (fs::create_directory(candidate))
                m_path = candidate;
            else if (attempt == 99)
                throw std::runtime_error("create_directory");
        }
#else
        std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp");
        m_path = pattern;
#endif
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (m_path / name).string(); }
    std::set<std::string> entries() const
    {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_path))
            names.insert(e.path().filename().string());
        return names;
    }

private:
    std::filesystem::path m_path;
};

} // namespace testsupport
