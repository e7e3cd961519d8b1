// One deal from the send pool to the chat groups, with nothing faked but the far side: the engine
// with the real preparer (link resolution, conversion, picture download) against the fake
// services on loopback, the real QQ and WeChat channels on the simulated desktop, and the real
// mobile-Taobao channel against the fake H5 gateway.
#include "EngineWorld.h"
#include "RelayListener.h"

#include "affiliate/ActivityPromotion.h"
#include "affiliate/AllianceSession.h"
#include "affiliate/TopApiClient.h"
#include "channels/MobileTaobaoChannel.h"
#include "channels/QqGroupChannel.h"
#include "channels/WeChatComposerFilters.h"
#include "channels/WeChatGroupChannel.h"
#include "compose/MessageComposer.h"
#include "compose/images/ImagePictureService.h"
#include "engine/ComposerMessageFilters.h"
#include "engine/ConvertingEntryPreparer.h"
#include "engine/MobileTaobaoChannelAdapter.h"
#include "engine/QqChannelAdapter.h"
#include "engine/WeChatChannelAdapter.h"
#include "fakes/ConversionFakes.h"
#include "fakes/FakeH5Gateway.h"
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

#include <filesystem>
#include <map>
#include <memory>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kQqGroup = "QQ群一";
constexpr const char* kForegroundGroup = "微信群甲";
constexpr const char* kBackgroundGroup = "微信群乙";
constexpr const char* kQqPid = "QQ群推广(mm_12_34_56)";
constexpr const char* kWeChatPid = "微信群推广(mm_12_34_78)";
constexpr const char* kMobilePid = "手淘群推广(mm_12_34_90)";
constexpr const char* kMobileGroups[][2] = {{"手淘群一", "30010001"}, {"手淘群二", "30010002"}};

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

