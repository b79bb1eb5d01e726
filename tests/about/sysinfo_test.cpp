// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/keyvalue.h"
#include "about/memoryregistry.h"
#include "about/platformregistry.h"
#include "about/sysinfo.h"
#include "fakesysinfohost.h"
#include "recordingregistry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

constexpr char kUnavailable[] = "System Information Is Unavailable At This Time";
constexpr char kPathKey[] = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
constexpr char kFolderKey[] = "SOFTWARE\\Microsoft\\Shared Tools Location";

struct Stored {
    std::uint32_t type;
    std::string data;
};

struct Case {
    const char* name;
    std::optional<Stored> path;   // "PATH" under kPathKey
    std::optional<Stored> folder; // "MSINFO" under kFolderKey
    std::set<std::string> files;
    std::set<std::string> programs;
    bool fileTestThrows;
    std::vector<std::string> expectedFileTests;
    std::vector<std::string> expectedStarts;
    std::vector<std::string> expectedOpenedKeys;
    bool expectedMessage;
};

const std::set<std::string> kTool = {"/opt/si/MSINFO32.EXE"};

const Case kCases[] = {
    {"NeitherValue", {}, {}, {}, {}, false, {}, {}, {kPathKey, kFolderKey}, true},
    {"PathStartedWithoutTestAndFolderNeverRead", Stored{about::kTypeSz, "/usr/bin/hardinfo\0"s},
     Stored{about::kTypeSz, "/opt/si\0"s}, kTool, {"/usr/bin/hardinfo"}, false, {}, {"/usr/bin/hardinfo"},
     {kPathKey}, false},
    {"PathThatCannotStartFailsWithoutTryingFolder", Stored{about::kTypeSz, "/gone/tool\0"s},
     Stored{about::kTypeSz, "/opt/si\0"s}, kTool, kTool, false, {}, {"/gone/tool"}, {kPathKey}, true},
    {"FolderHoldingTheTool", {}, Stored{about::kTypeSz, "/opt/si\0"s}, kTool, kTool, false,
     {"/opt/si/MSINFO32.EXE"}, {"/opt/si/MSINFO32.EXE"}, {kPathKey, kFolderKey}, false},
    {"FolderEndingInSeparatorJoinedUnchanged", {}, Stored{about::kTypeSz, "/opt/si/\0"s},
     {"/opt/si//MSINFO32.EXE"}, {"/opt/si//MSINFO32.EXE"}, false, {"/opt/si//MSINFO32.EXE"},
     {"/opt/si//MSINFO32.EXE"}, {kPathKey, kFolderKey}, false},
    {"FolderWithoutTheTool", {}, Stored{about::kTypeSz, "/opt/si\0"s}, {}, kTool, false, {"/opt/si/MSINFO32.EXE"},
     {}, {kPathKey, kFolderKey}, true},
    {"FileTestThatThrows", {}, Stored{about::kTypeSz, "/opt/si\0"s}, kTool, kTool, true, {"/opt/si/MSINFO32.EXE"},
     {}, {kPathKey, kFolderKey}, true},
    {"PathOfExpandSzStartsEmptyPath", Stored{about::kTypeExpandSz, "%ProgramFiles%\\msinfo32.exe\0"s},
     Stored{about::kTypeSz, "/opt/si\0"s}, kTool, kTool, false, {}, {""}, {kPathKey}, true},
    {"PathWithNoDataFailsWithoutTryingFolder", Stored{about::kTypeSz, ""}, Stored{about::kTypeSz, "/opt/si\0"s},
     kTool, kTool, false, {}, {}, {kPathKey}, true},
    {"FolderWithNoData", {}, Stored{about::kTypeSz, ""}, kTool, kTool, false, {}, {}, {kPathKey, kFolderKey}, true},
    {"PathOverTheBufferCountsAsMissing", Stored{about::kTypeSz, std::string(1025, 'x')},
     Stored{about::kTypeSz, "/opt/si\0"s}, kTool, kTool, false, {"/opt/si/MSINFO32.EXE"}, {"/opt/si/MSINFO32.EXE"},
     {kPathKey, kFolderKey}, false},
};

// A failing row names itself.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

class StartSysInfoCase : public ::testing::TestWithParam<Case> {};

TEST_P(StartSysInfoCase, TriesInOrderAndReportsEveryFailureOnce)
{
    const Case& c = GetParam();
    about::MemoryRegistry memory;
    memory.addKey(about::kLocalMachine, kPathKey);
    memory.addKey(about::kLocalMachine, kFolderKey);
    if (c.path)
        memory.setValue(about::kLocalMachine, kPathKey, "PATH", c.path->type, c.path->data);
    if (c.folder)
        memory.setValue(about::kLocalMachine, kFolderKey, "MSINFO", c.folder->type, c.folder->data);
    RecordingRegistry registry(memory);
    FakeSysInfoHost host;
    host.files = c.files;
    host.programs = c.programs;
    host.fileTestThrows = c.fileTestThrows;

    about::StartSysInfo(registry, host);

    EXPECT_EQ(registry.openedKeys(), c.expectedOpenedKeys);
    EXPECT_EQ(host.fileTests, c.expectedFileTests);
    EXPECT_EQ(host.starts, c.expectedStarts);
    EXPECT_EQ(host.messages, c.expectedMessage ? std::vector<std::string>{kUnavailable} : std::vector<std::string>{});
    EXPECT_TRUE(registry.allClosed());
}

