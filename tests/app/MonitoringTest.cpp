// QQ-group monitoring in the running program: the 监控数据 page, the window "选择采集群", the bot
// buttons, and a deal that a member posts in a monitored group of a OneBot bot travelling through
// the bridge, the monitoring server and the engine into the user's QQ group.
#include "GuiTestSupport.h"
#include "TestPlatform.h"
#include "app/Application.h"
#include "app/CoolqActions.h"
#include "app/GuiMessageDialog.h"
#include "app/MainSession.h"
#include "app/MainWindow.h"
#include "fakes/ConversionFakes.h"
#include "fakes/FakeOneBot.h"
#include "helpers/qqbridge/QqBridge.h"
#include "settings/FileUtil.h"
#include "settings/ServiceConfig.h"
#include "sources/LinkClient.h"
#include "text/TextUtil.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <gmock/gmock.h>

namespace fs = std::filesystem;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class MonitoringTest : public ::testing::Test {
protected:
    MonitoringTest() { ensureApplication(); }

    void startProgram()
    {
        m_platform = std::make_unique<TestPlatform>(fs::path(m_dir.path().toStdString()));
        m_app = std::make_unique<Application>(AppPaths(root()), *m_platform, m_dialog, "/nonexistent", 0);
        bool loaded = false;
        m_app->setLoadedHandler([&] { loaded = true; });
        ASSERT_TRUE(m_app->start());
        m_app->openMainWindow();
        ASSERT_TRUE(pumpUntil([&] { return loaded; }));
        find<QAbstractButton>("图形按钮_数据")->click();
        find<QAbstractButton>("超级按钮_监控数据")->click();
    }
    void TearDown() override
    {
        m_client.reset();
        m_app.reset();
    }

    fs::path root() const { return fs::path(m_dir.path().toStdString()) / "xuediao"; }
    MainSession& session() { return *m_app->session(); }
    template <typename T> T* find(const char* name) { return control<T>(session().window(), name); }
    // Newest first.
    std::vector<std::string> logTexts()
    {
        std::vector<std::string> texts;
        for (const LogRow& row : session().log().rows()) {
            texts.push_back(row.text);
        }
        return texts;
    }

    // A bridge as the server sees it: a TCP client that proves the key and reads the commands.
    void connectBridge()
    {
        m_client = std::make_unique<LinkClient>(session().coolq().server().port(), root() / "config");
        ASSERT_TRUE(m_client->prove());
        ASSERT_TRUE(pumpUntil([&] { return find<QLabel>("标签_酷Q")->text() == "酷Q状态：已连接"; }));
    }
    void sendGroups(const std::string& text) { m_client->send(CoolqStream::Type::Groups, 0, text); }
    // The commands so far are exactly these.
    bool receives(const std::vector<std::string>& commands)
    {
        return m_client->waitFor(CoolqStream::Type::Command, commands.size()) &&
               m_client->commands() == commands;
    }

    QTemporaryDir m_dir;
    GuiMessageDialog m_dialog;
    std::unique_ptr<TestPlatform> m_platform;
    std::unique_ptr<Application> m_app;
    std::unique_ptr<LinkClient> m_client;
};

