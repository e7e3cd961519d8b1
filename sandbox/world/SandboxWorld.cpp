#include "world/SandboxWorld.h"

#include "affiliate/AllianceSession.h"
#include "app/Application.h"
#include "app/CoolqActions.h"
#include "app/MainSession.h"
#include "app/MainWindow.h"
#include "app/ProgramFolder.h"
#include "channels/MobileTaobaoChannel.h"
#include "engine/SendEngine.h"
#include "engine/SendLimits.h"
#include "log/ActivityLog.h"
#include "platform/MailboxTransport.h"
#include "platform/sim/SimDesktop.h"
#include "text/TextUtil.h"
#include "world/SamplePicture.h"
#include "world/SandboxFolder.h"
#include "world/WorldSchedule.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// The file that marks a program folder as the sandbox's own, so that --root never overwrites a
// real user's folder. It is also the key the settings' secrets are sealed with.
constexpr const char* kKeyFile = "sandbox.key";
// Marks the world's own notes, which share stdout with the program's log lines.
constexpr std::string_view kSay = "沙盒：";
// Where the simulated clients keep the pictures they received, inside the program folder.
constexpr const char* kReceivedFolder = "sandbox-received";
// The program's log lines of a day, all of them, in the program folder.
constexpr const char* kDayLogFile = "sandbox-day.log";
// Where a day's picture host keeps its pictures.
constexpr const char* kPictureHostFolder = "sandbox-picture-host";
// A day of sending starts at this local hour of today.
constexpr int kDayStartHour = 8;
// A day's fakes keep only their newest requests, so that the world's memory stays flat.
constexpr std::size_t kDayKeptRequests = 64;

WorldPlan planFor(const SandboxOptions& options)
{
    WorldPlan plan = WorldPlan::make(options.deals.value_or(SampleDeal::catalogue().size()));
    plan.qqThroughBot = options.qqVia == SandboxOptions::QqVia::Bot;
    if (options.desktop == SandboxOptions::Desktop::X11) {
        // A rehearsal is about the desktop clients: only the named groups, nothing else.
        plan.qqGroups = options.qqGroups;
        plan.weChatGroups = options.weChatGroups;
        plan.mobileGroups.clear();
    }
    return plan;
}

// True only when the path could be read and holds nothing. An error counts as not empty, so
// prepareRoot() then insists on the key file instead of taking over a folder it could not look
// into.
bool emptyFolder(const fs::path& folder)
{
    std::error_code ec;
    return fs::is_empty(folder, ec) && !ec;
}

} // namespace

void SandboxWorld::say(const std::string& line)
{
    print(std::string(kSay) + line);
}

// Worker threads reach this through the log observer, so the lock keeps their lines whole. The
// flush of std::endl matters too: finish() may end the process with _Exit, which need not write
// out buffered output.
void SandboxWorld::print(const std::string& line)
{
    std::lock_guard lock(m_outputMutex);
    std::cout << line << std::endl;
}

// The plan is made from m_options and not from the parameter, which has been moved from by then.
// This needs m_options to be declared before m_plan in the class.
SandboxWorld::SandboxWorld(SandboxOptions options) : m_options(std::move(options)), m_plan(planFor(m_options))
{
    if (m_options.currentConversion) {
        // The plan switches first, and its QQ position is read for the fakes only afterwards.
        m_plan.useCurrentMethods();
        m_services.useCurrentMethods(WorldPlan::site(m_plan.qqPosition.second));
    }
    if (m_options.dayHours) {
        m_day = std::make_unique<WorldDay>(*m_options.dayHours, WorldDay::todayAt(kDayStartHour, 0));
        for (const std::string& text : m_day->announcements()) {
            m_check.expectAnnouncement(text);
        }
        // Product ids are tied to indexes in m_plan.deals. offer() continues the same numbering
        // for deals that arrive during the day, so entries must not be removed or reordered.
        for (std::size_t i = 0; i < m_plan.deals.size(); ++i) {
            m_day->addProduct(m_plan.deals[i].item.id, i);
        }
    }
}

// The order matters. The timer stops first, so that no poll() meets a half-dismantled world, and
// the chat window goes before the things its callback reads. The application must end while the
// platform, the paths and the dialog it holds references to still exist, and while m_day and the
// log file can still take its last changes.
SandboxWorld::~SandboxWorld()
{
    m_poll.stop();
    m_group.reset();
    m_chat.reset();
    m_app.reset();
}