INSTANTIATE_TEST_SUITE_P(Lookups, StartSysInfoCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST(StartSysInfo, EveryPressRepeatsTheWholeAttempt)
{
    about::MemoryRegistry memory;
    memory.setValue(about::kLocalMachine, kFolderKey, "MSINFO", about::kTypeSz, "/opt/si\0"s);
    RecordingRegistry registry(memory);
    FakeSysInfoHost host;
    host.files = host.programs = kTool;

    about::StartSysInfo(registry, host);
    about::StartSysInfo(registry, host);
    EXPECT_EQ(host.starts, (std::vector<std::string>{"/opt/si/MSINFO32.EXE", "/opt/si/MSINFO32.EXE"}));
    EXPECT_EQ(host.fileTests.size(), 2u);
    EXPECT_EQ(registry.opens.size(), 4u);

    host.files.clear();
    about::StartSysInfo(registry, host);
    about::StartSysInfo(registry, host);
    EXPECT_EQ(host.messages, (std::vector<std::string>{kUnavailable, kUnavailable}));
}

// Folders on a PATH, each with the programs it is given.
class DesktopToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("quelvar-about-" + std::to_string(::getpid()) + "-"
                                              + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        m_cwd = fs::current_path();
    }
    void TearDown() override
    {
        fs::current_path(m_cwd);
        fs::remove_all(m_root);
    }

    std::string folder(const std::string& name)
    {
        fs::create_directories(m_root / name);
        return (m_root / name).string();
    }
    std::string program(const std::string& folderName, const std::string& name, bool executable = true)
    {
        const fs::path path = fs::path(folder(folderName)) / name;
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
        return path.string();
    }

    fs::path m_root;
    fs::path m_cwd;
};

TEST_F(DesktopToolTest, PrefersToolsByTheirOrderNotByThePathOrder)
{
    const std::string monitor = program("a", "xfce4-taskmanager");
    const std::string hardinfo = program("b", "hardinfo");
    EXPECT_EQ(about::findDesktopSysInfoTool(folder("a") + ":" + folder("b")), hardinfo);
    EXPECT_EQ(about::findDesktopSysInfoTool(folder("a")), monitor);
    EXPECT_EQ(about::findDesktopSysInfoTool(folder("empty")), "");
    EXPECT_EQ(about::findDesktopSysInfoTool(""), "");
}

TEST_F(DesktopToolTest, SkipsWhatIsNotAnExecutableFile)
{
    program("a", "hardinfo", false);
    fs::create_directories(fs::path(folder("a")) / "kinfocenter");
    const std::string found = program("b", "hardinfo");
    EXPECT_EQ(about::findDesktopSysInfoTool(folder("a") + ":" + folder("b")), found);
    EXPECT_EQ(about::findDesktopSysInfoTool(folder("a")), "");
}

TEST_F(DesktopToolTest, TakesNoToolFromARelativeOrEmptyEntry)
{
    program("rel", "hardinfo");
    fs::current_path(m_root / "rel");
    EXPECT_EQ(about::findDesktopSysInfoTool("::.:../rel"), "");
    // A trailing separator on an entry gives no doubled one in the path.
    EXPECT_EQ(about::findDesktopSysInfoTool(":" + folder("rel") + "/"), folder("rel") + "/hardinfo");
}

TEST_F(DesktopToolTest, DesktopRegistryHoldsThePathOnlyWhenAToolWasFound)
{
    const std::string tool = program("a", "gnome-system-monitor");
    std::string text;

    auto found = about::makeDesktopRegistry(tool);
    EXPECT_TRUE(about::GetKeyValue(*found, about::kLocalMachine, kPathKey, "PATH", text));
    EXPECT_EQ(text, tool);
    EXPECT_FALSE(about::GetKeyValue(*found, about::kLocalMachine, kFolderKey, "MSINFO", text));
    FakeSysInfoHost host;
    host.programs = {tool};
    about::StartSysInfo(*found, host);
    EXPECT_EQ(host.starts, std::vector<std::string>{tool});
    EXPECT_TRUE(host.messages.empty());

    auto none = about::makeDesktopRegistry("");
    EXPECT_FALSE(about::GetKeyValue(*none, about::kLocalMachine, kPathKey, "PATH", text));
    FakeSysInfoHost bare;
    about::StartSysInfo(*none, bare);
    EXPECT_TRUE(bare.starts.empty());
    EXPECT_TRUE(bare.fileTests.empty());
    EXPECT_EQ(bare.messages, std::vector<std::string>{kUnavailable});
}

TEST_F(DesktopToolTest, PlatformRegistryLooksOnTheProcessPath)
{
    const std::string tool = program("a", "kinfocenter");
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    ::setenv("PATH", folder("a").c_str(), 1);
    auto registry = about::platformRegistry();
    ::setenv("PATH", saved.c_str(), 1);
    std::string text;
    EXPECT_TRUE(about::GetKeyValue(*registry, about::kLocalMachine, kPathKey, "PATH", text));
    EXPECT_EQ(text, tool);
}

} // namespace
