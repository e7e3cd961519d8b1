#include "world/DeliveryCheck.h"
#include "fakes/TempDir.h"
#include "settings/FileUtil.h"
#include "text/TextUtil.h"
#include "world/SamplePicture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Two deals, two QQ, two WeChat and two mobile-Taobao groups, and every delivery as the program
// makes it: QQ sends text and picture in one message, WeChat the picture first and the text after
// it, mobile Taobao the picture's address first and the text after it.
class DeliveryCheckTest : public ::testing::Test {
public: // the cases below spoil the deliveries through it
    DeliveryCheckTest()
    {
        for (SampleDeal& deal : plan.deals) {
            drawPicture(deal);
        }
    }

    // The deal's picture on the picture host and, as a client would keep it, in a file.
    void drawPicture(SampleDeal& deal)
    {
        deal.item.picture = "http://pictures.test/" + deal.pictureName;
        const auto path = dir.path() / deal.pictureName;
        FileUtil::writeFileAtomic(path, SamplePicture::draw(deal));
        pictures.push_back(path.string());
    }

    void deliver(const std::string& client, const std::string& group, std::size_t deal)
    {
        const std::string text = "【沙盒好物】" + plan.deals[deal].item.title + "\r\n下单：" +
                                 check.expectedLink(plan.deals[deal], client) + "\r\n";
        if (client == SimDesktop::kQq) {
            delivered.push_back({client, group, text, {pictures[deal]}});
        } else if (client == DeliveryCheck::kQqBot) {
            // The bot's messages: the picture on its own first, line breaks as QQ keeps them.
            delivered.push_back({client, group, "", {pictures[deal]}});
            delivered.push_back({client, group, TextUtil::replaceAll(text, "\r\n", "\n"), {}});
        } else if (client == DeliveryCheck::kMobileTaobao) {
            delivered.push_back({client, group, "", {plan.deals[deal].item.picture}});
            delivered.push_back({client, group, text, {}});
        } else {
            delivered.push_back({client, group, "", {pictures[deal]}});
            delivered.push_back({client, group, text, {}});
        }
    }
    void deliverAll()
    {
        for (std::size_t deal = 0; deal < plan.deals.size(); ++deal) {
            for (const std::string& group : plan.qqGroups) {
                deliver(plan.qqThroughBot ? DeliveryCheck::kQqBot : SimDesktop::kQq, group, deal);
            }
            for (const auto& group : plan.mobileGroups) {
                deliver(DeliveryCheck::kMobileTaobao, group.first, deal);
            }
            for (const std::string& group : plan.weChatGroups) {
                deliver(SimDesktop::kWeChat, group, deal);
            }
        }
    }
    // The first mobile-Taobao picture or text message.
    SimMessage& firstMobile(bool picture)
    {
        for (SimMessage& message : delivered) {
            if (message.client == DeliveryCheck::kMobileTaobao && message.text.empty() == picture) {
                return message;
            }
        }
        return delivered.front();
    }
    SimMessage& lastText()
    {
        for (auto it = delivered.rbegin(); it != delivered.rend(); ++it) {
            if (!it->text.empty()) {
                return *it;
            }
        }
        return delivered.back();
    }

    WorldPlan plan = WorldPlan::make(2);
    DeliveryCheck check{plan};
    TempDir dir;
    std::vector<std::string> pictures;
    std::vector<SimMessage> delivered;
};

