#include "app/HelperMailbox.h"
#include "platform/sim/SimMailboxTransport.h"
#include "platform/sim/SimUiThread.h"
#include "text/TextUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HelperMailboxTest, EachNameKeepsItsOwnPayloadUntilCleared)
{
    SimUiThread ui;
    SimMailboxTransport transport(ui);
    HelperMailbox mailbox(transport);
    std::vector<std::string> seen;
    ASSERT_TRUE(mailbox.registerName("rudozurazeza", [&] { seen.push_back(mailbox.read("rudozurazeza")); }));
    ASSERT_TRUE(mailbox.registerName("shoutaologin", [&] { seen.push_back(mailbox.read("shoutaologin")); }));

    // Helpers write GBK; handlers read the program's UTF-8.
    transport.send("rudozurazeza", TextUtil::utf8ToGbk("yhm[联盟昵称]yhm"));
    transport.send("shoutaologin", "yhm[tb]yhm");
    EXPECT_TRUE(seen.empty()) << "handlers run on the UI thread, not in the sender";
    ui.runPending();

    EXPECT_EQ(seen, (std::vector<std::string>{"yhm[联盟昵称]yhm", "yhm[tb]yhm"}));
    EXPECT_EQ(mailbox.read("rudozurazeza"), "yhm[联盟昵称]yhm");
    mailbox.clear("rudozurazeza");
    EXPECT_EQ(mailbox.read("rudozurazeza"), "");
    EXPECT_EQ(mailbox.read("shoutaologin"), "yhm[tb]yhm");
    EXPECT_EQ(mailbox.read("haodantuijian"), "");
}

TEST(HelperMailboxTest, RefusesEmptyRepeatedAndUnopenableNamesWithALogLine)
{
    SimUiThread ui;
    SimMailboxTransport transport(ui);
    std::vector<std::string> log;
    HelperMailbox mailbox(transport, [&](const std::string& line) { log.push_back(line); });
    EXPECT_FALSE(mailbox.registerName("", [] {}));
    EXPECT_TRUE(mailbox.registerName("haodantuijian", [] {}));
    EXPECT_FALSE(mailbox.registerName("haodantuijian", [] {}));
    // Another program already listens on the name: the transport cannot open it.
    HelperMailbox second(transport, [&](const std::string& line) { log.push_back(line); });
    EXPECT_FALSE(second.registerName("haodantuijian", [] {}));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2], "助手信箱 haodantuijian 打开失败，收不到该助手交回的结果！");
    // What the second one could not open it does not keep.
    transport.send("haodantuijian", "x");
    ui.runPending();
    EXPECT_EQ(second.read("haodantuijian"), "");
}

} // namespace