TEST_F(MonitoringTest, ThePageShowsAndKeepsEveryOption)
{
    startProgram();
    const std::vector<std::pair<const char*, const char*>> buttons = {
        {"按钮_选群", "选群"},
        {"按钮_监控设置生效", "修改设置\n点我生效"},
        {"超级按钮_酷Q免费", "酷Q[免费版]"},
        {"超级按钮_酷Q收费", "酷Q[收费版]"},
        {"选择框_无链接也转发", "没有链接也转发"},
        {"选择框_不转换链接直接发", "不转换链接（注意：是不转换链接，监控到什么就发什么）"},
        {"选择框_优先发送命令", "优先发送命令（监控群发的信息包含命令会优先发送） "
                                "支持多个优先命令，命令内容填写到下方↘↘↘↘↘↘↘↘↘↘↘↘"},
    };
    for (const auto& [name, text] : buttons) {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text().toStdString(), text);
        EXPECT_TRUE(button->isVisible()) << name;
    }
    EXPECT_EQ(find<QLabel>("标签_酷Q")->text(), "酷Q状态：未连接");
    saveArtifact(session().window(), "monitoring-page");

    find<QCheckBox>("选择框_无链接也转发")->click();
    find<QPlainTextEdit>("编辑框_删除指定关键词后面的数据")->setPlainText("领券\n购买");
    const auto settings = session().settings().snapshot();
    EXPECT_TRUE(settings->选择框_无链接也转发);
    EXPECT_EQ(settings->编辑框_删除指定关键词后面的数据, "领券\r\n购买");

    // Saved with the other settings, read back at the next start.
    ASSERT_TRUE(session().settings().save());
    EXPECT_EQ(FileUtil::readFile(root() / "config/sch.qz"), TextUtil::utf8ToGbk("领券\r\n购买"));
    m_app.reset();
    startProgram();
    EXPECT_TRUE(find<QCheckBox>("选择框_无链接也转发")->isChecked());
    EXPECT_EQ(find<QPlainTextEdit>("编辑框_删除指定关键词后面的数据")->toPlainText(), "领券\n购买");
}

TEST_F(MonitoringTest, ChoosingGroupsFromTheBotsList)
{
    startProgram();
    m_dialog.setNextAnswer(MessageDialog::kOk);
    find<QAbstractButton>("按钮_选群")->click();
    ASSERT_EQ(m_dialog.questions().size(), 1U);
    EXPECT_EQ(m_dialog.questions()[0].text, "请先登录酷Q！");

    find<QPlainTextEdit>("编辑框_监控的群")->setPlainText("123456");
    connectBridge();
    find<QAbstractButton>("按钮_选群")->click();
    ASSERT_TRUE(receives({"获取群"}));
    sendGroups("群列表diao123456=-=-=-=好物群\r\n654321=-=-=-=线报群\r\n群列表diao");
    ASSERT_TRUE(pumpUntil([&] { return session().coolq().choiceWindow() != nullptr; }));
    GroupChoiceWindow& window = *session().coolq().choiceWindow();
    ASSERT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "选择采集群");
    auto* list = control<QListWidget>(window, "选择列表框");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "（123456）好物群");
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    saveArtifact(window, "group-choice");

    // 取消选择 changes nothing; 确认选择 replaces the monitored groups with the ticked ones.
    list->item(1)->setCheckState(Qt::Checked);
    control<QAbstractButton>(window, "按钮_取消选择")->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(find<QPlainTextEdit>("编辑框_监控的群")->toPlainText(), "123456");
    find<QAbstractButton>("按钮_选群")->click();
    ASSERT_TRUE(receives({"获取群", "获取群"}));
    sendGroups("群列表diao123456=-=-=-=好物群\r\n654321=-=-=-=线报群\r\n群列表diao");
    ASSERT_TRUE(pumpUntil([&] { return window.isVisible(); }));
    list->item(0)->setCheckState(Qt::Unchecked);
    list->item(1)->setCheckState(Qt::Checked);
    control<QAbstractButton>(window, "按钮_确认选择")->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(find<QPlainTextEdit>("编辑框_监控的群")->toPlainText(), "（654321）线报群\n");
    EXPECT_EQ(session().settings().snapshot()->编辑框_监控的群, "（654321）线报群\r\n");

    // The bridge is told to read its lists again, once they are written.
    find<QAbstractButton>("按钮_监控设置生效")->click();
    ASSERT_TRUE(receives({"获取群", "获取群", "修改配置"}));
    EXPECT_EQ(FileUtil::readFile(root() / "config/qun.qz"), TextUtil::utf8ToGbk("（654321）线报群\r\n"));
}

