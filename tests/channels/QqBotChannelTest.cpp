#include "channels/QqBotChannel.h"

#include "../web/RawServer.h"
#include "TinyPicture.h"
#include "fakes/FakeOneBot.h"
#include "log/ActivityLog.h"
#include "platform/sim/PictureCheck.h"
#include "platform/sim/SimPlatform.h"
#include "settings/ServiceConfig.h"
#include "text/TextUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

constexpr const char* kToken = "bot-token-7";

// A w x h 24-bit BMP: a second picture whose bytes differ from the PNG's.
std::string tinyBmp(int w, int h)
{
    const int row = (w * 3 + 3) / 4 * 4;
    const int size = 54 + row * h;
    std::string b(static_cast<std::size_t>(size), '\0');
    const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            b[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<std::uint32_t>(size), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(w), 4);
    put(22, static_cast<std::uint32_t>(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    return b;
}

struct BotWorld {
    BotWorld() : m_folder(fs::temp_directory_path() / ("xd-qqbot-" + std::to_string(::getpid())))
    {
        fs::create_directories(m_folder);
        bot.setGroups({{"100001", "优惠群甲"}, {"100002", "优惠群乙"}});
        EXPECT_TRUE(bot.start());
        waiter = sim.runtime.createWaiter(stop.get_token());
    }
    ~BotWorld() { fs::remove_all(m_folder); }

    QqBotConfig config(QqBotPictures pictures = QqBotPictures::Separate) const
    {
        QqBotConfig c;
        c.apiUrl = bot.apiUrl();
        c.accessToken = kToken;
        c.pictures = pictures;
        return c;
    }
    QqBotChannel channel(QqBotConfig c, QqBotChannel::PictureTest test = PictureCheck::decodes)
    {
        return QqBotChannel(std::move(c), log, sim.runtime.clock(), std::move(test));
    }
    std::string file(const std::string& name, const std::string& bytes) const
    {
        const fs::path path = m_folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::vector<std::string> logTexts() const
    {
        std::vector<std::string> texts;
        for (const LogRow& row : log.rows())
            texts.push_back(row.text);
        return texts;
    }
    std::vector<std::int64_t> waits()
    {
        std::vector<std::int64_t> ms;
        for (const SimWait& wait : sim.runtime.time().waits())
            ms.push_back(wait.ms);
        return ms;
    }

    FakeOneBot bot{kToken};
    SimPlatform sim;
    ActivityLog log{sim.runtime.clock()};
    std::stop_source stop;
    std::unique_ptr<Waiter> waiter;

private:
    fs::path m_folder;
};

FakeOneBot::Segment textSegment(std::string text)
{
    return {"text", {{"text", std::move(text)}}};
}

FakeOneBot::Segment imageSegment(const std::string& bytes)
{
    return {"image", {{"file", "base64://" + TextUtil::base64(bytes)}}};
}

std::vector<std::vector<FakeOneBot::Segment>> messagesOf(const std::vector<FakeOneBot::Received>& received)
{
    std::vector<std::vector<FakeOneBot::Segment>> messages;
    for (const FakeOneBot::Received& each : received)
        messages.push_back(each.message);
    return messages;
}

} // namespace

// Two pictures and a text, with a QQ face code and an emoji that must stay text, in both picture
// modes: each picture its own message first, or everything in one message in the paste's order.
TEST(QqBotChannel, PostsPicturesAndTextInTheChosenMode)
{
    const std::string png = tinyPng();
    const std::string bmp = tinyBmp(2, 1);
    const std::string text = "第一行[CQ:face,id=14]😀\n第二行";
    struct Case {
        QqBotPictures mode;
        std::vector<std::vector<FakeOneBot::Segment>> expected;
    };
    const std::vector<Case> cases = {
        {QqBotPictures::Separate, {{imageSegment(png)}, {imageSegment(bmp)}, {textSegment(text)}}},
        {QqBotPictures::Together,
         {{imageSegment(png), textSegment("\n"), imageSegment(bmp), textSegment("\n" + text)}}},
    };
    for (const Case& c : cases) {
        BotWorld world;
        const std::string message = "{img" + world.file("a.png", png) + "img}\r\n{img " +
                                    world.file("b.bmp", bmp) + " img}\r\n第一行[CQ:face,id=14]😀\r\n第二行";
        QqBotChannel channel = world.channel(world.config(c.mode));

        EXPECT_EQ(channel.send("100001", "优惠群甲", message, *world.waiter), SendOutcome::delivered());

        const std::vector<FakeOneBot::Received> received = world.bot.received();
        EXPECT_EQ(messagesOf(received), c.expected) << static_cast<int>(c.mode);
        for (const FakeOneBot::Received& each : received)
            EXPECT_EQ(each.group, "100001");
        const std::vector<RecordedRequest> requests = world.bot.api().requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().header("Authorization"), std::string("Bearer ") + kToken);
        EXPECT_THAT(requests.front().header("Content-Type"), HasSubstr("application/json"));
        EXPECT_EQ(world.logTexts(), std::vector<std::string>{});
    }
}

// A picture file that is missing or does not decode is left out with a line naming it; the rest
// of the message still goes.
TEST(QqBotChannel, LeavesOutPicturesThatCannotBeSent)
{
    BotWorld world;
    const std::string good = world.file("good.png", tinyPng());
    const std::string broken = world.file("broken.png", "<html>404 Not Found</html>");
    const std::string missing = (fs::temp_directory_path() / "xd-qqbot-no-such-picture.png").string();
    QqBotChannel channel = world.channel(world.config());

    const std::string message =
        "{img" + broken + "img}\r\n{img" + missing + "img}\r\n{img" + good + "img}\r\n好价";
    EXPECT_EQ(channel.send("100002", "优惠群乙", message, *world.waiter), SendOutcome::delivered());

    EXPECT_EQ(messagesOf(world.bot.received()), (std::vector<std::vector<FakeOneBot::Segment>>{
                                                    {imageSegment(tinyPng())}, {textSegment("好价")}}));
    // The log lists its newest line first.
    EXPECT_THAT(world.logTexts(), ElementsAre("图片读取失败，不发送这张图片：" + missing,
                                              "图片无法识别，不发送这张图片：" + broken));

    // Nothing left to send at all: the group is skipped, not sent an empty message.
    world.bot.api().clearRequests();
    EXPECT_FALSE(channel.send("100002", "优惠群乙", "{img" + broken + "img}", *world.waiter).isDelivered());
    EXPECT_EQ(world.bot.api().count("/send_group_msg"), 0u);
}

// Every way the bot says no: the group is skipped, and the log names the group and gives the
// bot's own words and retcode (or what the HTTP answer meant). Only the bot's own failed send is
// its refusal of the message; a request turned away at the door (address, token) is not.
TEST(QqBotChannel, RefusalsAreSkippedWithTheBotsWords)
{
    struct Case {
        const char* name;
        std::function<void(BotWorld&, QqBotConfig&)> setUp;
        std::string group;
        std::string reason; // a part of the skip reason, also in the log line
        bool refused;
        // The channel lets every file through, so the bot's own check of the picture shows.
        bool passEveryFile = false;
    };
    const std::vector<Case> cases = {
        {"risk control",
         [](BotWorld& w, QqBotConfig&) { w.bot.setSendFault(FakeOneBot::SendFault::RiskControl); }, "100001",
         "Timeout: NTEvent serviceAndMethod:NodeIKernelMsgService/sendMsg", false}, // held back: it recovers
        {"send failed", [](BotWorld& w, QqBotConfig&) { w.bot.setSendFault(FakeOneBot::SendFault::Failed); },
         "100001", "Error: 发送消息失败（retcode 1200）", true},
        {"not a member", [](BotWorld&, QqBotConfig&) {}, "999999", "发送失败，你已被移出该群，请重新加群。",
         true},
        {"no picture to the bot", [](BotWorld&, QqBotConfig&) {}, "100001",
         "文件格式不是图片，上传失败（retcode 1200）", true, true},
        {"unknown API", [](BotWorld&, QqBotConfig& c) { c.apiUrl += "/api"; }, "100001",
         "不支持的Api api/send_group_msg（retcode 1404）", false},
        {"wrong token", [](BotWorld&, QqBotConfig& c) { c.accessToken = "guess"; }, "100001", "访问令牌不对",
         false},
        {"no token", [](BotWorld&, QqBotConfig& c) { c.accessToken.clear(); }, "100001", "机器人要求访问令牌",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BotWorld world;
        QqBotConfig config = world.config();
        c.setUp(world, config);
        const std::string broken = world.file("broken.png", "GIF89a but not really");
        const std::string picture = world.file("good.png", tinyPng());
        QqBotChannel channel = c.passEveryFile ? world.channel(config, [](std::string_view) { return true; })
                                               : world.channel(config);
        const std::string message = "{img" + (c.passEveryFile ? broken : picture) + "img}\r\n好价";

        const SendOutcome outcome = channel.send(c.group, "优惠群", message, *world.waiter);

        EXPECT_EQ(outcome.kind, SendOutcome::Kind::Skipped);
        EXPECT_THAT(outcome.reason, HasSubstr(c.reason));
        EXPECT_EQ(outcome.refused, c.refused);
        ASSERT_EQ(world.logTexts().size(), 1u);
        EXPECT_THAT(world.logTexts()[0], HasSubstr("优惠群（" + c.group + "）：" + outcome.reason));
        EXPECT_TRUE(world.bot.received().empty());
        // The text is not sent after its picture was refused.
        EXPECT_LE(world.bot.api().count("/send_group_msg"), 1u);
    }
}

// A bot that takes the request and never answers, and one that is not there: the numbered
// HTTP failure line, naming the group.
TEST(QqBotChannel, ABotThatDoesNotAnswerIsTheNumberedFailure)
{
    RawServer silent("");
    const std::vector<std::string> addresses = {silent.url(""), "http://127.0.0.1:" +
                                                                    std::to_string(RawServer::closedPort())};
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        BotWorld world;
        QqBotConfig config = world.config();
        config.apiUrl = address;
        config.timeoutSeconds = 1;
        QqBotChannel channel = world.channel(config);

        const SendOutcome outcome = channel.send("100001", "优惠群甲", "好价", *world.waiter);

        EXPECT_EQ(outcome.kind, SendOutcome::Kind::Skipped);
        EXPECT_FALSE(outcome.refused); // the bot may answer later
        EXPECT_TRUE(outcome.reason.starts_with("7")) << outcome.reason;
        EXPECT_THAT(world.logTexts(),
                    ElementsAre("QQ机器人请求失败：" + outcome.reason + "，QQ群：优惠群甲（100001）"));
    }
}

// Only "ok", retcode 0 and a message id is a delivery: a queued send or an answer without the
// message's id tells nothing about the group.
TEST(QqBotChannel, AnAnswerWithoutAMessageIdIsNoDelivery)
{
    // refused: the bot's answer about this message (sending again could post it twice); an
    // answer that is not the bot's at all is no word on the message.
    struct Case {
        std::string body;
        std::string reason;
        bool refused;
    };
    const std::vector<Case> cases = {
        {R"({"status":"async","retcode":1,"data":null,"message":"","wording":""})", "状态 async（retcode 1）",
         true},
        {R"({"status":"ok","retcode":0,"data":null,"message":"","wording":""})", "机器人的回答没有消息编号",
         true},
        {R"({"status":"ok","retcode":0,"data":{}})", "机器人的回答没有消息编号", true},
        {"<html>502 Bad Gateway</html>", "机器人的回答无法识别", false},
        {R"({"status":"failed","retcode":1404,"data":null,"message":"不支持的Api send_group_msg"})",
         "不支持的Api send_group_msg（retcode 1404）", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        RawServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(c.body.size()) + "\r\nConnection: close\r\n\r\n" + c.body,
                         true);
        BotWorld world;
        QqBotConfig config = world.config();
        config.apiUrl = server.url("");
        const SendOutcome outcome = world.channel(config).send("100001", "优惠群甲", "好价", *world.waiter);
        // The bot did answer: a refusal of this message, which counts towards a row of failures.
        EXPECT_EQ(outcome, c.refused ? SendOutcome::refusedBy(c.reason, SendOutcome::Signal::Refused)
                                     : SendOutcome::skipped(c.reason, SendOutcome::Signal::Refused));
        ASSERT_EQ(world.logTexts().size(), 1u);
        EXPECT_THAT(world.logTexts()[0], HasSubstr("优惠群甲（100001）：" + c.reason));
    }
}

TEST(QqBotChannel, ListsGroupsAndTheAccount)
{
    BotWorld world;
    QqBotChannel channel = world.channel(world.config());

    EXPECT_EQ(channel.groupList(*world.waiter),
              (std::vector<QqBotChannel::Group>{{"100001", "优惠群甲"}, {"100002", "优惠群乙"}}));
    const std::optional<QqBotChannel::Account> account = channel.loginInfo(*world.waiter);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->userId, std::to_string(FakeOneBot::kSelfId));
    EXPECT_EQ(account->nickname, FakeOneBot::kNickname);
    EXPECT_TRUE(world.logTexts().empty());

    QqBotConfig wrong = world.config();
    wrong.accessToken = "guess";
    QqBotChannel refused = world.channel(wrong);
    EXPECT_EQ(refused.groupList(*world.waiter), std::nullopt);
    EXPECT_EQ(refused.loginInfo(*world.waiter), std::nullopt);
    EXPECT_THAT(world.logTexts(), ElementsAre(HasSubstr("QQ机器人未登录或拒绝了请求：访问令牌不对"),
                                              HasSubstr("QQ机器人获取QQ群失败：访问令牌不对")));
}

