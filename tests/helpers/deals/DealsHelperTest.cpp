#include "fakes/FakeDealService.h"
#include "fakes/ScriptedDialog.h"
#include "fakes/TinyPicture.h"
#include "helpers/deals/DealsWindow.h"
#include "helpers/deals/HelperPayload.h"
#include "log/ActivityLog.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/Spawn.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtMailboxTransport.h"
#include "platform/sim/SimClipboard.h"
#include "pool/CoordinationFlags.h"
#include "pool/PoolFile.h"
#include "pool/PoolMemory.h"
#include "pool/SendPool.h"
#include "settings/FileUtil.h"
#include "sources/RecommendedDeals.h"
#include "sources/RecommendedDealsHelper.h"
#include "text/TextUtil.h"
#include "web/FaultServers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "deals-helper-test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv); // never destroyed: Qt crashes torn down at exit
    (void)app;
}

bool pumpUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 30000) {
            ADD_FAILURE() << "timed out";
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A program folder whose services name the fake deal service, the send pool with the program's
// handling of recommended deals behind the real mailbox, and the program's helper launcher.
class DealsHelperTest : public ::testing::Test {
protected:
    DealsHelperTest() { ensureApplication(); }

    void SetUp() override
    {
        // Helper and program meet in the mailbox folder under this runtime folder.
        setenv("XDG_RUNTIME_DIR", m_dir.path().toStdString().c_str(), 1);
        ASSERT_TRUE(m_service.start());
        FakeDeal deal = FakeDealService::invented(1, 600000000001, 3).front();
        m_service.addFile("deal.png", tinyPng());
        deal.picture = m_service.fileUrl("deal.png");
        m_service.stock(deal);
        m_services.dealServiceBase = m_service.baseUrl();
        m_services.makerWebAddress = "www.maker.example";
        m_services.recommendedDealsHelper = "RUdiz/" + m_helperName;
        ASSERT_TRUE(FileUtil::writeFileAtomic(m_paths.services(), m_services.fileText()));
        m_deals = std::make_unique<RecommendedDeals>(
            RecommendedDeals::Deps{m_services.makerWebAddress, m_paths.cache(), m_pool, m_log, m_clipboard});
        m_mailbox = std::make_unique<QtMailboxTransport>();
        ASSERT_TRUE(m_mailbox->listen(
            std::string(RecommendedDeals::kMailboxName),
            [this](const std::string& payload) { m_deals->handle(TextUtil::gbkToUtf8(payload)); }));
    }

    void TearDown() override
    {
        m_processes.endByName(m_helperName);
        unsetenv("XUEDIAO_DEALS_PRESS");
    }

    // Starts the helper as the program does, its name under RUdiz a link to the build's copy.
    bool startHelper()
    {
        std::error_code ec;
        fs::create_directories(m_paths.helpers(), ec);
        fs::remove(m_paths.helpers() / m_helperName, ec);
        fs::create_symlink(XD_DEALS_HELPER, m_paths.helpers() / m_helperName, ec);
        RecommendedDealsHelper helper({m_services, m_paths, m_processes, m_dialog, m_log});
        return helper.start("4242");
    }

    // Helpers are ended by name: a name of this test's own keeps the tests that run beside it (and
    // the programs they close) from ending this one's helper.
    const std::string m_helperName = "hdtj" + std::to_string(getpid());
    QTemporaryDir m_dir;
    AppPaths m_paths{fs::path(m_dir.path().toStdString()) / "program"}; // beside the mailbox folder
    ServiceConfig m_services;
    FakeDealService m_service;
    QtClock m_clock;
    StatusLine m_status;
    SentCounter m_sent;
    ActivityLog m_log{m_clock, m_status, m_sent};
    ScriptedDialog m_dialog;
    std::mutex m_fileMutex;
    PoolFile m_file{m_paths.pool(), m_fileMutex};
    PoolMemory m_memory{m_paths.cacheMemory()};
    CoordinationFlags m_flags;
    SendPool m_pool{{m_file, m_memory, m_log, m_status, m_dialog, m_flags, m_paths.cache()}};
    SimClipboard m_clipboard;
    LinuxProcesses m_processes;
    std::unique_ptr<RecommendedDeals> m_deals;
    std::unique_ptr<QtMailboxTransport> m_mailbox;
};

TEST_F(DealsHelperTest, AButtonPressedInTheRealHelperQueuesItsDealFirst)
{
    m_pool.append("", "已发的", "人工转换", "有链文案");
    m_pool.append("", "等待的", "人工转换", "有链文案");
    ASSERT_TRUE(m_pool.takeNext());
    setenv("XUEDIAO_DEALS_PRESS", "按钮_置顶_1", 1);
    ASSERT_TRUE(startHelper());
    ASSERT_TRUE(pumpUntil([&] { return m_pool.size() == 3; }));
    const PoolEntry entry = m_pool.rows()[1];
    EXPECT_EQ(entry.source, "好单推荐");
    EXPECT_EQ(entry.text.substr(0, entry.text.find("\r\n")), "测试好物1号");
    EXPECT_NE(entry.text.find("https://item.taobao.com/item.htm?id=600000000001"), std::string::npos);
    const fs::path picture = m_paths.cache() / "images" / "hdtj_600000000001.jpg";
    EXPECT_EQ(entry.images, picture.string());
    EXPECT_EQ(FileUtil::readFile(picture).value_or(""), tinyPng());
    EXPECT_EQ(m_log.rows().front().text, "发送池新增一条【置顶发送-好单推荐商品】！");
    EXPECT_EQ(TextUtil::gbkToUtf8(FileUtil::readFile(m_paths.helpers() / "hdtj.qz").value_or("")), "4242");

    // Closing the program ends it by name.
    EXPECT_EQ(m_processes.endByName(m_helperName), 1);
    EXPECT_TRUE(pumpUntil([&] { return m_processes.find(m_helperName).empty(); }));
}

// The list's service hangs, resets, answers garbage or a huge body, redirects in a loop or shows an
// untrusted certificate: the window names the failure instead of an empty list, and reads the
// list once the service works.
TEST_F(DealsHelperTest, TheWindowNamesAFailedListAndReadsItOnceTheServiceWorks)
{
    const FaultServers faults;
    for (const auto& fault : faults.cases()) {
        SCOPED_TRACE(fault.name);
        m_services.recommendationUrl = fault.url;
        DealsWindow window(m_services, m_paths, *m_mailbox);
        bool loaded = false;
        window.load([&] { loaded = true; });
        ASSERT_TRUE(pumpUntil([&] { return loaded; }));
        const auto* status = window.findChild<QLabel*>("标签_状态");
        ASSERT_NE(status, nullptr);
        EXPECT_TRUE(status->text().startsWith("推荐商品请求失败：7")) << status->text().toStdString();
    }
    m_services.recommendationUrl.clear();
    DealsWindow window(m_services, m_paths, *m_mailbox);
    bool loaded = false;
    window.load([&] { loaded = true; });
    ASSERT_TRUE(pumpUntil([&] { return loaded; }));
    EXPECT_TRUE(window.findChild<QLabel*>("标签_状态")->text().startsWith("共 1 个推荐商品"));
}

TEST_F(DealsHelperTest, TheHelperRefusesToRunWithoutTheStartWord)
{
    ASSERT_TRUE(startHelper());
    m_processes.endByName(m_helperName);
    const std::string program = (m_paths.helpers() / m_helperName).string();
    EXPECT_EQ(Spawn::run(program, {}), 2);
    EXPECT_EQ(Spawn::run(program, {"not-the-word"}), 2);
}

TEST(HelperPayload, IsReadBackAsTheProgramReadsIt)
{
    using Mode = RecommendedDeals::Mode;
    const std::pair<HelperPayload::Mode, Mode> modes[] = {{HelperPayload::Mode::First, Mode::First},
                                                          {HelperPayload::Mode::Last, Mode::Last},
                                                          {HelperPayload::Mode::Copy, Mode::Copy}};
    for (const auto& [sent, read] : modes) {
        const std::string payload = HelperPayload::build(sent, "www.maker.example", "/p/图片 1.jpg",
                                                         "好物 100%\r\n领券 https://x.example.com/?a=1&b=2");
        EXPECT_EQ(payload.find_first_not_of("%0123456789ABCDEF"), std::string::npos)
            << "ASCII only on the wire";
        const RecommendedDeals::Deal deal =
            RecommendedDeals::parse(TextUtil::gbkToUtf8(payload), "www.maker.example");
        EXPECT_EQ(deal.mode, read);
        EXPECT_EQ(deal.picture, "/p/图片 1.jpg");
        EXPECT_EQ(deal.text, "好物 100%\r\n领券 https://x.example.com/?a=1&b=2");
    }
}

} // namespace
