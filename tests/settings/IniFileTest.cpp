#include "settings/IniFile.h"

#include <gtest/gtest.h>

namespace {

const char* const kSample = "; kept comment\r\n"
                            "[Settings]\r\n"
                            "Name = Alice \r\n"
                            "quoted=\"a b\"\r\n"
                            "name=second copy\r\n"
                            "unknown=stays\r\n"
                            "\r\n"
                            "[数据]\n"
                            "键=值\n";

TEST(IniFile, ReadsLikeTheProfileFunctions)
{
    const IniFile ini = IniFile::parse(kSample);
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"settings", "NAME", "Alice"}, // names ignore case, value trimmed, first copy wins
        {"Settings", "quoted", "a b"}, // enclosing quotes removed
        {"数据", "键", "值"},          // LF-only lines and Chinese names
        {"Settings", "missing", std::nullopt},
        {"nosuch", "Name", std::nullopt},
        {"数据", "unknown", std::nullopt}, // keys belong to their own section only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.find(c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
    EXPECT_EQ(ini.value("Settings", "missing"), "");
}

TEST(IniFile, WritesInPlaceAppendsToSectionAndKeepsOtherLines)
{
    IniFile ini = IniFile::parse(kSample);
    ini.setValue("SETTINGS", "name", "Bob");    // existing key: rewritten where it stands
    ini.setValue("Settings", "new", "1");       // new key: end of its section, before the blank line
    ini.setValue("工具", "人工QQ", "真");       // new section: appended
    ini.setValue("数据", "键", "line1\r\nx=y"); // a line break cannot smuggle in another key
    EXPECT_EQ(ini.serialise(), "; kept comment\r\n"
                               "[Settings]\r\n"
                               "Name=Bob\r\n"
                               "quoted=\"a b\"\r\n"
                               "name=second copy\r\n"
                               "unknown=stays\r\n"
                               "new=1\r\n"
                               "\r\n"
                               "[数据]\r\n"
                               "键=line1x=y\r\n"
                               "[工具]\r\n"
                               "人工QQ=真\r\n");
    EXPECT_EQ(IniFile::parse(ini.serialise()).value("数据", "x"), "");
}

TEST(IniFile, EmptyFileGetsSectionsInOrderOfWriting)
{
    IniFile ini;
    ini.setValue("设置", "a", "1");
    ini.setValue("数据", "b", "");
    ini.setValue("设置", "c", "3");
    EXPECT_EQ(ini.serialise(), "[设置]\r\na=1\r\nc=3\r\n[数据]\r\nb=\r\n");
    EXPECT_EQ(ini.find("数据", "b"), std::optional<std::string>(""));
}

} // namespace