std::optional<std::string> SandboxWorld::start()
{
    if (m_plan.deals.empty()) {
        return "--deals takes 1 to " + std::to_string(SampleDeal::catalogue().size()) + " deals";
    }
    if (!m_services.start()) {
        return "cannot start the fake services on 127.0.0.1";
    }
    if (auto problem = prepareRoot()) {
        return problem;
    }
    if (rehearsal()) {
        m_platform = Platform::createRehearsal((m_root / kKeyFile).string(), XD_WORKBOOK_HELPER);
        if (!m_platform) {
            return "--desktop x11 needs an X display, and none can be opened";
        }
    } else {
        std::optional<Platform::Acceleration> acceleration;
        if (m_day) {
            acceleration = Platform::Acceleration{m_day->start(), m_options.speed};
        }
        auto simulated =
            Platform::createSimulated((m_root / kKeyFile).string(), acceleration, XD_WORKBOOK_HELPER);
        m_platform = std::move(simulated.platform);
        m_desktop = &simulated.desktop;
        // The clients keep what they received, whatever the program deletes afterwards.
        const fs::path received = m_root / kReceivedFolder;
        std::error_code ec;
        fs::create_directories(received, ec);
        m_desktop->keepPicturesIn(received);
        if (m_day) {
            m_services.setTimeSource([&clock = m_platform->runtime().clock()] { return clock.nowMillis(); });
        }
    }
    if (m_plan.qqThroughBot && !m_plan.qqGroups.empty()) {
        m_qqBot = std::make_unique<QqBotGroups>();
        if (m_day) {
            m_qqBot->setTimeSource([&clock = m_platform->runtime().clock()] { return clock.nowMillis(); });
            m_qqBot->keepLast(kDayKeptRequests);
        }
        if (!m_qqBot->start(m_plan.qqGroups, m_root / kReceivedFolder)) {
            return "cannot start the QQ bot of the QQ groups on 127.0.0.1";
        }
        if (m_day && m_options.botRestrictive) {
            // For some hours of the day the bot's account is held back, as QQ does with an account
            // that posts a lot.
            m_qqBot->bot().setRestrictiveHours(m_platform->runtime().clock(), m_options.botRestrictive->from,
                                               m_options.botRestrictive->to);
            m_day->setRestrictive(*m_options.botRestrictive);
        }
    }
    if (auto problem = writeFolder()) {
        return problem;
    }
    if (rehearsal() && m_qqBot) {
        // The world cannot look into the desktop's clients, but it can into its own bot.
        m_botPlan = std::make_unique<WorldPlan>(m_plan);
        m_botPlan->weChatGroups.clear();
        m_botCheck = std::make_unique<DeliveryCheck>(*m_botPlan);
    }
    openGroups();
    startProgram();
    return std::nullopt;
}

// Chooses m_root and refuses unsuitable places before anything is written. A folder given with
// --root passes when it is new, empty or already holds the key file; the old cache is removed only
// after that check, so a refused folder loses nothing.
std::optional<std::string> SandboxWorld::prepareRoot()
{
    if (m_options.root) {
        m_root = fs::absolute(*m_options.root);
        std::error_code ec;
        if (fs::exists(m_root, ec) && !emptyFolder(m_root) && !fs::exists(m_root / kKeyFile, ec)) {
            return m_root.string() + " is not a sandbox folder (it has no " + kKeyFile +
                   "); give an empty or new folder";
        }
        // Caches of an earlier run name the fakes' old ports.
        fs::remove_all(m_root / "cache", ec);
    } else {
        // QTemporaryDir removes its folder when it is destroyed, so holding it as a member keeps
        // the program folder alive for the whole run.
        m_temporary = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/xuediao-sandbox-XXXXXX");
        if (!m_temporary->isValid()) {
            return "cannot create a temporary folder";
        }
        m_root = fs::path(m_temporary->path().toStdString()) / "xuediao";
    }
    // Applies to both kinds of root: a system temporary path that holds "/temp" ends the run here
    // too, while the usual "/tmp/..." passes.
    if (ProgramFolder::isTemporary(m_root)) {
        return "the program refuses to run from " + m_root.string() +
               " (its path holds \"/temp\"); use --root";
    }
    m_paths = std::make_unique<AppPaths>(m_root);
    // Has to come before writeFolder() stocks the first pictures.
    if (m_day) {
        // The world's own memory stays flat, so that the hours' figures are the program's.
        m_services.keepLean(kDayKeptRequests, m_root / kPictureHostFolder);
    }
    return std::nullopt;
}