MobileTaobaoConfig mobileConfig(const FakeH5Gateway& gateway)
{
    MobileTaobaoConfig config;
    config.gatewayBase = gateway.baseUrl();
    config.appKey = gateway.appKey();
    return config;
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
        EXPECT_TRUE(gatewayStarted);
        for (const auto& [title, id] : kMobileGroups)
            gateway.addGroup(id, title);
    }

    // The alliance knows the item, and its main picture is served beside the other fakes: an entry
    // without pictures of its own gets that one downloaded.
    void stock(FakeItem item)
    {
        item.picture = pictureUrl(item);
        fakes.addFile(item.id + ".jpg", jpeg(200, 200, Qt::gray));
        fakes.addProduct(item);
    }
    std::string pictureUrl(const FakeItem& item) const { return fakes.fileUrl(item.id + ".jpg"); }

    // The sending account's login as the helper hands it in; returns once the H5 token is there.
    void logInMobile()
    {
        std::atomic<bool> labelled{false};
        mobileChannel.setLabelObserver([&](const std::string&) {
            labelled = true;
            labelled.notify_all();
        });
        mobileChannel.onLoginResult("yhm[发单号]yhmcookies[" + gateway.loginCookies() + "]cookies");
        labelled.wait(false);
        mobileChannel.setLabelObserver({});
        ASSERT_EQ(mobileChannel.label(), "发单淘宝号：发单号");
    }

    // Runs the engine until count entries are posted and it is between entries, or until an
    // hour of virtual time has gone (an entry that is never posted leaves the engine polling).
    // between runs first at every wait.
    void runUntilPosted(std::int64_t count, const std::function<void(const SimWait&)>& between = {})
    {
        runUntil([&] { return world.sent.value() >= count && !world.flags.engineBusy(); }, between);
    }
    void runUntil(const std::function<bool()>& done, const std::function<void(const SimWait&)>& between = {})
    {
        std::atomic<bool> stopped{false};
        world.onWait([&](const SimWait& wait) {
            if (between)
                between(wait);
            const bool outOfTime = world.elapsed() > 3'600'000;
            if (!stopped && (outOfTime || done())) {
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
    FakeH5Gateway gateway{"12574478"};
    bool gatewayStarted = gateway.start();
    MobileTaobaoChannel mobileChannel{{mobileConfig(gateway),
                                       world.sim.runtime,
                                       world.sim.processes,
                                       world.sim.dialog,
                                       world.log,
                                       world.groups.mobileTaobao(),
                                       world.settings,
                                       composer,
                                       {}}};
    MobileTaobaoChannelAdapter mobile{mobileChannel};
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
                       {qq, weChat, mobile},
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

// The program closed and started again: the pool file and the posted-item memory go over to a
// fresh set of objects, which loads the pool keeping its rows.
void restart(Road& from, Road& to)
{
    const auto copy = [&](const std::filesystem::path& source, const std::filesystem::path& target) {
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    };
    copy(from.world.poolFile.path(), to.world.poolFile.path());
    for (const PoolMemory::File file : {PoolMemory::File::SentItems, PoolMemory::File::PostingPositions})
        copy(from.world.memory.path(file), to.world.memory.path(file));
    to.world.sim.dialog.setNextAnswer(MessageDialog::kCancel); // keep the old data
    to.world.pool.load();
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
    road.stock(first);
    road.stock(second);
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

// One entry for every channel: QQ, WeChat and then each mobile-Taobao group in list order, the
// picture call ahead of the text call, with the log lines of each step.
TEST(RoadOfOneDealTest, OneEntryGoesToQqWeChatAndBothMobileGroupsInOrder)
{
    Road road;
    EngineWorld& world = road.world;
    const FakeItem item = product("520000000021", "便携榨汁杯 小型");
    road.stock(item);
    road.fakes.addFile("cup.jpg", jpeg(300, 300, Qt::green));
    world.sim.desktop.openQqChat(kQqGroup);
    world.sim.desktop.openWeChatMain({kBackgroundGroup});
    world.sim.desktop.openWeChatChat(kBackgroundGroup);
    world.configure([](Settings& s) {
        s.编辑框_ccess_token = "fake-session-value";
        s.组合框_pidQQ群 = kQqPid;
        s.组合框_pid微信群 = kWeChatPid;
        s.组合框_pid手淘群 = kMobilePid;
        s.选择框_QQ = s.选择框_微信 = s.选择框_手淘 = true;
        s.选择框_后台微信 = true;
        s.选择框_手淘随机表情 = false;
        s.选择框_手淘不发淘口令 = false;
        s.编辑框_手淘延迟图片 = "2";
        s.超级列表框_qq群 = {EngineWorld::group(kQqGroup)};
        s.超级列表框_微信群 = {EngineWorld::group(kBackgroundGroup)};
        s.超级列表框_手淘群 = {EngineWorld::group(kMobileGroups[0][0], "", "", kMobileGroups[0][1]),
                               EngineWorld::group(kMobileGroups[1][0], "", "", kMobileGroups[1][1])};
    });
    road.logInMobile();
    world.pool.append(road.fakes.fileUrl("cup.jpg"), dealText(item), "云端数据",
                      std::string(PoolEntry::kLinked));

    road.runUntilPosted(1);

    // Each mobile group got the item's picture address, then the text with the channel's link.
    const std::string link = FakeTopAnswers::shortUrlFor(affiliateLink(item, "90"));
    for (const auto& [title, id] : kMobileGroups) {
        SCOPED_TRACE(title);
        const auto messages = road.gateway.messages(id);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].kind, "P");
        EXPECT_EQ(messages[0].text, road.pictureUrl(item));
        EXPECT_EQ(messages[0].width, "400");
        EXPECT_EQ(messages[1].kind, "T");
        EXPECT_THAT(messages[1].text, HasSubstr(item.title + "\r\n好评如潮，闭眼入\r\n"));
        EXPECT_THAT(messages[1].text, HasSubstr(link));
        EXPECT_THAT(messages[1].text, Not(HasSubstr("item.htm")));
    }
    EXPECT_EQ(world.sim.desktop.delivered().size(), 3u); // QQ, WeChat picture, WeChat text

    const std::string converted = "商品ID：" + item.id + "，推广链接转换完成，佣金比例：30.50 优惠券价格：10";
    std::vector<std::string> expected = entryLog(item, kBackgroundGroup);
    expected.pop_back(); // the entry pause comes after the mobile groups
    const std::string one = std::string(" 个手淘群，群名：") + kMobileGroups[0][0];
    const std::string two = std::string(" 个手淘群，群名：") + kMobileGroups[1][0];
    for (const std::string& line : std::vector<std::string>{
             "手淘群—正在提取商品参数！",
             "手淘群—商品ID：" + item.id,
             "手淘群—" + converted,
             "手淘群—数据处理完成，准备群发",
             "正在进行第 1/2 个手淘群发送，群名：" + std::string(kMobileGroups[0][0]),
             "图片发送成功 - 第 1/2" + one,
             "文案发送成功 - 第 1/2" + one,
             "【群间隔】0 秒后发送下一个群！",
             "正在进行第 2/2 个手淘群发送，群名：" + std::string(kMobileGroups[1][0]),
             "图片发送成功 - 第 2/2" + two,
             "文案发送成功 - 第 2/2" + two,
             "手淘群发送完成！",
             "【发完间隔】0 秒后发送下一组数据！",
         })
        expected.push_back(line);
    EXPECT_EQ(world.logTexts(), expected);
    // After each picture the text waits the picture delay.
    const auto waits = world.sim.runtime.time().waits();
    EXPECT_EQ(std::count_if(waits.begin(), waits.end(), [](const SimWait& w) { return w.ms == 2000; }), 2);
}

// A token the gateway no longer knows is refused with a fresh one, and the call made again with
// it: the token turning over costs no picture and no text.
TEST(RoadOfOneDealTest, AMobileTokenTurningOverLosesNothing)
{
    Road road;
    EngineWorld& world = road.world;
    const FakeItem first = product("520000000031", "折叠收纳箱");
    const FakeItem second = product("520000000032", "硅胶锅铲");
    road.stock(first);
    road.stock(second);
    world.configure([](Settings& s) {
        s.编辑框_ccess_token = "fake-session-value";
        s.组合框_pid手淘群 = kMobilePid;
        s.选择框_手淘 = true;
        s.超级列表框_手淘群 = {EngineWorld::group(kMobileGroups[0][0], "", "", kMobileGroups[0][1]),
                               EngineWorld::group(kMobileGroups[1][0], "", "", kMobileGroups[1][1])};
    });
    road.logInMobile();
    road.gateway.expireTokens();
    const std::string linked(PoolEntry::kLinked);
    world.pool.append("", dealText(first), "云端数据", linked);
    world.pool.append("", dealText(second), "云端数据", linked);

    road.runUntilPosted(2);

    std::vector<std::string> outcomes;
    for (const std::string& line : world.logTexts()) {
        if (line.find("发送成功") != std::string::npos || line.find("发送失败") != std::string::npos)
            outcomes.push_back(line.substr(0, line.find(" - ")));
    }
    EXPECT_EQ(outcomes,
              (std::vector<std::string>{"图片发送成功", "文案发送成功", "图片发送成功", "文案发送成功",
                                        "图片发送成功", "文案发送成功", "图片发送成功", "文案发送成功"}));
    EXPECT_EQ(road.gateway.messages(kMobileGroups[0][1]).size(), 4u);
    EXPECT_EQ(road.gateway.messages(kMobileGroups[1][1]).size(), 4u);
    for (const ListFile::Row& row : world.savedPool())
        EXPECT_EQ(row[0], PoolEntry::kSent);
}

// The program is closed after an entry no group got was put back, and started again over the same
// files: the entry is still itself and goes out once, while a new row with an item posted before
// is still caught.
TEST(RoadOfOneDealTest, AnEntryPutBackGoesOutOnceAfterARestart)
{
    const FakeItem posted = product("520000000041", "真空保温饭盒");
    const FakeItem putBack = product("520000000042", "防滑晾衣架");
    const auto setUp = [&](Road& road) {
        road.stock(posted);
        road.stock(putBack);
        road.world.configure([](Settings& s) {
            s.编辑框_ccess_token = "fake-session-value";
            s.组合框_pidQQ群 = kQqPid;
            s.选择框_QQ = true;
            s.选择框_不发重复数据 = true;
            s.超级列表框_qq群 = {EngineWorld::group(kQqGroup)};
        });
    };
    const std::string linked(PoolEntry::kLinked);
    const std::string missed = "没有发送到任何群（未找到QQ群窗口【" + std::string(kQqGroup) +
                               "】），本条数据改回未发， 5 秒后重试！";

    auto first = std::make_unique<Road>();
    setUp(*first);
    const WindowId window = first->world.sim.desktop.openQqChat(kQqGroup);
    first->world.pool.append("", dealText(posted), "云端数据", linked);
    first->world.pool.append("", dealText(putBack), "云端数据", linked);
    // The first entry goes out; then the group's window is closed, and the second finds none.
    bool closed = false;
    first->runUntil(
        [&] {
            const std::vector<std::string> lines = first->world.logTexts();
            return std::find(lines.begin(), lines.end(), missed) != lines.end();
        },
        [&](const SimWait&) {
            if (!closed && first->world.sent.value() == 1) {
                first->world.sim.desktop.close(window);
                closed = true;
            }
        });
    ASSERT_EQ(first->world.sim.desktop.delivered(kQqGroup).size(), 1u);
    ASSERT_TRUE(first->world.pool.save());

    Road second;
    setUp(second);
    restart(*first, second);
    first.reset();
    second.world.pool.append("", dealText(posted), "云端数据", linked);
    second.world.sim.desktop.openQqChat(kQqGroup);

    second.runUntil([&] { return !second.world.pool.hasWaiting() && !second.world.flags.engineBusy(); });

    const std::vector<SimMessage> received = second.world.sim.desktop.delivered(kQqGroup);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_THAT(received[0].text, HasSubstr(putBack.title));
    const std::vector<std::string> lines = second.world.logTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "QQ群—过滤已发数据，商品ID：" + posted.id), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "QQ群—过滤已发数据，商品ID：" + putBack.id), lines.end());
}

