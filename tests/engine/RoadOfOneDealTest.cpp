// One deal from the send pool to the chat groups, with nothing faked but the far side: the engine
// with the real preparer (link resolution, conversion, picture download) against the fake
// services on loopback, and the real QQ and WeChat channels on the simulated desktop.
#include "EngineWorld.h"
#include "RelayListener.h"

#include "affiliate/ActivityPromotion.h"
#include "affiliate/AllianceSession.h"
#include "affiliate/TopApiClient.h"
#include "channels/QqGroupChannel.h"
#include "channels/WeChatComposerFilters.h"
#include "channels/WeChatGroupChannel.h"
#include "compose/MessageComposer.h"
#include "compose/images/ImagePictureService.h"
#include "engine/ComposerMessageFilters.h"
#include "engine/ConvertingEntryPreparer.h"
#include "engine/QqChannelAdapter.h"
#include "engine/WeChatChannelAdapter.h"
#include "fakes/ConversionFakes.h"
#include "fakes/FakeTopAnswers.h"
#include "pool/SendPoolRows.h"
#include "settings/AppPaths.h"
#include "settings/FileUtil.h"
#include "settings/ServiceConfig.h"
#include "text/TextUtil.h"

#include <QBuffer>
#include <QImage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kQqGroup = "QQ群一";
constexpr const char* kForegroundGroup = "微信群甲";
constexpr const char* kBackgroundGroup = "微信群乙";
constexpr const char* kQqPid = "QQ群推广(mm_12_34_56)";
constexpr const char* kWeChatPid = "微信群推广(mm_12_34_78)";

std::string jpeg(int width, int height, Qt::GlobalColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes.toStdString();
}

FakeItem product(const std::string& id, const std::string& title)
{
    FakeItem item;
    item.id = id;
    item.title = title;
    return item;
}

// A deal as the sources put it into the pool: title, recommendation, product link.
std::string dealText(const FakeItem& item)
{
    return item.title + "\r\n好评如潮，闭眼入\r\n下单：https://detail.tmall.com/item.htm?id=" + item.id +
           "\r\n";
}

// The link the fake alliance hands out for the product and promotion position.
std::string affiliateLink(const FakeItem& item, const std::string& adzone)
{
    return "https://uland.taobao.com/coupon/edetail?e=fake" + item.id + "&pid=" + adzone;
}

// The posting reports as the relay got them: "<mediumType>/<mediumName>/<pid>/<tbkUrl>".
std::vector<std::string> reportsOf(const RelayListener& relay)
{
    std::vector<std::string> reports;
    for (const std::string& line : relay.requestLines()) {
        const std::string text = TextUtil::percentDecode(TextUtil::between(line, "data=", "&type=1"));
        const auto field = [&](const std::string& key) {
            return TextUtil::between(text + "|", key + "=", "|");
        };
        reports.push_back(field("mediumType") + "/" + field("mediumName") + "/" + field("pid") + "/" +
                          field("tbkUrl"));
    }
    return reports;
}

// The program's sending side put together as the application does, over EngineWorld's settings,
// pool, log and simulated desktop.
struct Road {
    Road()
    {
        paths.createLayout();
        EXPECT_TRUE(fakes.start());
        fakes.configure(services);
        session.onLoginResult(fakes.alliance().loginPayload());
    }

    // Runs the engine until count entries are posted and it is between entries, or until an
    // hour of virtual time has gone (an entry that is never posted leaves the engine polling).
    // between runs first at every wait.
    void runUntilPosted(std::int64_t count, const std::function<void(const SimWait&)>& between = {})
    {
        std::atomic<bool> stopped{false};
        world.onWait([&](const SimWait& wait) {
            if (between)
                between(wait);
            const bool outOfTime = world.elapsed() > 3'600'000;
            if (!stopped && (outOfTime || (world.sent.value() >= count && !world.flags.engineBusy()))) {
                EXPECT_FALSE(outOfTime) << "virtual time ran out";
                engine.stop();
                stopped = true;
                stopped.notify_all();
            }
        });
        ASSERT_TRUE(engine.startForPlan({}));
        stopped.wait(false);
        engine.joinStopped();
        world.onWait({});
    }

    EngineWorld world;
    AppPaths paths{world.root.path()};
    ServiceConfig services;
    ConversionFakes fakes;
    RelayListener relay;
    StatusLine allianceStatus;
    AllianceSession session{services,
                            paths,
                            world.settings,
                            world.sim.runtime,
                            world.sim.processes,
                            world.sim.dialog,
                            world.log,
                            allianceStatus,
                            {[](int) {}, [] { return std::string("1"); }}};
    TopApiClient api{services, world.sim.runtime.clock(), world.settings,
                     session,  world.sim.dialog,          world.log};
    MessageComposer composer{world.sim.clipboard, world.sim.runtime.clock(), world.sim.runtime.random()};
    SendPoolRows rows{world.pool};
    ActivityPromotion promotion{paths.config()};
    ImageToolsConfig images{
        .programDir = paths.root(), .imagesDir = paths.cacheImages(), .qrServiceBase = {}};
    ConvertingEntryPreparer preparer{
        {services, paths, world.settings, rows, api, session, composer,
         [this](Waiter& waiter) { return ImagePictureService::forRun(images, waiter); }, promotion, world.log,
         world.sim.runtime.random()}};

