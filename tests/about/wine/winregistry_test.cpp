// SPDX-License-Identifier: GPL-3.0-or-later
// The registry reader against the real Windows registry (run under Wine): the
// test seeds the exact bytes it reads back into its own fresh prefix.
#include "about/keyvalue.h"
#include "about/sysinfo.h"
#include "about/winregistry.h"
#include "fakesysinfohost.h"
#include "recordingregistry.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// A failed check is counted and the run goes on, so one run reports all failures. main() turns the
// total into the exit status.
int g_failures = 0;
// Set before the checks of each case, so that a failure line names the case it belongs to.
std::string g_case;

void expect(bool ok, const char* what, int line)
{
    if (!ok) {
        ++g_failures;
        std::printf("FAIL [%s] line %d: %s\n", g_case.c_str(), line, what);
    }
}
// A macro, so that the text of the condition and its line number reach the report. A comma outside
// parentheses would split the condition into two arguments.
#define EXPECT(condition) expect((condition), #condition, __LINE__)

// The same key in two forms: wide for seeding through the Windows API, narrow for the reader under
// test. They must stay equal, or the reader would look elsewhere.
const wchar_t kTestKeyW[] = L"SOFTWARE\\Quelvar Test";
const char kTestKey[] = "SOFTWARE\\Quelvar Test";

// Opens the key if it exists and otherwise creates it. The caller must close the handle. A failure
// here ends the program with status 2, which tells a broken setup from failed checks (status 1).
HKEY createKey(const wchar_t* path)
{
    HKEY key = nullptr;
    const LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) {
        std::printf("cannot create key (%ld)\n", rc);
        std::exit(2);
    }
    return key;
}

// Stores exactly `bytes` bytes of data. RegSetValueExW adds a NUL to string data
// when the character after it is 0, so the buffer carries a non-NUL one there.
void seed(const wchar_t* keyPath, const wchar_t* name, DWORD type, const void* data, DWORD bytes)
{
    std::vector<unsigned char> buffer(static_cast<const unsigned char*>(data),
                                      static_cast<const unsigned char*>(data) + bytes);
    // The two bytes form one UTF-16 'X' behind the data. For the 8 characters of "C:\Tools" the
    // buffer holds 18 bytes, of which only the first 16 are passed on.
    buffer.push_back('X');
    buffer.push_back(0);
    HKEY key = createKey(keyPath);
    const LONG rc = RegSetValueExW(key, name, 0, type, buffer.data(), bytes);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) {
        std::printf("cannot set value (%ld)\n", rc);
        std::exit(2);
    }
}