// A stop, by the button or by a plan, that comes before any group saw the entry puts it back; the
// program is closed and started again, and with 不发重复数据 on the entry goes out once, with its
// item's main picture. Also when the entry was promoted after it was put back.
TEST(RoadOfOneDealTest, AnEntryStoppedBeforeAnyGroupGoesOutOnceAfterARestart)
{
    struct Case {
        const char* name;
        bool whilePreparing; // else in the wait right before the first paste
        bool byPlan;
        bool promoted; // a priority deal came in ahead of it, and the user promoted it back
    };
    const Case cases[] = {
        {"stop button while preparing", true, false, false},
        {"stop plan before the paste", false, true, false},
        {"stop button before the paste, then promoted", false, false, true},
    };
    const FakeItem posted = product("520000000061", "不锈钢沥水篮");
    const FakeItem stopped = product("520000000062", "竹纤维毛巾 三条装");
    const FakeItem priority = product("520000000063", "硅胶冰格");
    const std::string linked(PoolEntry::kLinked);
    const std::string sending = "正在进行第 1/1 个QQ群发送，群名：" + std::string(kQqGroup);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto setUp = [&](Road& road) {
            for (const FakeItem* item : {&posted, &stopped, &priority})
                road.stock(*item);
            road.world.configure([](Settings& s) {
                s.编辑框_ccess_token = "fake-session-value";
                s.组合框_pidQQ群 = kQqPid;
                s.选择框_QQ = true;
                s.选择框_不发重复数据 = true;
                s.超级列表框_qq群 = {EngineWorld::group(kQqGroup)};
            });
            road.world.sim.desktop.openQqChat(kQqGroup);
        };

        auto first = std::make_unique<Road>();
        setUp(*first);
        EngineWorld& world = first->world;
        world.pool.append("", dealText(posted), "云端数据", linked);
        const EntryId entry = world.pool.append("", dealText(stopped), "云端数据", linked);
        // The first entry goes out; the stop comes while the engine is at the second.
        std::atomic<bool> stopRequested{false};
        const auto stop = [&] {
            if (world.sent.value() != 1 || stopRequested.exchange(true))
                return;
            if (c.byPlan)
                first->engine.stopForPlan({});
            else
                first->engine.stop();
            stopRequested.notify_all();
        };
        world.log.addObserver([&](const LogChange& change) {
            if (c.whilePreparing && change.row.text == "QQ群—正在提取商品参数！")
                stop();
        });
        world.onWait([&](const SimWait&) {
            const std::vector<std::string> lines = world.logTexts();
            if (!c.whilePreparing && !lines.empty() && lines.back() == sending)
                stop();
        });
        ASSERT_TRUE(first->engine.startForPlan({}));
        stopRequested.wait(false);
        first->engine.joinStopped();
        world.onWait({});

        ASSERT_EQ(world.sim.desktop.delivered(kQqGroup).size(), 1u);
        ASSERT_EQ(world.pool.entry(entry)->status, PoolEntry::kWaiting);
        const std::vector<std::string> before = world.logTexts();
        EXPECT_EQ(std::count(before.begin(), before.end(), std::string(SendEngine::kStoppedBeforeAnyGroup)),
                  1);
        if (c.promoted) {
            world.pool.insertPriority("", dealText(priority), "云端数据", linked);
            ASSERT_TRUE(world.pool.promote(entry).has_value());
        }
        ASSERT_TRUE(world.pool.save());

        Road second;
        setUp(second);
        restart(*first, second);
        first.reset();
        second.runUntil([&] { return !second.world.pool.hasWaiting() && !second.world.flags.engineBusy(); });

        const std::vector<SimMessage> received = second.world.sim.desktop.delivered(kQqGroup);
        ASSERT_EQ(received.size(), c.promoted ? 2u : 1u);
        EXPECT_THAT(received[0].text, HasSubstr(stopped.title));
        EXPECT_EQ(received[0].pictures.size(), 1u);
        if (c.promoted) {
            EXPECT_THAT(received[1].text, HasSubstr(priority.title));
        }
        const std::vector<std::string> lines = second.world.logTexts();
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "QQ群—过滤已发数据，商品ID：" + stopped.id),
                  lines.end());
    }
}