TEST(QqBotChannel, FindsTheGroupNumberOfAListedName)
{
    const std::vector<QqBotChannel::Group> groups = {
        {"100001", "优惠群甲"}, {"100002", "同名群"}, {"100003", "同名群"}, {"100004", "200001"}};
    struct Case {
        std::string name;
        std::optional<std::string> number;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"优惠群甲", "100001", ""},
        {"200001", "100004", ""}, // a group named with digits goes by its name first
        {"300001", "300001", ""}, // a group number in the list
        {"同名群", std::nullopt, "机器人的账号里有不止一个叫【同名群】的群，请把群号写进QQ群列表"},
        {"优惠群", std::nullopt, "QQ机器人不在群【优惠群】里，请在QQ里加入这个群或把它从列表删掉"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(QqBotChannel::groupNumber(c.name, groups, &why), c.number) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
}

// A row with the group number the bot gave goes to that number when the account is in the group,
// also after the group was renamed on QQ's side; a row without one goes by its name.
TEST(QqBotChannel, PostsARowToItsOwnNumberWhenTheAccountIsInThatGroup)
{
    const std::vector<QqBotChannel::Group> groups = {{"100001", "改名后的群"}, {"100002", "优惠群乙"}};
    const auto row = [](std::string name, std::string number) {
        GroupEntry entry;
        entry.name = std::move(name);
        entry.number = std::move(number);
        return entry;
    };
    struct Case {
        GroupEntry row;
        std::optional<std::string> number;
        std::string why;
    };
    const std::vector<Case> cases = {
        {row("优惠群甲", "100001"), "100001", ""},
        {row("优惠群甲", " 100001 "), "100001", ""},
        {row("优惠群乙", ""), "100002", ""},
        // The number decides: a row whose name the account knows under another number is not
        // posted to that other group.
        {row("优惠群乙", "100009"), std::nullopt,
         "QQ机器人不在群【优惠群乙】（群号 100009）里，请在QQ里加入这个群或把它从列表删掉"},
        {row("别的群", ""), std::nullopt, "QQ机器人不在群【别的群】里，请在QQ里加入这个群或把它从列表删掉"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.name + "/" + c.row.number);
        std::string why;
        EXPECT_EQ(QqBotChannel::targetOf(c.row, groups, &why), c.number);
        EXPECT_EQ(why, c.why);
    }
}

// The start check asks the bot in turn whether it answers, takes the token, has an account
// logged in and is in every listed group; the first problem is worded for the user and nothing
// goes to the log.
TEST(QqBotChannel, TheStartCheckNamesTheFirstProblemOfTheBot)
{
    GroupEntry renamed;
    renamed.name = "旧名字";
    renamed.number = "100001";
    GroupEntry byName;
    byName.name = "优惠群乙";
    GroupEntry left;
    left.name = "退出的群";
    left.number = "100009";
    GroupEntry unknown;
    unknown.name = "没有的群";

    const std::string loggedOut =
        R"({"status":"ok","retcode":0,"data":{"user_id":0,"nickname":""},"message":"","wording":""})";
    const std::string refusedLogin =
        R"({"status":"failed","retcode":1200,"data":null,"message":"QQ未登录","wording":"QQ未登录"})";
    const auto answering = [](const std::string& body) {
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    };
    RawServer loggedOutBot(answering(loggedOut), true);
    RawServer refusingBot(answering(refusedLogin), true);
    RawServer silentBot("");
    // Some bots turn a request without a token away with 403 rather than 401.
    RawServer forbidding("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", true);
    const std::string closed = "http://127.0.0.1:" + std::to_string(RawServer::closedPort());

    struct Case {
        const char* name;
        std::vector<GroupEntry> groups;
        std::function<void(BotWorld&, QqBotConfig&)> setUp;
        std::optional<std::string> problem; // the whole message, or its start when prefix is set
        bool prefix = false;
    };
    const auto none = [](BotWorld&, QqBotConfig&) {};
    const auto at = [](std::string url) { return [url](BotWorld&, QqBotConfig& c) { c.apiUrl = url; }; };
    const std::vector<Case> cases = {
        {"ready", {renamed, byName}, none, std::nullopt},
        {"nothing answers", {byName}, at(closed), "QQ机器人没有连接：" + closed + " 没有回答（7", true},
        {"no answer in time",
         {byName},
         at(silentBot.url("")),
         "QQ机器人没有连接：" + silentBot.url("") + " 没有回答（712",
         true},
        {"not the bot's API",
         {byName},
         [](BotWorld&, QqBotConfig& c) { c.apiUrl += "/api"; },
         "QQ机器人没有连接：",
         true},
        {"no token",
         {byName},
         [](BotWorld&, QqBotConfig& c) { c.accessToken.clear(); },
         "QQ机器人拒绝了访问令牌：机器人要求访问令牌，请把机器人里设置的token填写到config/"
         "services.ini的[qqbot] "
         "access_token！"},
        {"no token, turned away with 403",
         {byName},
         [&](BotWorld&, QqBotConfig& c) {
             c.apiUrl = forbidding.url("");
             c.accessToken.clear();
         },
         "QQ机器人拒绝了访问令牌：机器人要求访问令牌，请把机器人里设置的token填写到config/"
         "services.ini的[qqbot] "
         "access_token！"},
        {"wrong token",
         {byName},
         [](BotWorld&, QqBotConfig& c) { c.accessToken = "guess"; },
         "QQ机器人拒绝了访问令牌：config/services.ini的[qqbot] "
         "access_token和机器人里设置的token不一样，请核对！"},
        {"no account",
         {byName},
         at(loggedOutBot.url("")),
         "QQ机器人没有登录QQ账号：请在机器人里登录要发单的QQ号后再开始！"},
        {"login refused",
         {byName},
         at(refusingBot.url("")),
         "QQ机器人没有登录QQ账号（QQ未登录（retcode 1200））：请在机器人里登录要发单的QQ号后再开始！"},
        {"left a numbered group",
         {renamed, left, unknown},
         none,
         "QQ机器人不在群【退出的群】（群号 100009）里，请在QQ里加入这个群或把它从列表删掉！"},
        {"a name the account does not know",
         {byName, unknown},
         none,
         "QQ机器人不在群【没有的群】里，请在QQ里加入这个群或把它从列表删掉！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BotWorld world;
        QqBotConfig config = world.config();
        c.setUp(world, config);
        const std::optional<std::string> problem = world.channel(config).startProblem(c.groups, 1);
        if (c.prefix) {
            ASSERT_TRUE(problem);
            EXPECT_TRUE(problem->starts_with(*c.problem)) << *problem;
        } else {
            EXPECT_EQ(problem, c.problem);
        }
        EXPECT_TRUE(world.logTexts().empty());
        EXPECT_TRUE(world.bot.received().empty());
    }
}

// A stop while the bot has the message: the call is let finish, so the answer still tells
// whether the group got it; a stop after a picture but before the text leaves the deal unposted.
TEST(QqBotChannel, AStopLetsTheCallInFlightFinish)
{
    const std::string body =
        R"({"status":"ok","retcode":0,"data":{"message_id":7},"message":"","wording":""})";
    BotWorld world;
    RawServer server("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body,
                     true, {}, [&] { world.stop.request_stop(); });
    QqBotConfig config = world.config();
    config.apiUrl = server.url("");
    config.sendGapMs = 0;
    EXPECT_EQ(world.channel(config).send("100001", "优惠群甲", "好价", *world.waiter),
              SendOutcome::delivered());

    BotWorld second;
    QqBotConfig gap = second.config();
    gap.sendGapMs = 1000;
    QqBotChannel channel = second.channel(gap);
    const std::string message = "{img" + second.file("a.png", tinyPng()) + "img}\r\n好价";
    // The first message (the picture) goes; the stop comes in the gap before the text.
    second.sim.runtime.time().setWaitHook([&](const SimWait&) {
        if (!second.bot.received().empty())
            second.stop.request_stop();
    });
    EXPECT_EQ(channel.send("100001", "优惠群甲", message, *second.waiter), SendOutcome::stopped(false));
    EXPECT_EQ(second.bot.received().size(), 1u);
}

// Messages of one account keep the gap between them, across groups and counting time already
// gone; a stop during the gap stops the group after what already went.
TEST(QqBotChannel, KeepsTheGapBetweenSendsOfTheAccount)
{
    BotWorld world;
    const std::string message = "{img" + world.file("a.png", tinyPng()) + "img}\r\n好价";
    QqBotConfig config = world.config();
    config.sendGapMs = 1000;
    QqBotChannel channel = world.channel(config);

    EXPECT_TRUE(channel.send("100001", "优惠群甲", message, *world.waiter).isDelivered());
    EXPECT_TRUE(world.waiter->wait(400)); // e.g. the engine's group pause
    EXPECT_TRUE(channel.send("100002", "优惠群乙", message, *world.waiter).isDelivered());
    EXPECT_EQ(world.waits(), (std::vector<std::int64_t>{1000, 400, 600, 1000}));
    EXPECT_EQ(world.bot.received().size(), 4u);

    world.sim.runtime.time().setWaitHook([&](const SimWait&) { world.stop.request_stop(); });
    EXPECT_EQ(channel.send("100001", "优惠群甲", message, *world.waiter), SendOutcome::stopped(false));
    EXPECT_EQ(world.bot.received().size(), 4u);
}

TEST(QqBotConfig, ReadsTheQqBotSection)
{
    ServiceConfig services;
    EXPECT_FALSE(QqBotConfig::fromServices(services).configured());
    EXPECT_EQ(QqBotConfig::fromServices(services).sendGapMs, 1000);

    services.qqBotApiUrl = " http://127.0.0.1:3000/ ";
    services.qqBotAccessToken = "t";
    services.qqBotPictures = "together";
    services.qqBotSendGapMs = "1500";
    std::vector<std::string> problems;
    QqBotConfig config = QqBotConfig::fromServices(services, &problems);
    EXPECT_EQ(config.apiUrl, "http://127.0.0.1:3000");
    EXPECT_EQ(config.accessToken, "t");
    EXPECT_EQ(config.pictures, QqBotPictures::Together);
    EXPECT_EQ(config.sendGapMs, 1500);
    EXPECT_TRUE(problems.empty());

    services.qqBotPictures = "inline";
    services.qqBotSendGapMs = "1s";
    config = QqBotConfig::fromServices(services, &problems);
    EXPECT_EQ(config.pictures, QqBotPictures::Separate);
    EXPECT_EQ(config.sendGapMs, 1000);
    EXPECT_THAT(problems,
                ElementsAre("config/services.ini [qqbot] pictures=inline 无法识别，已改用默认值：separate",
                            "config/services.ini [qqbot] send_gap_ms=1s 无法识别，已改用默认值：1000"));
}

// What the bot's refusal says about the account travels with the skip: the engine rests the
// channel on a held-back account and only counts a refused message.
TEST(QqBotChannel, AHeldBackAccountIsToldFromARefusedMessage)
{
    using Signal = SendOutcome::Signal;
    BotWorld world;
    QqBotChannel channel = world.channel(world.config());
    world.bot.setSendFaultFrom(FakeOneBot::SendFault::RiskControl, 3);
    EXPECT_TRUE(channel.send("100001", "优惠群甲", "第一条", *world.waiter).isDelivered());
    EXPECT_EQ(channel.send("999999", "别人的群", "第二条", *world.waiter).signal, Signal::Refused);
    EXPECT_TRUE(channel.send("100002", "优惠群乙", "第三条", *world.waiter).isDelivered());
    const SendOutcome held = channel.send("100001", "优惠群甲", "第四条", *world.waiter);
    EXPECT_EQ(held.kind, SendOutcome::Kind::Skipped);
    EXPECT_EQ(held.signal, Signal::Restricted);
    EXPECT_EQ(world.bot.received().size(), 2u);

    world.bot.setSendFault(FakeOneBot::SendFault::Failed);
    EXPECT_EQ(channel.send("100001", "优惠群甲", "第五条", *world.waiter).signal, Signal::Refused);
}