TEST_F(MonitoringTest, TheBotButtonsStartTheBridgeOfTheirPackage)
{
    startProgram();
    // The bridges among the programs started (the recommended-deals helper starts with the program).
    const auto bridges = [this] {
        std::vector<SimProcess> started = m_platform->sim.processes.processes();
        std::erase_if(started, [](const SimProcess& p) { return !p.program.ends_with("xuediao-qqbridge"); });
        return started;
    };
    find<QAbstractButton>("超级按钮_酷Q免费")->click();
    const auto started = bridges();
    ASSERT_EQ(started.size(), 1U);
    EXPECT_EQ(started[0].program, (root() / "CQair/xuediao-qqbridge").string());
    EXPECT_EQ(started[0].arguments,
              (std::vector<std::string>{"--config", (root() / "CQair/qqbridge.ini").string(), "--server-port",
                                        std::to_string(session().coolq().server().port())}));

    // The other package ends the running bridge first; another program folder's bridge (another
    // account's bot) runs on.
    const int otherFolders =
        m_platform->sim.processes.addRunning("/home/other/xuediao/CQair/xuediao-qqbridge");
    find<QAbstractButton>("超级按钮_酷Q收费")->click();
    ASSERT_EQ(bridges().size(), 3U);
    EXPECT_FALSE(bridges()[0].running);
    EXPECT_EQ(bridges()[1].pid, otherFolders);
    EXPECT_TRUE(bridges()[1].running);
    EXPECT_EQ(bridges()[2].program, (root() / "CQPro/xuediao-qqbridge").string());
    EXPECT_EQ(
        logTexts().front(),
        "正在启动QQ机器人桥接程序（CQPro），它的设置在 CQPro/qqbridge.ini，日志在 CQPro/data/qqbridge.log");
    EXPECT_EQ(logTexts()[1], "已结束正在运行的QQ机器人桥接程序");

    // A bridge that refuses to run says why on its standard error, and the log shows it.
    m_platform->sim.processes.exit(
        bridges()[2].pid, 1, "2027-01-03 18:00:00  配置有误，桥接程序没有启动：access_token 没有填写\n");
    ASSERT_TRUE(pumpUntil([&] { return logTexts().front().starts_with("QQ机器人桥接程序（CQPro）已退出"); }));
    EXPECT_EQ(logTexts().front(), "QQ机器人桥接程序（CQPro）已退出（退出码 1）：2027-01-03 18:00:00  "
                                  "配置有误，桥接程序没有启动：access_token 没有填写");

    fs::remove(root() / "CQair/xuediao-qqbridge");
    m_dialog.setNextAnswer(MessageDialog::kOk);
    find<QAbstractButton>("超级按钮_酷Q免费")->click();
    ASSERT_EQ(m_dialog.questions().size(), 1U);
    EXPECT_THAT(m_dialog.questions()[0].text, HasSubstr("无法启动"));
}

// The bridge asks the bot that the posting uses: the program hands it [qqbot]'s address and token
// on its standard input, never on its command line.
TEST_F(MonitoringTest, TheBridgeIsHandedTheBotOfServicesIni)
{
    ServiceConfig services;
    services.qqBotApiUrl = "http://127.0.0.1:3000/";
    services.qqBotAccessToken = "Bot-Token-7";
    fs::create_directories(root() / "config");
    ASSERT_TRUE(FileUtil::writeFileAtomic(root() / "config/services.ini", services.fileText()));
    startProgram();
    find<QAbstractButton>("超级按钮_酷Q收费")->click();
    std::vector<SimProcess> started = m_platform->sim.processes.processes();
    std::erase_if(started, [](const SimProcess& p) { return !p.program.ends_with("xuediao-qqbridge"); });
    ASSERT_EQ(started.size(), 1U);
    EXPECT_EQ(
        started[0].arguments,
        (std::vector<std::string>{"--config", (root() / "CQPro/qqbridge.ini").string(), "--server-port",
                                  std::to_string(session().coolq().server().port()), "--api-from-stdin"}));
    EXPECT_EQ(started[0].input, "api_url=http://127.0.0.1:3000\naccess_token=Bot-Token-7\n");
    EXPECT_EQ(
        logTexts().front(),
        "正在启动QQ机器人桥接程序（CQPro），它的设置在 CQPro/qqbridge.ini（QQ机器人的接口地址和访问令牌用 "
        "config/services.ini [qqbot] 的），日志在 CQPro/data/qqbridge.log");
}

