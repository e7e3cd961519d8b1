#include "ProgramWorld.h"

#include "affiliate/AllianceSession.h"
#include "channels/MobileTaobaoChannel.h"
#include "channels/QqBotChannel.h"
#include "platform/MailboxTransport.h"
#include "platform/Runtime.h"
#include "platform/SecretBox.h"
#include "platform/sim/SimDesktop.h"
#include "pool/PoolEntry.h"
#include "settings/ListFile.h"
#include "text/TextUtil.h"
#include "world/DeliveryCheck.h"
#include "world/SamplePicture.h"
#include "world/SandboxFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <iostream>

namespace fs = std::filesystem;

ProgramWorld::ProgramWorld(std::size_t fillerRows, PlatformWrapper wrap, bool qqThroughBot)
    : m_fillerRows(fillerRows), m_wrap(std::move(wrap)), m_plan(WorldPlan::make(kSampleDeals)),
      m_temporary(QDir::tempPath() + "/xd-program-bench-XXXXXX")
{
    m_root = fs::path(m_temporary.path().toStdString()) / "xuediao";
    m_plan.qqThroughBot = qqThroughBot;
    m_plan.qqBotGapMs = static_cast<int>(QqBotConfig().sendGapMs);
}

ProgramWorld::~ProgramWorld()
{
    // The application works on the paths, platform and dialog held here, so it ends before any of
    // them. If the program was not started this does nothing.
    m_app.reset();
}

std::string ProgramWorld::fillerText(std::size_t i)
{
    // Both links carry the same id, and each row has its own: i = 7 gives 600000000007.
    const std::string id = std::to_string(600000000000ULL + i);
    return "【今日爆款】加厚保温杯 316不锈钢 大容量 男女学生便携水杯 第" + std::to_string(i) +
           "款\r\n原价59元，券后19.9元，手慢无！\r\n领券：https://uland.taobao.com/coupon/"
           "edetail?e=abc" +
           id + "&activityId=9f8e7d6c5b4a\r\n下单：https://item.taobao.com/item.htm?id=" + id + "\r\n";
}

bool ProgramWorld::prepare()
{
    if (!m_temporary.isValid() || !m_services.start()) {
        std::cerr << "cannot create the folder or start the fake services\n";
        return false;
    }
    m_paths = std::make_unique<AppPaths>(m_root);
    auto simulated = Platform::createSimulated((m_root / "sandbox.key").string());
    m_platform = m_wrap ? m_wrap(std::move(simulated.platform)) : std::move(simulated.platform);
    m_desktop = &simulated.desktop;
    m_services.setPositions({m_plan.qqPosition, m_plan.weChatPosition, m_plan.mobilePosition});
    for (const auto& [title, id] : m_plan.mobileGroups) {
        m_services.addMobileGroup(id, title);
    }
    std::vector<std::string> pictureUrls;
    for (SampleDeal& deal : m_plan.deals) {
        m_services.stock(deal, SamplePicture::draw(deal));
        pictureUrls.push_back(m_services.pictureUrl(deal));
    }
    ServiceConfig services = m_services.config();
    if (m_plan.qqThroughBot) {
        m_qqBot = std::make_unique<QqBotGroups>();
        if (!m_qqBot->start(m_plan.qqGroups, m_root / "bench-received")) {
            std::cerr << "cannot start the QQ bot\n";
            return false;
        }
        m_qqBot->configure(services, m_plan.qqBotGapMs);
    }
    const SandboxFolder::Contents contents{services, m_plan, m_services.sessionValue(), pictureUrls, {}, 0};
    if (auto problem =
            SandboxFolder::write(*m_paths, contents, m_platform->runtime(), m_platform->secrets())) {
        std::cerr << *problem << "\n";
        return false;
    }
    if (!writePool(pictureUrls)) {
        std::cerr << "cannot write the send pool\n";
        return false;
    }
    for (const std::string& group : m_plan.qqGroups) {
        m_desktop->openQqChat(group);
    }
    m_desktop->openWeChatMain(m_plan.weChatGroups);
    for (const std::string& group : m_plan.weChatGroups) {
        m_desktop->openWeChatChat(group);
    }
    return true;
}