std::optional<std::string> SandboxWorld::writeFolder()
{
    m_services.setPositions({m_plan.qqPosition, m_plan.weChatPosition, m_plan.mobilePosition});
    for (const auto& [title, id] : m_plan.mobileGroups) {
        m_services.addMobileGroup(id, title);
    }
    std::vector<std::string> pictureUrls;
    for (std::size_t i = 0; i < m_plan.deals.size(); ++i) {
        SampleDeal& deal = m_plan.deals[i];
        m_services.stock(deal, SamplePicture::draw(deal));
        pictureUrls.push_back(m_services.pictureUrl(deal));
        if (WorldPlan::sourceOf(i) == WorldPlan::Source::Cloud) {
            m_services.offerInCloud(deal);
        } else if (WorldPlan::sourceOf(i) == WorldPlan::Source::CollectionGroup) {
            m_services.postInCollectionGroup(deal);
        }
    }
    ServiceConfig services = m_services.config();
    m_options.applyDesktopSettings(services);
    if (m_qqBot) {
        m_qqBot->configure(services, m_plan.qqBotGapMs);
    }
    SandboxFolder::Contents contents{services, m_plan, m_services.sessionValue(), pictureUrls, {}, 0};
    if (m_day) {
        contents.plans = m_day->plans();
        contents.autoClearMinutes = WorldDay::kAutoClearMinutes;
        if (m_day->restrictiveFrom()) {
            contents.riskCoolDownHours = WorldDay::kRiskCoolDownHours;
        }
    } else if (!m_options.timeoutGiven) {
        m_options.timeoutSeconds = WorldSchedule::limitSeconds(m_plan, SandboxFolder::settings(contents));
    }
    return SandboxFolder::write(*m_paths, contents, m_platform->runtime(), m_platform->secrets());
}

void SandboxWorld::openGroups()
{
    if (rehearsal()) {
        return; // the groups are the real windows on the display
    }
    // Through the bot too: the bots run inside a QQ client, whose group windows stay open; the
    // program leaves them alone.
    for (const std::string& group : m_plan.qqGroups) {
        m_desktop->openQqChat(group);
    }
    m_desktop->openWeChatMain(m_plan.weChatGroups);
    for (const std::string& group : m_plan.weChatGroups) {
        m_desktop->openWeChatChat(group);
    }
    if (m_options.headless) {
        return;
    }
    std::vector<ChatWindow::Group> groups;
    for (const std::string& group : m_plan.qqGroups) {
        groups.push_back({m_qqBot ? DeliveryCheck::kQqBot : SimDesktop::kQq, group});
    }
    for (const std::string& group : m_plan.weChatGroups) {
        groups.push_back({SimDesktop::kWeChat, group});
    }
    for (const auto& group : m_plan.mobileGroups) {
        groups.push_back({DeliveryCheck::kMobileTaobao, group.first});
    }
    m_chat = std::make_unique<ChatWindow>([this] { return delivered(); }, std::move(groups));
    m_chat->show();
}

