// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/keyvalue.h"
#include "about/memoryregistry.h"
#include "recordingregistry.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

using namespace std::string_literals;

namespace {

constexpr char kKey[] = "SOFTWARE\\Quelvar Test";
constexpr char kValue[] = "Valor";

enum class Stored { Value, KeyOnly, Nothing };

struct Case {
    const char* name;
    Stored stored;
    std::uint32_t type;
    std::string data;
    bool expectedResult;
    std::string expectedText; // KeyVal holds "before" on entry
};

const Case kCases[] = {
    {"SzWithItsNul", Stored::Value, about::kTypeSz, "C:\\Tools\\msinfo32.exe\0"s, true, "C:\\Tools\\msinfo32.exe"},
    {"SzWithoutNul", Stored::Value, about::kTypeSz, "C:\\Tools"s, true, "C:\\Tools"},
    {"SzNulInsideStays", Stored::Value, about::kTypeSz, "ab\0cd\0"s, true, "ab\0cd"s},
    {"SzOnlyOneOfTwoNulsDropped", Stored::Value, about::kTypeSz, "ab\0\0"s, true, "ab\0"s},
    {"SzEmpty", Stored::Value, about::kTypeSz, "\0"s, true, ""},
    {"SzFillingTheBuffer", Stored::Value, about::kTypeSz, std::string(1024, 'x'), true, std::string(1024, 'x')},
    {"SzOneByteOverTheBuffer", Stored::Value, about::kTypeSz, std::string(1025, 'x'), false, ""},
    {"DwordTopByteZero", Stored::Value, about::kTypeDword, "\xB3\xA2\x01\x00"s, true, "&h1A2B3"},
    {"DwordAllBytes", Stored::Value, about::kTypeDword, "\x34\x00\x00\x12"s, true, "&h12000034"},
    {"DwordSmall", Stored::Value, about::kTypeDword, "\x05\x00\x00\x00"s, true, "&h00005"},
    {"DwordTopByteBelowSixteen", Stored::Value, about::kTypeDword, "\xFF\x00\x00\x0A"s, true, "&hA0000FF"},
    {"ExpandSzLeavesTextAlone", Stored::Value, about::kTypeExpandSz, "%SystemRoot%\\x.exe\0"s, true, "before"},
    {"BinaryLeavesTextAlone", Stored::Value, about::kTypeBinary, "\x01\x02"s, true, "before"},
    {"MissingValue", Stored::KeyOnly, 0, "", false, ""},
    {"MissingKey", Stored::Nothing, 0, "", false, ""},
};

// A failing row names itself.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

class GetKeyValueCase : public ::testing::TestWithParam<Case> {};

TEST_P(GetKeyValueCase, ReadsAsTextAndClosesTheKey)
{
    const Case& c = GetParam();
    about::MemoryRegistry memory;
    if (c.stored == Stored::Value)
        memory.setValue(about::kLocalMachine, kKey, kValue, c.type, c.data);
    else if (c.stored == Stored::KeyOnly)
        memory.addKey(about::kLocalMachine, kKey);
    RecordingRegistry registry(memory);

    std::string text = "before";
    EXPECT_EQ(about::GetKeyValue(registry, about::kLocalMachine, kKey, kValue, text), c.expectedResult);
    EXPECT_EQ(text, c.expectedText);

    ASSERT_EQ(registry.opens.size(), 1u);
    EXPECT_EQ(registry.opens[0].root, 0x80000002u);
    EXPECT_EQ(registry.opens[0].options, 0u);
    EXPECT_EQ(registry.opens[0].access, 0x20019u); // KEY_READ
    if (c.stored != Stored::Nothing) {
        ASSERT_EQ(registry.queries.size(), 1u);
        EXPECT_EQ(registry.queries[0].name, kValue);
        EXPECT_EQ(registry.queries[0].sizeOnEntry, 1024u);
        EXPECT_TRUE(registry.queries[0].bufferZeroed);
    }
    EXPECT_TRUE(registry.allClosed());
    EXPECT_EQ(memory.openKeyCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Values, GetKeyValueCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

struct TypeCase {
    const char* name;
    std::uint32_t type;
};

const TypeCase kEmptyTypes[] = {
    {"Sz", about::kTypeSz},
    {"Dword", about::kTypeDword},
    {"Binary", about::kTypeBinary},
};

// A failing row names itself.
void PrintTo(const TypeCase& row, std::ostream* out) { *out << row.name; }

class GetKeyValueZeroBytes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(GetKeyValueZeroBytes, ThrowsAfterClosingTheKey)
{
    about::MemoryRegistry memory;
    memory.setValue(about::kLocalMachine, kKey, kValue, GetParam().type, "");
    RecordingRegistry registry(memory);
    std::string text = "before";
    EXPECT_THROW(about::GetKeyValue(registry, about::kLocalMachine, kKey, kValue, text), std::invalid_argument);
    EXPECT_EQ(text, "before");
    EXPECT_TRUE(registry.allClosed());
    EXPECT_EQ(memory.openKeyCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Types, GetKeyValueZeroBytes, ::testing::ValuesIn(kEmptyTypes),
                         [](const ::testing::TestParamInfo<TypeCase>& row) { return std::string(row.param.name); });

// Names are found as the platform finds them, whatever their case.
TEST(GetKeyValue, KeyAndValueNamesIgnoreCase)
{
    about::MemoryRegistry memory;
    memory.setValue(about::kLocalMachine, "SOFTWARE\\Microsoft\\Shared Tools\\MSInfo", "Path", about::kTypeSz,
                    "/usr/bin/hardinfo\0"s);
    std::string text;
    EXPECT_TRUE(about::GetKeyValue(memory, about::kLocalMachine, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH",
                                   text));
    EXPECT_EQ(text, "/usr/bin/hardinfo");
}

// The registry refuses write rights under HKEY_LOCAL_MACHINE to ordinary users;
// asking for the old 0x2003F would make every read fail there.
TEST(MemoryRegistry, RefusesKeysOpenedWithWriteRights)
{
    about::MemoryRegistry memory;
    memory.addKey(about::kLocalMachine, kKey);
    about::KeyHandle key = 0;
    EXPECT_EQ(memory.openKey(about::kLocalMachine, kKey, 0, 0x2003F, &key), about::kAccessDenied);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(memory.openKey(about::kLocalMachine, kKey, 0, about::kKeyRead, &key), about::kSuccess);
    EXPECT_NE(key, 0u);
    EXPECT_EQ(memory.closeKey(key), about::kSuccess);
    EXPECT_EQ(memory.closeKey(key), about::kInvalidHandle);
}

TEST(MemoryRegistry, ReportsTheSizeNeededWhenTheBufferIsShort)
{
    about::MemoryRegistry memory;
    memory.setValue(about::kLocalMachine, kKey, kValue, about::kTypeSz, "abcdef\0"s);
    about::KeyHandle key = 0;
    ASSERT_EQ(memory.openKey(about::kLocalMachine, kKey, 0, about::kKeyRead, &key), about::kSuccess);
    unsigned char data[4] = {};
    std::uint32_t type = 0;
    std::uint32_t size = sizeof data;
    EXPECT_EQ(memory.queryValue(key, kValue, &type, data, &size), about::kMoreData);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(memory.queryValue(key, kValue, &type, nullptr, &size), about::kSuccess);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(type, about::kTypeSz);
    memory.closeKey(key);
}

} // namespace