bool ProgramWorld::writePool(const std::vector<std::string>& pictureUrls) const
{
    // Every sample deal waits at the head of the pool, whichever source the sandbox world lets
    // it come from: the benchmarks post them without waiting for the sources.
    std::vector<ListFile::Row> rows;
    rows.reserve(m_plan.deals.size() + m_fillerRows);
    for (std::size_t i = 0; i < m_plan.deals.size(); ++i) {
        rows.push_back({std::string(PoolEntry::kWaiting), pictureUrls.at(i), m_plan.deals[i].dealText(),
                        "沙盒示例", std::string(PoolEntry::kLinked)});
    }
    for (std::size_t i = 0; i < m_fillerRows; ++i) {
        // i = 5 gives the folder i1 and the picture 700005.jpg, so the picture addresses differ
        // from row to row as the item ids do.
        rows.push_back({std::string(PoolEntry::kWaiting),
                        "https://img.alicdn.com/bao/uploaded/i" + std::to_string(i % 4) + "/" +
                            std::to_string(700000 + i) + ".jpg",
                        fillerText(i), "青鸟（云数据）", std::string(PoolEntry::kLinked)});
    }
    return ListFile::write(m_paths->pool(), rows, PoolEntry::kColumns);
}

std::size_t ProgramWorld::poolFileSize() const
{
    std::error_code ec;
    return static_cast<std::size_t>(fs::file_size(m_paths->pool(), ec));
}

bool ProgramWorld::startProgram()
{
    m_app = std::make_unique<Application>(*m_paths, *m_platform, m_dialog,
                                          QCoreApplication::applicationFilePath().toStdString(), 0);
    // Both handlers and the answers below are set before start(), so nothing that happens during
    // start-up can come too early for them.
    m_app->setLoadedHandler([this] { m_loaded = true; });
    m_app->setQuitHandler([this] { m_quit = true; });
    // 是否删除旧数据？ and, for a large pool, 旧数据过多……是否清空旧数据？: keep the deals.
    m_dialog.setNextAnswer(MessageDialog::kCancel);
    // The same number of rows as writePool wrote.
    if (m_plan.deals.size() + m_fillerRows > SendPool::kManyRows) {
        m_dialog.setNextAnswer(MessageDialog::kCancel);
    }
    return m_app->start();
}

void ProgramWorld::openMainWindow()
{
    m_app->openMainWindow();
}

void ProgramWorld::logIn()
{
    // The fake services give UTF-8, while the mailboxes are sent GBK. Sending does not mean the
    // login has been taken in; loggedIn() tells when both have arrived.
    m_platform->mailbox().send(std::string(AllianceSession::kMailboxName),
                               TextUtil::utf8ToGbk(m_services.loginPayload()));
    m_platform->mailbox().send(std::string(MobileTaobaoChannel::kMailboxName),
                               TextUtil::utf8ToGbk(m_services.mobileLoginPayload()));
}

bool ProgramWorld::loggedIn()
{
    return !session().alliance().cookie().empty() && session().mobileTaobao().loggedIn();
}

std::vector<SimMessage> ProgramWorld::delivered() const
{
    std::vector<SimMessage> messages = m_desktop->delivered();
    DeliveryCheck::addMobileMessages(messages, m_services.h5(), m_plan);
    if (m_qqBot) {
        const std::vector<SimMessage> bot = m_qqBot->delivered();
        messages.insert(messages.end(), bot.begin(), bot.end());
    }
    return messages;
}

bool ProgramWorld::pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    // The program's own event loop, looked into every few milliseconds.
    QEventLoop loop;
    QTimer check;
    check.setObjectName("bench-check");
    QElapsedTimer elapsed;
    elapsed.start();
    bool met = false;
    // Runs on the calling thread, between the program's own events. On a timeout met holds the
    // last answer, which is false. With a condition that never holds, the call simply keeps the
    // loop running for timeoutMs.
    QObject::connect(&check, &QTimer::timeout, [&] {
        met = done();
        if (met || elapsed.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    check.start(2);
    // Asked once before the loop starts, so a condition that already holds returns without waiting
    // for a tick.
    if (!(met = done())) {
        loop.exec();
    }
    return met;
}