TEST_F(DeliveryCheckTest, CompleteOnlyOnceEveryDealReachedEveryGroup)
{
    deliverAll();
    DeliveryCheck::Verdict verdict = check.judge(delivered);
    EXPECT_FALSE(verdict.fault) << *verdict.fault;
    EXPECT_EQ(verdict.expected, 12u);
    EXPECT_EQ(verdict.arrived, 12u);
    EXPECT_TRUE(verdict.complete());

    delivered.pop_back(); // the last WeChat group still waits for the second deal's text
    verdict = check.judge(delivered);
    EXPECT_FALSE(verdict.fault);
    EXPECT_EQ(verdict.arrived, 11u);
    EXPECT_EQ(verdict.incomplete, std::vector<std::size_t>{1});
    EXPECT_EQ(verdict.partial, std::vector<std::size_t>{1});
    EXPECT_EQ(verdict.heldBack, 1u); // what the partly delivered deal still owes
    EXPECT_TRUE(verdict.lackingOnlyInQq.empty());
    EXPECT_FALSE(verdict.complete());

    // The first deal lacks only a QQ group, as when the QQ groups were paused; the second also a
    // WeChat group.
    delivered.erase(std::find_if(delivered.begin(), delivered.end(),
                                 [](const SimMessage& m) { return m.client == SimDesktop::kQq; }));
    verdict = check.judge(delivered);
    EXPECT_EQ(verdict.partial, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(verdict.heldBack, 2u);
    EXPECT_EQ(verdict.lackingOnlyInQq, std::vector<std::size_t>{0});
}

// A day adds deals while it runs, and sends announcements: each group gets each once.
TEST_F(DeliveryCheckTest, FollowsAGrowingPlanAndCountsAnnouncementsOnce)
{
    check.expectAnnouncement("【沙盒公告】晚安");
    deliverAll();
    EXPECT_TRUE(check.judge(delivered).complete());
    SampleDeal added = SampleDeal::supply(0);
    drawPicture(added);
    plan.deals.push_back(added);
    EXPECT_EQ(check.judge(delivered).incomplete, std::vector<std::size_t>{2});
    delivered.clear();
    deliverAll();
    for (const SimMessage& group : std::vector<SimMessage>(delivered)) {
        if (!group.text.empty() && group.text.find(plan.deals[0].item.title) != std::string::npos) {
            delivered.push_back({group.client, group.group, "【沙盒公告】晚安\r\n", {}});
        }
    }
    DeliveryCheck::Verdict verdict = check.judge(delivered);
    EXPECT_FALSE(verdict.fault) << *verdict.fault;
    EXPECT_EQ(verdict.arrived, 18u);
    EXPECT_EQ(verdict.announcements, 6u);
    EXPECT_TRUE(verdict.complete());

    delivered.push_back({SimDesktop::kQq, plan.qqGroups[0], "【沙盒公告】晚安", {}});
    verdict = check.judge(delivered);
    ASSERT_TRUE(verdict.fault);
    EXPECT_NE(verdict.fault->find("announcement"), std::string::npos) << *verdict.fault;
}

TEST_F(DeliveryCheckTest, WrongDeliveriesAreFaults)
{
    const struct {
        const char* name;
        std::function<void(DeliveryCheckTest&)> spoil;
        const char* fault;
    } cases[] = {
        {"the product's own link",
         [](DeliveryCheckTest& t) { t.lastText().text += t.plan.deals[1].productLink(); },
         "product's own link"},
        {"the QQ link in a WeChat group",
         [](DeliveryCheckTest& t) {
             t.lastText().text = "下单：" + t.check.expectedLink(t.plan.deals[1], SimDesktop::kQq);
         },
         "without any of the expected affiliate links"},
        {"another deal's picture",
         [](DeliveryCheckTest& t) { t.delivered[t.delivered.size() - 2].pictures = {t.pictures[0]}; },
         "without its picture"},
        {"no picture", [](DeliveryCheckTest& t) { t.delivered.erase(t.delivered.end() - 2); },
         "without its picture"},
        {"a deal sent twice", [](DeliveryCheckTest& t) { t.deliver(SimDesktop::kQq, t.plan.qqGroups[0], 0); },
         "twice"},
        {"another deal's picture address in a mobile-Taobao group",
         [](DeliveryCheckTest& t) { t.firstMobile(true).pictures = {t.plan.deals[1].item.picture}; },
         "without its picture"},
        {"the WeChat link in a mobile-Taobao group",
         [](DeliveryCheckTest& t) {
             t.firstMobile(false).text =
                 "下单：" + t.check.expectedLink(t.plan.deals[0], SimDesktop::kWeChat);
         },
         "without any of the expected affiliate links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delivered.clear();
        deliverAll();
        c.spoil(*this);
        const DeliveryCheck::Verdict verdict = check.judge(delivered);
        ASSERT_TRUE(verdict.fault);
        EXPECT_NE(verdict.fault->find(c.fault), std::string::npos) << *verdict.fault;
        EXPECT_FALSE(verdict.complete());
    }
}

// The QQ groups through the world's QQ bot: its groups' messages count for the QQ groups, and a
// deal must come that way, once, with its picture, and only into the groups the plan names.
TEST_F(DeliveryCheckTest, QqGroupsThroughTheBot)
{
    plan.qqThroughBot = true;
    check.expectAnnouncement("【沙盒公告】晚安");
    deliverAll();
    DeliveryCheck::Verdict verdict = check.judge(delivered);
    EXPECT_FALSE(verdict.fault) << *verdict.fault;
    EXPECT_EQ(verdict.arrived, 12u);
    EXPECT_TRUE(verdict.complete());

    // An announcement may come through the window or the bot, once per group.
    delivered.push_back({SimDesktop::kQq, plan.qqGroups[0], "【沙盒公告】晚安\r\n", {}});
    delivered.push_back({DeliveryCheck::kQqBot, plan.qqGroups[1], "【沙盒公告】晚安\n", {}});
    verdict = check.judge(delivered);
    EXPECT_FALSE(verdict.fault) << *verdict.fault;
    EXPECT_EQ(verdict.announcements, 2u);

    const struct {
        const char* name;
        std::function<void(DeliveryCheckTest&)> spoil;
        const char* fault;
    } cases[] = {
        {"a deal pasted into the window as well",
         [](DeliveryCheckTest& t) { t.deliver(SimDesktop::kQq, t.plan.qqGroups[1], 0); }, "twice"},
        {"a deal pasted into the window instead",
         [](DeliveryCheckTest& t) {
             std::erase_if(t.delivered, [&](const SimMessage& m) {
                 return m.client == DeliveryCheck::kQqBot && m.group == t.plan.qqGroups[1];
             });
             t.deliver(SimDesktop::kQq, t.plan.qqGroups[1], 0);
         },
         "through the QQ client's window, not through the QQ bot"},
        {"the bot's picture dropped",
         [](DeliveryCheckTest& t) {
             std::erase_if(t.delivered, [](const SimMessage& m) {
                 return m.client == DeliveryCheck::kQqBot && m.text.empty();
             });
         },
         "without its picture"},
        // A window's picture next to the bot's text is not the bot's message.
        {"the picture through the window, the text through the bot",
         [](DeliveryCheckTest& t) {
             for (SimMessage& m : t.delivered) {
                 if (m.client == DeliveryCheck::kQqBot && m.text.empty()) {
                     m.client = SimDesktop::kQq;
                 }
             }
         },
         "without its picture"},
        {"a deal in a group of the bot that no list names",
         [](DeliveryCheckTest& t) { t.deliver(DeliveryCheck::kQqBot, "QQ·闲聊群", 0); },
         "no QQ group list names it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        delivered.clear();
        deliverAll();
        c.spoil(*this);
        verdict = check.judge(delivered);
        ASSERT_TRUE(verdict.fault);
        EXPECT_NE(verdict.fault->find(c.fault), std::string::npos) << *verdict.fault;
        EXPECT_FALSE(verdict.complete());
    }

    // Through the windows, a deal from the bot is just as wrong.
    plan.qqThroughBot = false;
    delivered.clear();
    deliverAll();
    deliver(DeliveryCheck::kQqBot, plan.qqGroups[0], 1);
    std::erase_if(delivered, [&](const SimMessage& m) {
        return m.client == SimDesktop::kQq && m.group == plan.qqGroups[0] &&
               m.text.find(plan.deals[1].item.title) != std::string::npos;
    });
    verdict = check.judge(delivered);
    ASSERT_TRUE(verdict.fault);
    EXPECT_NE(verdict.fault->find("through the QQ bot, not through the QQ client's window"),
              std::string::npos)
        << *verdict.fault;
}

} // namespace