void SandboxWorld::startProgram()
{
    std::size_t counts[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < m_plan.deals.size(); ++i) {
        ++counts[static_cast<std::size_t>(WorldPlan::sourceOf(i))];
    }
    say("程序文件夹 " + m_root.string() + "，" + std::to_string(m_plan.deals.size()) + " 条商品（发送池 " +
        std::to_string(counts[0]) + " 条，监控的QQ群「" + MonitoredGroup::kGroupName + "」" +
        std::to_string(counts[1]) + " 条，云端数据 " + std::to_string(counts[2]) + " 条，青鸟商品采集群 " +
        std::to_string(counts[3]) + " 条）将发送到 " + std::to_string(m_plan.qqGroups.size()) +
        (m_qqBot ? " 个QQ群（经QQ机器人）、" : " 个QQ群、") + std::to_string(m_plan.weChatGroups.size()) +
        " 个微信群和 " + std::to_string(m_plan.mobileGroups.size()) + " 个手淘群");
    m_app = std::make_unique<Application>(*m_paths, *m_platform, m_dialog,
                                          QCoreApplication::applicationFilePath().toStdString(), 0);
    m_app->setLoadedHandler([this] {
        // The login helpers' answers, as they would arrive from the helper programs.
        m_platform->mailbox().send(std::string(AllianceSession::kMailboxName),
                                   TextUtil::utf8ToGbk(m_services.loginPayload()));
        m_platform->mailbox().send(std::string(MobileTaobaoChannel::kMailboxName),
                                   TextUtil::utf8ToGbk(m_services.mobileLoginPayload()));
        m_stage = Stage::LoggingIn;
    });
    m_app->setQuitHandler([this] { QCoreApplication::exit(m_exitCode); });
    // The saved deals are kept when the program asks whether to drop them.
    m_dialog.setNextAnswer(MessageDialog::kCancel);
    m_expectedQuestions = 1;
    if (!m_app->start()) {
        finish(1, "the program did not start");
        return;
    }
    m_app->openMainWindow();
    if (rehearsal() && m_options.headless) {
        // On a real display it would only stand in the way, and take the focus from the user's
        // window whenever a login restores it.
        session()->window().hide();
        session()->window().setAttribute(Qt::WA_DontShowOnScreen);
    }
    printLog();
    startMonitoredGroup();
    m_elapsed.start();
    QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
    m_poll.start(kPollMs);
}

void SandboxWorld::printLog()
{
    ActivityLog& log = session()->log();
    const std::vector<LogRow> rows = log.rows();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        print(row->time + "  " + row->text);
    }
    // Workers add lines too; the log ends with the program, before the world.
    if (m_day) {
        // A day's log is long: the world prints its own notes instead.
        m_dayLog.open(m_root / kDayLogFile, std::ios::binary | std::ios::trunc);
        log.addObserver([this](const LogChange& change) {
            m_day->logged(change.row.text, m_platform->runtime().clock().nowMillis(), change.cleared);
            m_dayLog << change.row.time << "  " << change.row.text << "\n";
        });
        session()->pool().follow(
            [day = m_day.get(), &clock = m_platform->runtime().clock()](const PoolChange& change) {
                day->poolChanged(change, clock.nowMillis());
            });
        return;
    }
    log.addObserver([this](const LogChange& change) {
        m_account.add(change.row.text);
        print(change.row.time + "  " + change.row.text);
    });
}

// Null until the application object exists. finish() checks for that because it can be called
// earlier; the other callers run after startProgram() has opened the main window and use the
// pointer unchecked.
MainSession* SandboxWorld::session() const
{
    return m_app ? m_app->session() : nullptr;
}

// One turn of the run. Any step may call finish(), so the later steps test m_stage again instead
// of relying on the check at the top.
void SandboxWorld::poll()
{
    if (m_stage == Stage::Ending) {
        return;
    }
    checkQuestions();
    // Both logins must have arrived, in whichever order. pressStart() leaves this stage either
    // way, for Sending or for Ending, so it runs once.
    if (m_stage == Stage::LoggingIn && !session()->alliance().cookie().empty() &&
        session()->mobileTaobao().loggedIn()) {
        pressStart();
    }
    if (m_stage == Stage::Sending || m_stage == Stage::Delivered) {
        if (m_day) {
            runDay();
        } else {
            rehearsal() ? watchAccount() : watchDelivery();
        }
    }
    // Counts time since startProgram() and not virtual time: the default of 120 seconds gives
    // 120000 ms. Judging an empty list below is just a way to get the expected number of
    // deliveries.
    if (m_options.headless && m_stage != Stage::Ending &&
        m_elapsed.elapsed() > m_options.timeoutSeconds * 1000LL) {
        const std::string missing =
            rehearsal() ? "; still short:" + m_account.judge().missing : std::string();
        finish(1, "time limit of " + std::to_string(m_options.timeoutSeconds) + " s reached with " +
                      std::to_string(m_arrived) + " of " + std::to_string(m_check.judge({}).expected) +
                      " deliveries done" + missing + "; the program's last log lines:" + lastLogLines());
    }
}

