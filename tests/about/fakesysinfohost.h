// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "about/sysinfo.h"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

/// A system with the files and programs it is given, writing down what was asked of it.
class FakeSysInfoHost : public about::SysInfoHost {
public:
    std::set<std::string> files;
    std::set<std::string> programs;
    bool fileTestThrows = false; // as for a folder on a drive that is not ready

    std::vector<std::string> fileTests;
    std::vector<std::string> starts;
    std::vector<std::string> messages;

    bool fileExists(const std::string& path) override
    {
        fileTests.push_back(path);
        if (fileTestThrows)
            throw std::runtime_error("drive not ready");
        return files.count(path) == 1;
    }

    void startProgram(const std::string& path) override
    {
        starts.push_back(path);
        if (programs.count(path) == 0)
            throw std::runtime_error("cannot start");
    }

    void showMessage(const std::string& message) override { messages.push_back(message); }
};