    QqGroupChannel qqChannel{world.sim.desktop,
                             world.sim.clipboard,
                             world.sim.shell,
                             world.sim.processes,
                             world.sim.dialog,
                             world.log,
                             QqChannelConfig::fromServices(services, paths)};
    QqChannelAdapter qq{qqChannel};
    WeChatComposerFilters weChatFilters{composer};
    WeChatGroupChannel weChatChannel{
        world.sim.desktop,
        world.sim.clipboard,
        world.sim.dialog,
        world.log,
        weChatFilters,
        [this] { return WeChatOptions::fromSettings(*world.settings.snapshot()); },
        WeChatChannelConfig::fromServices(services)};
    WeChatChannelAdapter weChat{weChatChannel};
    ComposerMessageFilters filters{composer};
    PostingReport report{relay.baseUrl(), "12345678", services.itemHost, world.sim.runtime.clock(),
                         PostingReport::httpTransport()};
    SendEngine engine{{world.sim.runtime,
                       world.settings,
                       world.groups,
                       world.pool,
                       world.flags,
                       world.log,
                       world.sent,
                       world.sim.dialog,
                       world.sim.desktop,
                       preparer,
                       {qq, weChat, world.mobileTaobao},
                       filters,
                       report,
                       WindowClasses::from(services)}};
};

// What the log shows for one entry posted to the QQ group and one WeChat group.
std::vector<std::string> entryLog(const FakeItem& item, const std::string& weChatGroup)
{
    const std::string converted = "商品ID：" + item.id + "，推广链接转换完成，佣金比例：30.50 优惠券价格：10";
    return {"正在整理发送数据···",
            "QQ群—正在提取商品参数！",
            "QQ群—商品ID：" + item.id,
            "QQ群—" + converted,
            "QQ群—数据处理完成，准备群发",
            "正在进行第 1/1 个QQ群发送，群名：" + std::string(kQqGroup),
            "QQ群发送完成！",
            "微信群—正在提取商品参数！",
            "微信群—商品ID：" + item.id,
            "微信短连接：没有设置淘口令展示页，使用原链接！",
            "微信短连接：没有设置微信落地页，使用原链接！",
            "微信群—" + converted,
            "微信群—数据处理完成，准备群发",
            "正在进行第 1/1 个微信群发送，群名：" + weChatGroup,
            "微信群发送完成！",
            "【发完间隔】0 秒后发送下一组数据！"};
}

bool background(const SimInput& input)
{
    return input.action.starts_with("background");
}