std::vector<SimMessage> SandboxWorld::delivered() const
{
    std::vector<SimMessage> messages = m_desktop->delivered();
    DeliveryCheck::addMobileMessages(messages, m_services.h5(), m_plan);
    if (m_qqBot) {
        std::vector<SimMessage> bot = m_qqBot->delivered();
        messages.insert(messages.end(), std::make_move_iterator(bot.begin()),
                        std::make_move_iterator(bot.end()));
    }
    return messages;
}

std::string SandboxWorld::lastLogLines() const
{
    std::string lines;
    const std::vector<LogRow> rows = session()->log().rows(); // newest first
    // Counts down so that the oldest of the reported lines comes first: with three rows it prints
    // rows[2], rows[1], rows[0]. i stops at 1 and is used as i - 1, because an unsigned counter
    // cannot go below zero.
    for (std::size_t i = std::min(rows.size(), kReportedLogLines); i > 0; --i) {
        lines += "\n  " + rows[i - 1].text;
    }
    return lines;
}

void SandboxWorld::pressStart()
{
    MainSession& program = *session();
    if (auto refused = program.engine().checks().forEngine(*program.settings().snapshot())) {
        finish(1, "the program refuses to start sending: " + *refused);
        return;
    }
    auto* start = program.window().findChild<QAbstractButton*>("按钮_开始发送");
    if (start == nullptr) {
        finish(1, "the main window has no 按钮_开始发送");
        return;
    }
    say("联盟和发单淘宝号已登录，按下【" + start->text().toStdString() + "】");
    start->click();
    m_stage = Stage::Sending;
    postInMonitoredGroup();
    if (m_day) {
        auto* plans = program.window().findChild<QAbstractButton*>("选择框_定时");
        if (plans == nullptr) {
            finish(1, "the main window has no 选择框_定时");
            return;
        }
        plans->click();
        say("打开定时计划；模拟的一天从 " +
            ActivityLog::formatTime(m_platform->runtime().clock().localNow()) + " 开始，共 " +
            std::to_string(m_day->hours()) + " 小时，时钟快 " + std::to_string(m_options.speed) + " 倍" +
            (m_day->restrictiveFrom()
                 ? "；QQ机器人在 " + SendLimits::clockText(m_options.botRestrictive->from) + "-" +
                       SendLimits::clockText(m_options.botRestrictive->to) + " 按风控应答每次发送"
                 : std::string()));
    }
}

// The bot connects to the port of the program's own server, so the program must be up already.
void SandboxWorld::startMonitoredGroup()
{
    m_group = std::make_unique<MonitoredGroup>([this](const std::string& line) { say(line); });
    if (!m_group->start(session()->coolq().server().port(), m_paths->config())) {
        finish(1, "cannot start the QQ bot of the monitored group or its bridge");
    }
}

void SandboxWorld::postInMonitoredGroup()
{
    for (std::size_t i = 0; i < m_plan.deals.size(); ++i) {
        if (MonitoredGroup::postedInGroup(i)) {
            m_group->post(m_plan.deals[i], m_services.pictureUrl(m_plan.deals[i]));
        }
    }
}

// Judges all messages afresh on each turn, so no count can drift. The fault test comes first and
// still runs in the Delivered stage: with windows open, a fault that shows up after the last
// delivery still ends the run.
void SandboxWorld::watchDelivery()
{
    const DeliveryCheck::Verdict verdict = m_check.judge(delivered());
    if (verdict.fault) {
        finish(1, *verdict.fault);
        return;
    }
    if (verdict.arrived != m_arrived) {
        m_arrived = verdict.arrived;
        say("已送达 " + std::to_string(verdict.arrived) + "/" + std::to_string(verdict.expected));
    }
    // Testing for Sending makes the success note appear once, although the verdict stays complete
    // on later turns.
    if (m_stage == Stage::Sending && verdict.complete()) {
        m_stage = Stage::Delivered;
        say("全部 " + std::to_string(m_plan.deals.size()) + " 条商品已送达每个群，链接已转换，图片齐全");
        if (m_options.headless) {
            finish(0, {});
        }
    }
}

