#include "settings/Settings.h"
#include "settings/SettingsSchema.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace {

TEST(Settings, ControlNamesReachTheirFields)
{
    Settings s;
    EXPECT_EQ(s.text("编辑框_群之间等待1"), "3");
    EXPECT_TRUE(s.flag("选择框_没券不进行转发"));
    EXPECT_EQ(s.text("编辑框_优先发送命令"), "优先发送");
    EXPECT_EQ(s.number("编辑框_云端价格后"), 200);

    *s.findText("编辑框_群之间等待2") = "45";
    *s.findFlag("选择框_手淘") = true;
    EXPECT_EQ(s.编辑框_群之间等待2, "45");
    EXPECT_TRUE(s.选择框_手淘);

    EXPECT_EQ(s.findText("选择框_手淘"), nullptr); // a flag is no text
    EXPECT_EQ(s.findFlag("编辑框_联盟账号"), nullptr);
    EXPECT_EQ(s.findText("没有这个控件"), nullptr);
    EXPECT_EQ(SettingsSchema::form("编辑框_联盟密码"), SettingsSchema::Form::Secret);
    EXPECT_EQ(SettingsSchema::form("组合框_pid日记"), SettingsSchema::Form::Combo);
}

TEST(Settings, EveryKeyAndFileIsDistinct)
{
    std::set<std::string> keys;
    for (const auto& key : SettingsSchema::iniKeys()) {
        EXPECT_TRUE(keys.insert(std::string(key.section) + "/" + std::string(key.key)).second) << key.key;
        EXPECT_TRUE(SettingsSchema::form(key.control).has_value()) << key.control;
    }
    std::set<std::string_view> files;
    for (const auto& file : SettingsSchema::optionFiles()) {
        EXPECT_TRUE(files.insert(file.file).second) << file.file;
    }
    EXPECT_EQ(SettingsSchema::optionFilesSaveOrder().size(), SettingsSchema::optionFiles().size());
    EXPECT_EQ(SettingsSchema::listsLoadOrder().size(), SettingsSchema::lists().size());
}

TEST(Settings, TextThatIsNotANumberCountsAsZero)
{
    const std::pair<const char*, int> cases[] = {
        {"12", 12},
        {" 7", 7},
        {"-2", -2},
        {"3.5", 3},
        {"abc", 0},
        {"", 0},
        {"5秒", 5},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Settings::toNumber(text), expected) << text;
    }
}

} // namespace
