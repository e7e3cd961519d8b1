/*
 * Feeds a chat window a hand-made list of messages from the QQ client, a QQ bot and WeChat, then
 * reads back the HTML and label text its Qt widgets hold. An environment registered during static
 * initialisation creates the QApplication before the tests run, since widgets cannot exist without
 * one. The window pulls messages through a callback, so the test changes the list and calls
 * refresh() to see the effect.
 */
#include "world/ChatWindow.h"

#include "fakes/TempDir.h"
#include "platform/sim/SimDesktop.h"
#include "settings/FileUtil.h"
#include "world/DeliveryCheck.h"
#include "world/SamplePicture.h"

#include <QApplication>
#include <QLabel>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class WidgetApp : public testing::Environment {
public:
    void SetUp() override
    {
        // The 0 keeps a platform already set in the environment, so offscreen is only the default.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    // QApplication refers to argc and argv for its whole life, so they are members and not locals
    // of SetUp.
    int m_argc = 1;
    char m_name[16] = "chat_tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

// GoogleTest takes ownership of the environment and deletes it, so nothing here may.
[[maybe_unused]] testing::Environment* const kWidgetApp = testing::AddGlobalTestEnvironment(new WidgetApp);

// A QQ group posted through the bot shows what the bot's group received, its pictures as
// pictures, and what still reached the group's window in the QQ client; nothing of other groups.
TEST(ChatWindowTest, ABotGroupShowsTheBotsMessagesWithTheirPictures)
{
    TempDir dir;
    const SampleDeal deal = SampleDeal::catalogue().front();
    const std::string picture = (dir.path() / "qqbot-1.png").string();
    ASSERT_TRUE(FileUtil::writeFileAtomic(picture, SamplePicture::draw(deal)));
    const std::string group = "QQ·好物分享群";
    // Three of these five belong in the window: the bot's picture, the bot's text and the QQ
    // announcement. Hence the count of 3 below, and 4 once another arrives.
    std::vector<SimMessage> delivered = {
        {DeliveryCheck::kQqBot, group, "", {picture}, 0},
        {DeliveryCheck::kQqBot,
         group,
         "【沙盒好物】" + deal.item.title + "\n下单：https://s.click.test/1",
         {},
         0},
        {SimDesktop::kQq, group, "【沙盒公告】晚安", {}, 0},
        {DeliveryCheck::kQqBot, "QQ·闲聊群", "别的群", {}, 0},
        {SimDesktop::kWeChat, group, "微信里的同名群", {}, 0},
    };
    ChatWindow window([&] { return delivered; }, {{DeliveryCheck::kQqBot, group}});
    window.refresh();

    // The view is found by its object name, which has to equal the group's name.
    auto* view = window.findChild<QTextBrowser*>(QString::fromStdString(group));
    ASSERT_NE(view, nullptr);
    const QString html = view->toHtml();
    EXPECT_TRUE(html.contains(QUrl::fromLocalFile(QString::fromStdString(picture)).toString()))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QString::fromStdString(deal.item.title)));
    EXPECT_TRUE(html.contains(QStringLiteral("经QQ机器人")));
    EXPECT_TRUE(html.contains(QStringLiteral("【沙盒公告】晚安")));
    EXPECT_FALSE(html.contains(QStringLiteral("别的群")));
    EXPECT_FALSE(html.contains(QStringLiteral("微信里的同名群")));
    const auto labels = window.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_TRUE(labels[0]->text().contains(QStringLiteral("QQ机器人"))) << labels[0]->text().toStdString();
    EXPECT_TRUE(labels[0]->text().contains(QStringLiteral("收到 3 条"))) << labels[0]->text().toStdString();

    // What arrives later is added once.
    delivered.push_back({DeliveryCheck::kQqBot, group, "第二条", {}, 0});
    window.refresh();
    window.refresh();
    EXPECT_EQ(view->toHtml().count(QStringLiteral("第二条")), 1);
    EXPECT_TRUE(labels[0]->text().contains(QStringLiteral("收到 4 条")));
}

} // namespace