void seedText(const wchar_t* keyPath, const wchar_t* name, DWORD type, const std::wstring& text)
{
    // The size counts each character in the string, including NULs written in the literal, and
    // adds no terminator. A case thus decides for itself whether its value ends in a NUL.
    seed(keyPath, name, type, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

void removeValue(const wchar_t* keyPath, const wchar_t* name)
{
    HKEY key = createKey(keyPath);
    // The result is ignored because a value that is already absent is just as good. The key itself
    // exists afterwards, so a later read fails on the value and not on the key.
    RegDeleteValueW(key, name);
    RegCloseKey(key);
}

// Every key GetKeyValue opened is closed on the real registry: closing it again is refused.
bool reallyClosed(const RecordingRegistry& recorded)
{
    for (const RecordingRegistry::Open& open : recorded.opens) {
        // Opens that failed have no handle to close. Windows can hand out a closed handle's number
        // again, so this check belongs directly after the read, before other keys are opened.
        if (open.result == ERROR_SUCCESS && RegCloseKey(reinterpret_cast<HKEY>(open.key)) != ERROR_INVALID_HANDLE)
            return false;
    }
    return true;
}

// One stored value and what GetKeyValue must make of it, both in its result and in the text it
// leaves behind.
struct Case {
    const char* name;
    DWORD type;
    std::wstring text; // stored as UTF-16; read back as ANSI bytes
    bool expectedResult;
    std::string expectedText; // KeyVal holds "before" on entry
};

void readValues()
{
    // The s suffix keeps the NULs inside the literals. One trailing NUL is dropped and an inner
    // one stays: "ab\0cd\0" reads as the five characters "ab\0cd". 1024 characters still fit, with
    // or without a NUL among them, while 1101 fail and empty the text. The expandable type reports
    // success yet leaves "before" in place.
    const std::vector<Case> cases = {
        {"SzWithItsNul", REG_SZ, L"C:\\Tools\\msinfo32.exe\0"s, true, "C:\\Tools\\msinfo32.exe"},
        {"SzWithoutNul", REG_SZ, L"C:\\Tools"s, true, "C:\\Tools"},
        {"SzNulInsideStays", REG_SZ, L"ab\0cd\0"s, true, "ab\0cd"s},
        {"SzEmpty", REG_SZ, L"\0"s, true, ""},
        {"SzFillingTheBufferWithoutNul", REG_SZ, std::wstring(1024, L'x'), true, std::string(1024, 'x')},
        {"SzFillingTheBufferWithNul", REG_SZ, std::wstring(1023, L'x') + L'\0', true, std::string(1023, 'x')},
        {"SzOverTheBuffer", REG_SZ, std::wstring(1100, L'x') + L'\0', false, ""},
        {"ExpandSzLeavesTextAlone", REG_EXPAND_SZ, L"%SystemRoot%\\system32\\msinfo32.exe\0"s, true, "before"},
    };
    for (const Case& c : cases) {
        g_case = c.name;
        // Each case overwrites the same value, type included, so nothing of the previous case
        // remains.
        seedText(kTestKeyW, L"Valor", c.type, c.text);
        about::WinRegistry windows;
        RecordingRegistry registry(windows);
        std::string text = "before";
        EXPECT(about::GetKeyValue(registry, about::kLocalMachine, kTestKey, "Valor", text) == c.expectedResult);
        EXPECT(text == c.expectedText);
        EXPECT(registry.opens.size() == 1 && registry.opens[0].result == ERROR_SUCCESS);
        EXPECT(reallyClosed(registry));
    }
}

void readDwords()
{
    struct Dword {
        const char* name;
        unsigned char bytes[4];
        const char* literal;
    };
    // The bytes are stored lowest first: B3 A2 01 00 is the number 1A2B3. The literal has no fixed
    // width, as 5 reads as "&h00005" with five digits and 12000034 keeps its eight.
    const Dword cases[] = {
        {"DwordTopByteZero", {0xB3, 0xA2, 0x01, 0x00}, "&h1A2B3"},
        {"DwordAllBytes", {0x34, 0x00, 0x00, 0x12}, "&h12000034"},
        {"DwordSmall", {0x05, 0x00, 0x00, 0x00}, "&h00005"},
    };
    for (const Dword& c : cases) {
        g_case = c.name;
        seed(kTestKeyW, L"Numero", REG_DWORD, c.bytes, 4);
        about::WinRegistry registry;
        std::string text;
        EXPECT(about::GetKeyValue(registry, about::kLocalMachine, kTestKey, "Numero", text));
        EXPECT(text == c.literal);
    }
}

void failToRead()
{
    about::WinRegistry windows;
    {
        g_case = "MissingKey";
        RecordingRegistry registry(windows);
        std::string text = "before";
        EXPECT(!about::GetKeyValue(registry, about::kLocalMachine, "SOFTWARE\\Quelvar No Such Key", "Valor", text));
        EXPECT(text.empty());
        EXPECT(registry.opens.size() == 1 && registry.opens[0].result == ERROR_FILE_NOT_FOUND);
        // Once opening the key has failed, no query may follow, as there is no handle to use.
        EXPECT(registry.queries.empty());
    }
    {
        g_case = "MissingValue";
        // Makes the result independent of earlier runs in the same prefix, and makes sure that the
        // key is there.
        removeValue(kTestKeyW, L"Ausente");
        RecordingRegistry registry(windows);
        std::string text = "before";
        EXPECT(!about::GetKeyValue(registry, about::kLocalMachine, kTestKey, "Ausente", text));
        EXPECT(text.empty());
        EXPECT(reallyClosed(registry));
    }
    {
        g_case = "ZeroBytes";
        // The length 0 stores a value that exists but has no data, which is a different case from
        // a missing value.
        seed(kTestKeyW, L"Vazio", REG_BINARY, "", 0);
        RecordingRegistry registry(windows);
        std::string text = "before";
        bool threw = false;
        try {
            about::GetKeyValue(registry, about::kLocalMachine, kTestKey, "Vazio", text);
        } catch (const std::invalid_argument&) {
            threw = true;
        }
        EXPECT(threw);
        // Unlike the two failures above, which empty the text, the exception leaves it as it was.
        // The key must be closed on this path as well.
        EXPECT(text == "before");
        EXPECT(reallyClosed(registry));
    }
}

// The lookups on the real registry, with Windows' separator before the file name.
void startSysInfo()
{
    const wchar_t pathKey[] = L"SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
    const wchar_t folderKey[] = L"SOFTWARE\\Microsoft\\Shared Tools Location";
    about::WinRegistry registry;
    {
        g_case = "StartFromFolder";
        // With PATH gone, the lookup has to fall back on the folder value.
        removeValue(pathKey, L"PATH");
        seedText(folderKey, L"MSINFO", REG_SZ, L"C:\\windows\\system32\0"s);
        FakeSysInfoHost host;
        host.files = host.programs = {"C:\\windows\\system32\\MSINFO32.EXE"};
        about::StartSysInfo(registry, host);
        // The folder is joined to the file name with one backslash, and the result is tested for
        // existence before it is started.
        EXPECT(host.fileTests == std::vector<std::string>{"C:\\windows\\system32\\MSINFO32.EXE"});
        EXPECT(host.starts == std::vector<std::string>{"C:\\windows\\system32\\MSINFO32.EXE"});
        EXPECT(host.messages.empty());
    }
    {
        g_case = "StartFromPath";
        // The folder value from the previous block is still in the registry, so this also shows
        // that PATH takes precedence.
        seedText(pathKey, L"PATH", REG_SZ, L"C:\\Program Files\\Tools\\msinfo32.exe\0"s);
        FakeSysInfoHost host;
        host.programs = {"C:\\Program Files\\Tools\\msinfo32.exe"};
        about::StartSysInfo(registry, host);
        // A program named by PATH is started without a file test, and its path stays in one piece
        // despite the space.
        EXPECT(host.fileTests.empty());
        EXPECT(host.starts == std::vector<std::string>{"C:\\Program Files\\Tools\\msinfo32.exe"});
        EXPECT(host.messages.empty());
    }
    {
        g_case = "NeitherValue";
        // Both values were seeded by the blocks above and have to go before the lookup can come up
        // empty.
        removeValue(pathKey, L"PATH");
        removeValue(folderKey, L"MSINFO");
        FakeSysInfoHost host;
        about::StartSysInfo(registry, host);
        EXPECT(host.starts.empty());
        EXPECT(host.messages == std::vector<std::string>{"System Information Is Unavailable At This Time"});
    }
}

} // namespace

int main()
{
    readValues();
    readDwords();
    failToRead();
    startSysInfo();
    std::printf("%s: %d failure(s)\n", g_failures == 0 ? "PASS" : "FAIL", g_failures);
    // Status 0 only if no check failed in any of the four groups.
    return g_failures == 0 ? 0 : 1;
}
