#include "channels/DesktopProfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

TEST(DesktopProfileTest, TheFilesDefaultsAreTheProfilesDefaults)
{
    std::vector<std::string> problems;
    EXPECT_EQ(DesktopProfile::fromServices(ServiceConfig(), &problems), DesktopProfile());
    EXPECT_TRUE(problems.empty());
}

TEST(DesktopProfileTest, EmptyMeansTheDefaultAndWhatCannotBeReadIsSaid)
{
    ServiceConfig services;
    services.qqChatClass.clear();
    services.wechatMainClass = "WeChat";
    services.qqInputBox = " 320 , 20 ";
    services.wechatSendButton = "50;25";
    services.qqMinWindowSize = "-1";
    services.qqPictures = "HTML";
    services.wechatPictures = "inline";
    services.qqInput = "foreground";
    services.wechatInput = "";
    services.qqSendKeys = " Ctrl + Enter ";
    services.wechatSendKeys = "Shift+Enter";

    std::vector<std::string> problems;
    const DesktopProfile p = DesktopProfile::fromServices(services, &problems);
    EXPECT_EQ(p.qqClass, "QQ");
    EXPECT_EQ(p.wechatMainClass, "WeChat");
    EXPECT_EQ(p.qqInputBox.x, 320);
    EXPECT_EQ(p.qqInputBox.y, 20);
    EXPECT_EQ(p.wechatSendButton.x, 50);
    EXPECT_EQ(p.qqMinWindowSize, 400);
    EXPECT_EQ(p.qqPictures, PictureMode::Html);
    EXPECT_EQ(p.wechatPictures, PictureMode::Separate);
    EXPECT_EQ(p.qqInput, InputMode::Foreground);
    EXPECT_EQ(p.wechatInput, InputMode::Background);
    EXPECT_EQ(p.qqSendKeys, SendKeys::CtrlEnter);
    EXPECT_EQ(p.wechatSendKeys, SendKeys::Enter);
    EXPECT_THAT(
        problems,
        ElementsAre(
            "config/services.ini [desktop] qq_min_window_size=-1 无法识别，已改用默认值：400",
            "config/services.ini [desktop] wechat_send_button=50;25 无法识别，已改用默认值：50,25",
            "config/services.ini [desktop] wechat_pictures=inline 无法识别，已改用默认值：separate",
            "config/services.ini [desktop] wechat_send_keys=Shift+Enter 无法识别，已改用默认值：Enter"));
}

TEST(WindowClassTest, MatchesEitherPartOfTheClassInAnyCase)
{
    const auto window = [](std::string instance, std::string windowClass) {
        WindowInfo w;
        w.instanceName = std::move(instance);
        w.className = std::move(windowClass);
        return w;
    };
    const WindowInfo qq = window("qq", "QQ");
    const WindowInfo hexchat = window("hexchat", "Hexchat");
    EXPECT_TRUE(WindowClass::is(qq, "qq"));
    EXPECT_TRUE(WindowClass::is(qq, "Qq"));
    EXPECT_TRUE(WindowClass::is(hexchat, "HEXCHAT"));
    EXPECT_FALSE(WindowClass::is(hexchat, "hex"));
    EXPECT_TRUE(WindowClass::holds(hexchat, "hex"));
    EXPECT_FALSE(WindowClass::holds(qq, "wechat"));
}

} // namespace