// Reads the virtual clock once, so that all steps of a turn agree on the time. That clock can jump
// far between two turns, hence the loops: they catch up on each offer and each hour mark that has
// passed.
void SandboxWorld::runDay()
{
    const std::int64_t now = m_platform->runtime().clock().nowMillis();
    while (const std::optional<WorldPlan::Source> source = m_day->nextOffer(now)) {
        offer(*source);
    }
    // Waits until the workers have ended, because only then is it settled which products were left
    // partly sent.
    if (m_day->awaitingQuiet(now) && session()->engine().allWorkersEnded()) {
        const std::vector<std::size_t> interrupted = m_check.judge(delivered()).partial;
        m_day->quietFrom(now, interrupted);
        std::string line = "定时计划停止了发送";
        if (!interrupted.empty()) {
            line += "，打断了 " + std::to_string(interrupted.size()) + " 款商品的发送（已发的群不再补发）";
        }
        say(line);
        clearLeftDrafts();
    }
    while (m_nextHour <= m_day->hours() && now >= m_day->hourMark(m_nextHour)) {
        noteHour(m_nextHour++);
        if (m_stage == Stage::Ending) {
            return;
        }
    }
    // Comes after the hour marks, so that the last hour is noted before the day is judged.
    if (now >= m_day->end()) {
        judgeDay(now);
    }
}

// A stop between a paste and its send leaves the message in the chat's input box, and the next
// send would carry it along; the user, seeing it, empties the box.
void SandboxWorld::clearLeftDrafts()
{
    for (const WindowInfo& window : m_desktop->windows()) {
        if (!m_desktop->draft(window.id).empty()) {
            m_desktop->clearDraft(window.id);
            say("停止后「" + window.title + "」的输入框里留着没发出的内容，用户把它清掉了");
        }
    }
}

// Makes a new deal available. It is stocked and known to the day before it is posted, since the
// program may ask for its picture or send it at once.
void SandboxWorld::offer(WorldPlan::Source source)
{
    SampleDeal deal = SampleDeal::supply(m_supplied++);
    if (m_plan.currentMethods) {
        WorldPlan::upgrade(deal);
    }
    m_services.stock(deal, SamplePicture::draw(deal));
    const std::size_t index = m_plan.deals.size();
    m_plan.deals.push_back(std::move(deal));
    m_day->addProduct(m_plan.deals[index].item.id, index);
    // Taken only after push_back, which may move the vector's elements and would leave an earlier
    // reference dangling.
    const SampleDeal& offered = m_plan.deals[index];
    switch (source) {
    case WorldPlan::Source::MonitoredGroup:
        m_group->post(offered, m_services.pictureUrl(offered));
        m_groupDeals.push_back(index);
        // Takes the middle entry of the group's history, which has at least the deal just added:
        // with five entries it is the one at index 2, with one entry it is that same deal again.
        if (m_day->repeatDue()) {
            // A member posts a product the group had before: the program must not post it again.
            const SampleDeal& again = m_plan.deals[m_groupDeals[m_groupDeals.size() / 2]];
            m_group->post(again, m_services.pictureUrl(again));
        }
        break;
    case WorldPlan::Source::Cloud:
        m_services.offerInCloud(offered);
        break;
    case WorldPlan::Source::CollectionGroup:
        m_services.postInCollectionGroup(offered);
        break;
    case WorldPlan::Source::Pool:
        break; // the pool file is read once, at the start
    }
}

void SandboxWorld::noteHour(int hour)
{
    const DeliveryCheck::Verdict verdict = m_check.judge(delivered());
    WorldDay::Sample sample;
    sample.hour = hour;
    sample.residentBytes = WorldDay::residentBytes();
    sample.heapBytes = WorldDay::heapBytes();
    sample.logRows = session()->log().size();
    sample.poolRows = session()->pool().size();
    sample.offered = m_plan.deals.size();
    sample.arrived = verdict.arrived;
    sample.heldBack = verdict.heldBack;
    sample.refused = m_qqBot ? m_qqBot->bot().refused().size() : 0;
    say(m_day->noteHour(sample));
    if (verdict.fault) {
        finish(1, *verdict.fault);
    }
}

