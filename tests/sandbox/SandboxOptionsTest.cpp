#include "world/SandboxOptions.h"

#include <gtest/gtest.h>

namespace {

std::optional<SandboxOptions> parse(std::vector<std::string> args, std::string& error)
{
    args.insert(args.begin(), "xuediao-sandbox");
    return SandboxOptions::parse(args, error);
}

TEST(SandboxOptionsTest, BadCommandLinesAreRefusedWithTheReason)
{
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--deals", "0"}, "--deals needs a positive whole number, not 0"},
        {{"--deals", "3x"}, "--deals needs a positive whole number, not 3x"},
        {{"--timeout", "-5"}, "--timeout needs a positive whole number, not -5"},
        {{"--root"}, "--root needs a value"},
        {{"--fast"}, "unknown option --fast"},
        {{"--conversion", "fastest"}, "--conversion takes documented or current, not fastest"},
        {{"--desktop", "wayland"}, "--desktop takes sim or x11, not wayland"},
        {{"--qq-via", "window"}, "--qq-via takes bot or windows, not window"},
        {{"--qq-via"}, "--qq-via needs a value"},
        {{"--qq-groups", "A"}, "the classes, groups and [desktop] settings are for --desktop x11"},
        {{"--desktop", "x11"}, "--desktop x11 needs --qq-groups or --wechat-groups"},
        {{"--desktop", "x11", "--qq-groups", "A,,B"},
         "--qq-groups takes group names separated by commas, none of them empty"},
        {{"--desktop", "x11", "--wechat-groups", "D", "--desktop-setting", "relay_base=http://x"},
         "--desktop-setting takes KEY=VALUE with a key of [desktop], not relay_base=http://x"},
        {{"--day", "2"}, "--day takes 3 to 24 hours, not 2"},
        {{"--day", "25"}, "--day takes 3 to 24 hours, not 25"},
        {{"--day", "24", "--speed", "3601"}, "--speed takes 1 to 3600, not 3601"},
        {{"--bot-restrictive", "14:00-16:00"},
         "--bot-restrictive follows the clock of a day: it needs --day"},
        {{"--day", "24", "--bot-restrictive", "14:00"},
         "--bot-restrictive takes HH:MM-HH:MM (two different times) or off, not 14:00"},
        {{"--day", "24", "--bot-restrictive", "14:00-24:00"},
         "--bot-restrictive takes HH:MM-HH:MM (two different times) or off, not 14:00-24:00"},
        {{"--day", "24", "--bot-restrictive", "9:00-11:00"},
         "--bot-restrictive takes HH:MM-HH:MM (two different times) or off, not 9:00-11:00"},
        {{"--day", "24", "--bot-restrictive", "10:00-10:00"},
         "--bot-restrictive takes HH:MM-HH:MM (two different times) or off, not 10:00-10:00"},
        {{"--day", "24", "--deals", "3"},
         "--day runs the simulated desktop with deals of its own: no --desktop x11 or --deals"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.args, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

TEST(SandboxOptionsTest, GoodCommandLinesAreRead)
{
    std::string error;
    const auto options =
        parse({"--headless", "--deals", "2", "--timeout", "999999999", "--root", "/tmp/w"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->headless);
    EXPECT_EQ(options->deals, 2u);
    EXPECT_EQ(options->timeoutSeconds, SandboxOptions::kMaxTimeoutSeconds);
    EXPECT_EQ(options->root, std::filesystem::path("/tmp/w"));
    EXPECT_FALSE(options->help);
    EXPECT_FALSE(options->currentConversion);
    const auto current = parse({"--conversion", "current"}, error);
    ASSERT_TRUE(current) << error;
    EXPECT_TRUE(current->currentConversion);

    const auto rehearsal =
        parse({"--desktop", "x11", "--qq-class", "hexchat", "--qq-groups", " #a , #b", "--wechat-class",
               "wechat", "--wechat-groups", "D", "--desktop-setting", "qq_input=foreground"},
              error);
    ASSERT_TRUE(rehearsal) << error;
    EXPECT_EQ(rehearsal->desktop, SandboxOptions::Desktop::X11);
    EXPECT_EQ(rehearsal->qqGroups, (std::vector<std::string>{"#a", "#b"}));
    EXPECT_EQ(rehearsal->weChatGroups, std::vector<std::string>{"D"});
    ServiceConfig services;
    rehearsal->applyDesktopSettings(services);
    EXPECT_EQ(services.qqChatClass, "hexchat");
    EXPECT_EQ(services.wechatMainClass, "wechat");
    EXPECT_EQ(services.wechatChatClass, "wechat");
    EXPECT_EQ(services.qqInput, "foreground");

    // A day's time limit follows its length and speed unless one is given.
    const auto day = parse({"--day", "24", "--speed", "480"}, error);
    ASSERT_TRUE(day) << error;
    EXPECT_EQ(day->dayHours, 24);
    EXPECT_EQ(day->speed, 480);
    EXPECT_EQ(day->timeoutSeconds, 2 * 24 * 3600 / 480 + 120);
    // The day's bot is restrictive in the afternoon unless told otherwise.
    EXPECT_EQ(day->botRestrictive, (SandboxOptions::DayRange{14 * 60, 16 * 60}));
    const auto night = parse({"--day", "24", "--bot-restrictive", "22:30-07:15"}, error);
    ASSERT_TRUE(night) << error;
    EXPECT_EQ(night->botRestrictive, (SandboxOptions::DayRange{22 * 60 + 30, 7 * 60 + 15}));
    const auto never = parse({"--day", "24", "--bot-restrictive", "off"}, error);
    ASSERT_TRUE(never) << error;
    EXPECT_FALSE(never->botRestrictive);
    EXPECT_FALSE(parse({"--headless"}, error)->botRestrictive);
    const auto limited = parse({"--timeout", "50", "--day", "24"}, error);
    ASSERT_TRUE(limited) << error;
    EXPECT_EQ(limited->timeoutSeconds, 50);

    const auto help = parse({"--help"}, error);
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->help);
}

// The simulated world posts its QQ groups through the bot unless told otherwise; a rehearsal is
// about the desktop's windows, so it pastes into them unless told otherwise.
TEST(SandboxOptionsTest, QqGroupsGoThroughTheBotExceptInARehearsal)
{
    using Via = SandboxOptions::QqVia;
    const struct {
        std::vector<std::string> args;
        Via via;
    } cases[] = {
        {{}, Via::Bot},
        {{"--qq-via", "windows"}, Via::Windows},
        {{"--qq-via", "bot"}, Via::Bot},
        {{"--day", "3", "--qq-via", "windows"}, Via::Windows},
        {{"--day", "3"}, Via::Bot},
        {{"--desktop", "x11", "--qq-groups", "A"}, Via::Windows},
        {{"--qq-via", "bot", "--desktop", "x11", "--qq-groups", "A"}, Via::Bot},
        {{"--desktop", "x11", "--qq-groups", "A", "--qq-via", "windows"}, Via::Windows},
        // The last one given counts, as for the other options.
        {{"--qq-via", "windows", "--qq-via", "bot"}, Via::Bot},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto options = parse(c.args, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->qqVia, c.via) << ::testing::PrintToString(c.args);
    }
}

} // namespace