// The sending account logged in elsewhere: the gateway refuses its session, so the entry waits
// for the next login rather than going to the gateway every few seconds, and then goes out.
TEST(RoadOfOneDealTest, AMobileSessionLostWaitsForTheNextLogin)
{
    Road road;
    EngineWorld& world = road.world;
    const FakeItem item = product("520000000051", "折叠雨伞 晴雨两用");
    road.stock(item);
    world.configure([](Settings& s) {
        s.编辑框_ccess_token = "fake-session-value";
        s.组合框_pid手淘群 = kMobilePid;
        s.选择框_手淘 = true;
        s.超级列表框_手淘群 = {EngineWorld::group(kMobileGroups[0][0], "", "", kMobileGroups[0][1])};
    });
    road.logInMobile();
    road.gateway.endLoginSession();
    const EntryId id = world.pool.append("", dealText(item), "云端数据", std::string(PoolEntry::kLinked));
    const auto sendCalls = [&] { return road.gateway.fake().count(FakeH5Gateway::kSendPath); };

    // Half a minute after the gateway refused the session.
    std::int64_t refusedAt = 0;
    std::size_t callsAtRefusal = 0;
    road.runUntil([&] {
        const std::vector<std::string> lines = world.logTexts();
        if (refusedAt == 0 && std::find(lines.begin(), lines.end(), EntryPosting::kRelogin) != lines.end()) {
            refusedAt = world.elapsed();
            callsAtRefusal = sendCalls();
        }
        return refusedAt != 0 && world.elapsed() > refusedAt + 30'000;
    });

    EXPECT_TRUE(road.gateway.messages().empty());
    const std::vector<std::string> lines = world.logTexts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(EntryPosting::kRelogin)), 1);
    EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kWaiting);
    const std::size_t callsWhileLost = sendCalls();
    EXPECT_EQ(callsWhileLost, callsAtRefusal);

    road.logInMobile();
    road.runUntilPosted(1);

    EXPECT_GT(sendCalls(), callsWhileLost);
    const auto messages = road.gateway.messages(kMobileGroups[0][1]);
    ASSERT_EQ(messages.size(), 2u); // the picture, then the text
    EXPECT_THAT(messages[1].text, HasSubstr(item.title));
    EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kSent);
}

} // namespace