void SandboxWorld::judgeDay(std::int64_t now)
{
    const std::vector<SimMessage> messages = delivered();
    const DeliveryCheck::Verdict verdict = m_check.judge(messages);
    const std::vector<std::string> faults =
        m_day->judge(verdict, messages, m_plan, m_check.groupCount(), session()->log().size());
    // Deals still on their way get the time they need; the day's faults are final after that.
    if (!faults.empty() && !verdict.fault && now < m_day->graceEnd()) {
        return;
    }
    say(m_day->report());
    m_dayLog.flush();
    say("程序的日记全文：" + (m_root / kDayLogFile).string());
    if (!faults.empty()) {
        std::string text = "the day went wrong:";
        for (const std::string& fault : faults) {
            text += "\n  " + fault;
        }
        finish(1, text);
        return;
    }
    say("模拟的一天结束：" + std::to_string(m_plan.deals.size()) + " 款商品，送达 " +
        std::to_string(verdict.arrived) +
        " 次，没有重复，没有丢失；自动清理清掉、停止计划打断或QQ群暂停时发出、没有发完的 " +
        std::to_string(verdict.incomplete.size()) + " 款");
    finish(0, {});
}

void SandboxWorld::watchAccount()
{
    const PostingAccount::Verdict verdict = m_account.judge();
    if (verdict.fault) {
        finish(1, *verdict.fault);
        return;
    }
    bool botDone = true;
    if (m_botCheck) {
        const DeliveryCheck::Verdict bot = m_botCheck->judge(m_qqBot->delivered());
        if (bot.fault) {
            finish(1, *bot.fault);
            return;
        }
        botDone = bot.complete();
    }
    if (verdict.posted != m_arrived) {
        m_arrived = verdict.posted;
        say("已发送 " + std::to_string(verdict.posted) + "/" + std::to_string(verdict.expected));
    }
    if (m_stage == Stage::Sending && verdict.complete() && botDone) {
        m_stage = Stage::Delivered;
        say("全部 " + std::to_string(m_plan.deals.size()) + " 条商品已发送到每个群（按程序自己的记录" +
            (m_botCheck ? "，QQ群按QQ机器人收到的）" : "）"));
        if (m_options.headless) {
            finish(0, {});
        }
    }
}

// Questions beyond the scripted ones: a person answers them in the window; a headless run has
// nobody to, so it fails with the question.
void SandboxWorld::checkQuestions()
{
    const auto questions = m_dialog.questions();
    if (questions.size() <= m_expectedQuestions) {
        return;
    }
    // Only the first new question is named. The counter then jumps to the full size, so that
    // questions which came in the same interval are not reported on later turns.
    const std::string text = questions[m_expectedQuestions].text;
    m_expectedQuestions = questions.size();
    say("程序提问：" + text);
    if (!m_options.headless) {
        return;
    }
    // A modal dialog runs its own event loop; closing it lets the code that asked return, so that
    // the shutdown can go on.
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        dialog->close();
    }
    finish(1, "the program asked: " + text);
}

void SandboxWorld::finish(int code, const std::string& message)
{
    if (m_stage == Stage::Ending) {
        return;
    }
    // Set before anything else, so that a poll() or a second finish() during the shutdown returns
    // at once and the first reason and code stand.
    m_stage = Stage::Ending;
    m_exitCode = code;
    if (!message.empty()) {
        std::cerr << "xuediao-sandbox: " << message << std::endl;
    }
    // The last resort if closing hangs. It captures only the code, so it does not touch a world
    // that may be gone. A run that had succeeded then ends with 2, as a hang is no success; a
    // failure keeps its own code.
    QTimer::singleShot(kShutdownGraceMs, [code] {
        std::cerr << "xuediao-sandbox: the program did not end; ending it" << std::endl;
        std::_Exit(code == 0 ? 2 : code);
    });
    // On a later turn of the event loop, so that a dialog closed above has returned first.
    QTimer::singleShot(0, [this, code] {
        if (session() == nullptr) {
            QCoreApplication::exit(code);
            return;
        }
        m_dialog.setNextAnswer(MessageDialog::kOk); // "是否关闭软件？"
        // The answer is set first because closing asks for confirmation. If the window refuses to
        // close, the event loop is ended directly; otherwise the exit is left to the program's
        // quit handler.
        if (!session()->window().close()) {
            QCoreApplication::exit(code);
        }
    });
}