std::string jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes.toStdString();
}

TEST_F(MonitoringTest, ADealPostedInAMonitoredGroupReachesTheUsersGroup)
{
    ConversionFakes fakes;
    ASSERT_TRUE(fakes.start());
    FakeItem item;
    item.picture = fakes.fileUrl("main.jpg");
    fakes.addFile("main.jpg", jpeg(400, 400));
    fakes.addProduct(item);
    ServiceConfig services;
    fakes.configure(services);
    ASSERT_TRUE(FileUtil::writeFileAtomic(root() / "config/services.ini", services.fileText()));
    ASSERT_TRUE(FileUtil::writeFileAtomic(root() / "config/qun.qz",
                                          TextUtil::utf8ToGbk("（700100200）好物线报群\r\n")));
    startProgram();
    session().settings().update([](Settings& s) {
        s.编辑框_联盟账号 = "账号";
        s.编辑框_联盟密码 = "密码";
        s.编辑框_ccess_token = "fake-session-value";
        s.组合框_pidQQ群 = "QQ群推广(mm_12_34_56)";
        s.选择框_QQ = true;
        s.选择框_开启短连接 = false;
        s.编辑框_群之间等待1 = "0";
        s.编辑框_群之间等待2 = "0";
    });
    session().groupLists().qq().append("我的群");
    m_platform->sim.desktop.openQqChat("我的群");

    FakeOneBot bot;
    bot.setGroups({{"700100200", "好物线报群"}});
    ASSERT_TRUE(bot.start());
    BridgeConfig config;
    config.apiUrl = bot.apiUrl();
    config.eventPort = 0;
    config.serverPort = session().coolq().server().port();
    config.configDir = root() / "config";
    QqBridge bridge(config, [](const std::string&) {});
    ASSERT_TRUE(bridge.start());
    bot.setEventUrl("http://127.0.0.1:" + std::to_string(bridge.eventPort()) + "/");
    ASSERT_TRUE(pumpUntil([&] { return bridge.programConnected(); }));

    bot.postGroupMessage("700100200", "10001",
                         {FakeOneBot::text("加厚保温杯 大容量\r\n"), FakeOneBot::face(14),
                          FakeOneBot::text("下单：https://detail.tmall.com/item.htm?id=" + item.id)});
    ASSERT_TRUE(pumpUntil([&] { return session().pool().size() == 1; }));
    EXPECT_EQ(session().pool().rows()[0].source, "Q群：700100200，发单号：10001");

    find<QAbstractButton>("按钮_开始发送")->click();
    const bool delivered = pumpUntil([&] { return !m_platform->sim.desktop.delivered("我的群").empty(); });
    for (const LogRow& row : delivered ? std::vector<LogRow>{} : session().log().rows()) {
        ADD_FAILURE() << row.text;
    }
    ASSERT_TRUE(delivered);
    const SimMessage posted = m_platform->sim.desktop.delivered("我的群").front();
    EXPECT_THAT(posted.text, HasSubstr("加厚保温杯 大容量"));
    EXPECT_THAT(posted.text, HasSubstr("https://s.click.taobao.com/t"));
    EXPECT_THAT(posted.text, Not(HasSubstr("detail.tmall.com")));
    EXPECT_THAT(posted.text, Not(HasSubstr("[CQ:")));
    m_dialog.setNextAnswer(MessageDialog::kOk);
    session().window().close();
}

} // namespace