TEST(RoadOfOneDealTest, EachGroupGetsTheConvertedDealWithItsPicture)
{
    Road road;
    EngineWorld& world = road.world;
    SimDesktop& desktop = world.sim.desktop;
    const FakeItem first = product("520000000011", "加厚保温杯 大容量");
    const FakeItem second = product("520000000012", "棉麻抱枕 四季通用");
    const std::string firstPicture = jpeg(320, 240, Qt::red);
    const std::string secondPicture = jpeg(240, 320, Qt::blue);
    road.fakes.addProduct(first);
    road.fakes.addProduct(second);
    road.fakes.addFile("first.jpg", firstPicture);
    road.fakes.addFile("second.jpg", secondPicture);

    desktop.openQqChat(kQqGroup);
    const WindowId weChatMain = desktop.openWeChatMain({kForegroundGroup, kBackgroundGroup});
    const WindowId backgroundChat = desktop.openWeChatChat(kBackgroundGroup);
    world.configure([](Settings& s) {
        s.编辑框_ccess_token = "fake-session-value";
        s.组合框_pidQQ群 = kQqPid;
        s.组合框_pid微信群 = kWeChatPid;
        s.选择框_QQ = true;
        s.选择框_微信 = true;
        s.选择框_后台微信 = false;
        s.超级列表框_qq群 = {EngineWorld::group(kQqGroup)};
        s.超级列表框_微信群 = {EngineWorld::group(kForegroundGroup)};
    });
    const std::string linked(PoolEntry::kLinked);
    const EntryId firstEntry =
        world.pool.append(road.fakes.fileUrl("first.jpg"), dealText(first), "云端数据", linked);
    const EntryId secondEntry =
        world.pool.append(road.fakes.fileUrl("second.jpg"), dealText(second), "云端数据", linked);

    // The WeChat mode is one setting for every group, read for each entry. So the first entry
    // goes through the main window to 微信群甲; during its entry pause the user ticks the
    // background mode and lists 微信群乙, whose chat window is open, for the second.
    std::size_t inputsBeforeSwitch = 0;
    road.runUntilPosted(2, [&](const SimWait&) {
        if (world.sent.value() == 1 && inputsBeforeSwitch == 0) {
            inputsBeforeSwitch = desktop.inputs().size();
            world.edit([](Settings& s) {
                s.选择框_后台微信 = true;
                s.超级列表框_微信群 = {EngineWorld::group(kBackgroundGroup)};
            });
        }
    });

    // Each picture was downloaded into the picture cache, which the pool row now names.
    const std::string firstFile = world.pool.entry(firstEntry)->images;
    const std::string secondFile = world.pool.entry(secondEntry)->images;
    EXPECT_TRUE(firstFile.starts_with(road.paths.cacheImages().string() + "/"));
    EXPECT_EQ(FileUtil::readFile(firstFile), firstPicture);
    EXPECT_EQ(FileUtil::readFile(secondFile), secondPicture);

    // Every group got its deal with the picture, carrying the channel's own affiliate link
    // instead of the product link.
    const struct {
        const char* group;
        const FakeItem& item;
        const std::string& picture;
        std::string link;
    } posted[] = {
        {kQqGroup, first, firstFile, FakeTopAnswers::shortUrlFor(affiliateLink(first, "56"))},
        {kQqGroup, second, secondFile, FakeTopAnswers::shortUrlFor(affiliateLink(second, "56"))},
        {kForegroundGroup, first, firstFile,
         ConversionFakes::sinaShortFor(FakeTopAnswers::shortUrlFor(affiliateLink(first, "78")))},
        {kBackgroundGroup, second, secondFile,
         ConversionFakes::sinaShortFor(FakeTopAnswers::shortUrlFor(affiliateLink(second, "78")))},
    };
    std::map<std::string, std::vector<SimMessage>> received;
    for (const SimMessage& message : desktop.delivered())
        received[message.group].push_back(message);
    ASSERT_EQ(received[kQqGroup].size(), 2u);
    for (const auto& p : posted) {
        SCOPED_TRACE(std::string(p.group) + " " + p.item.id);
        std::vector<SimMessage>& messages = received[p.group];
        ASSERT_FALSE(messages.empty());
        // QQ takes picture and text in one paste; WeChat sends the picture, then the text.
        std::vector<std::string> pictures = messages.front().pictures;
        if (messages.front().client == SimDesktop::kWeChat) {
            ASSERT_GE(messages.size(), 2u);
            EXPECT_EQ(messages.front().text, "");
            messages.erase(messages.begin());
            EXPECT_TRUE(messages.front().pictures.empty());
        }
        const std::string text = messages.front().text;
        messages.erase(messages.begin());
        EXPECT_EQ(pictures, std::vector<std::string>{p.picture});
        EXPECT_THAT(text, HasSubstr(p.item.title + "\r\n好评如潮，闭眼入\r\n"));
        EXPECT_THAT(text, HasSubstr("领券下单：" + p.link + "\r\n"));
        EXPECT_THAT(text, Not(HasSubstr("item.htm")));
    }
    for (const auto& [group, rest] : received)
        EXPECT_TRUE(rest.empty()) << group << " got more";

    // 微信群甲 was served through the main window, 微信群乙 through its own chat window alone.
    const std::vector<SimInput> inputs = desktop.inputs();
    ASSERT_GT(inputsBeforeSwitch, 0u);
    std::size_t toChat = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const SimInput& input = inputs[i];
        if (i < inputsBeforeSwitch) {
            EXPECT_NE(input.window, backgroundChat) << i << " " << input.action;
            continue;
        }
        EXPECT_NE(input.window, weChatMain) << i << " " << input.action;
        if (input.window == backgroundChat) {
            ++toChat;
            EXPECT_TRUE(background(input)) << i << " " << input.action;
        }
    }
    EXPECT_GT(toChat, 0u);

    // One posting report per group served, with the group's position and affiliate link.
    EXPECT_EQ(
        reportsOf(road.relay),
        (std::vector<std::string>{
            "QQ群/" + std::string(kQqGroup) + "/" + kQqPid + "/" + affiliateLink(first, "56"),
            "微信群/" + std::string(kForegroundGroup) + "/" + kWeChatPid + "/" + affiliateLink(first, "78"),
            "QQ群/" + std::string(kQqGroup) + "/" + kQqPid + "/" + affiliateLink(second, "56"),
            "微信群/" + std::string(kBackgroundGroup) + "/" + kWeChatPid + "/" + affiliateLink(second, "78"),
        }));

    std::vector<std::string> expectedLog = entryLog(first, kForegroundGroup);
    const std::vector<std::string> secondLog = entryLog(second, kBackgroundGroup);
    expectedLog.insert(expectedLog.end(), secondLog.begin(), secondLog.end());
    EXPECT_EQ(world.logTexts(), expectedLog);

    // Both rows were saved as sent.
    const std::vector<ListFile::Row> saved = world.savedPool();
    ASSERT_EQ(saved.size(), 2u);
    for (const ListFile::Row& row : saved)
        EXPECT_EQ(row[0], PoolEntry::kSent);
}

} // namespace
