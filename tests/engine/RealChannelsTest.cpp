/*
 * Runs the send engine with the real QQ channel and message composer, and checks what arrives in
 * the simulated chat windows. RealQqWorld borrows settings, pool, flags, log and the other fakes
 * from EngineWorld, but builds its own engine around the real parts; the world's own engine stays
 * unstarted. A test configures groups, adds an entry, then calls runUntilPosted, which returns
 * once the engine has been stopped and joined, so deliveries can be read without racing it.
 */
#include "EngineWorld.h"
#include "TinyPicture.h"

#include "channels/QqGroupChannel.h"
#include "compose/MessageComposer.h"
#include "engine/ComposerMessageFilters.h"
#include "engine/QqChannelAdapter.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The engine with the real QQ channel and message composer, posting into the simulated client.
struct RealQqWorld {
    // Needs at least that many entries in the pool beforehand, because the stop hangs on the sent
    // count. The engine must also be idle, so it is not stopped in the middle of an entry.
    void runUntilPosted(std::int64_t entries)
    {
        std::atomic<bool> stopped{false};
        world.onWait([&](const SimWait&) {
            if (!stopped && world.sent.value() >= entries && !world.flags.engineBusy()) {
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

    // The channel looks for group shortcuts here, so tests must add theirs to this same folder.
    static constexpr const char* kFolder = "/sim/QQ群文件夹";

    EngineWorld world;
    QqGroupChannel qqChannel{world.sim.desktop,         world.sim.clipboard, world.sim.shell,
                             world.sim.processes,       world.sim.dialog,    world.log,
                             {kFolder, "*.desktop", {}}};
    QqChannelAdapter qq{qqChannel};
    MessageComposer composer{world.sim.clipboard, world.sim.runtime.clock(), world.sim.runtime.random()};
    ComposerMessageFilters filters{composer};
    SendEngine engine{{world.sim.runtime,
                       world.settings,
                       world.groups,
                       world.pool,
                       world.flags,
                       world.log,
                       world.sent,
                       world.sim.dialog,
                       world.sim.desktop,
                       world.preparer,
                       {qq, world.wechat, world.mobileTaobao},
                       filters,
                       world.report,
                       world.classes}};
};

TEST(RealChannelsTest, TheQqClientReceivesPicturesTheFilteredTextAndADrawnBottomText)
{
    RealQqWorld w;
    const std::string picture = (w.world.root.path() / "a.png").string();
    // The temporary stream closes at the end of the statement, so the picture is complete on disk
    // before the engine runs.
    std::ofstream(picture, std::ios::binary) << tinyPng();
    w.world.sim.desktop.openQqChat("群A");
    w.world.sim.desktop.openQqChat("群B");
    w.world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.编辑框_底部文字 = "底一【分割】底二";
        s.超级列表框_qq群 = {EngineWorld::group("群A"), EngineWorld::group("群B", "", "群B的尾巴")};
        s.选择框_分群PID = true;
        s.选择框_Q群不发淘口令 = true;
    });
    // The bottom text has two choices split by 【分割】; the queued 2 makes the draw pick the second,
    // 底二.
    w.world.sim.runtime.simRandom().push(2);
    w.world.preparer.answer([picture](const PrepareRequest& request, const PoolEntry& entry) {
        PreparedEntry prepared = FakePreparer::ready(request, entry);
        prepared.pictureMarkup = "{img" + picture + "img}";
        // Put on a line of its own so that the filter, switched on above, can drop it whole:
        // neither group's expected text contains it.
        prepared.text += "\r\n口令：￥AbC123￥";
        return prepared;
    });
    w.world.addEntry("E1");

    w.runUntilPosted(1);

    const std::vector<SimMessage> toA = w.world.sim.desktop.delivered("群A");
    ASSERT_EQ(toA.size(), 1u);
    EXPECT_EQ(toA[0].pictures, std::vector<std::string>{picture});
    EXPECT_EQ(toA[0].text, "E1·QQ群\r\n底二");
    const std::vector<SimMessage> toB = w.world.sim.desktop.delivered("群B");
    ASSERT_EQ(toB.size(), 1u);
    // 群B has a tail of its own, which takes the place of the drawn bottom text.
    EXPECT_EQ(toB[0].text, "E1·QQ群\r\n群B的尾巴");
}

TEST(RealChannelsTest, OpenSendCloseOpensEachGroupFromItsShortcutAndClosesItAfterwards)
{
    // No chat window is opened beforehand, so a delivery shows that the group was opened through
    // its shortcut, and the empty window list at the end shows that it was closed again.
    RealQqWorld w;
    w.world.sim.shell.addQqGroupShortcut(RealQqWorld::kFolder, "群1");
    w.world.sim.shell.addQqGroupShortcut(RealQqWorld::kFolder, "群2");
    w.world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.选择框_打开发送关闭 = true;
        s.超级列表框_qq群 = {EngineWorld::group("群1"), EngineWorld::group("群2")};
    });
    w.world.addEntry("E1");

    w.runUntilPosted(1);

    EXPECT_EQ(w.world.sim.desktop.delivered("群1").size(), 1u);
    EXPECT_EQ(w.world.sim.desktop.delivered("群2").size(), 1u);
    EXPECT_TRUE(w.world.sim.desktop.windows().empty());
    EXPECT_EQ(w.world.journal.starting("log:正在进行"),
              (std::vector<std::string>{"log:正在进行第 1/2 个QQ群发送，群名：群1",
                                        "log:正在进行第 2/2 个QQ群发送，群名：群2"}));
}

} // namespace
