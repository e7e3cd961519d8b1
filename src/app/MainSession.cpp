#include "app/MainSession.h"

#include "affiliate/AllianceSession.h"
#include "affiliate/TopApiClient.h"
#include "app/ActivityPromotionWindow.h"
#include "app/AllianceActions.h"
#include "app/AlliancePage.h"
#include "app/BasicSettingsPage.h"
#include "app/BottomTextPage.h"
#include "app/BrandingBlock.h"
#include "app/CoolqActions.h"
#include "app/DataSources.h"
#include "app/GroupChannelButtons.h"
#include "app/GroupHealthWindow.h"
#include "app/GroupListPage.h"
#include "app/GroupSendBar.h"
#include "app/GuiMessageDialog.h"
#include "app/MainWindow.h"
#include "app/MobileTaobaoActions.h"
#include "app/MonitorPage.h"
#include "app/OrdersPage.h"
#include "app/PlanPage.h"
#include "app/Platform.h"
#include "app/PoolPage.h"
#include "app/QqBotGroupAdder.h"
#include "app/SettingsBinder.h"
#include "app/TemplatesPage.h"
#include "app/ToolsSection.h"
#include "compose/images/ImagePictureService.h"
#include "compose/images/PictureCodec.h"
#include "platform/Processes.h"
#include "platform/Runtime.h"
#include "settings/ServiceConfig.h"
#include "tools/OrderReading.h"
#include "tools/PrivateTempFile.h"

#include <QCoreApplication>
#include <QThread>

#include <filesystem>
#include <malloc.h>

namespace {

// The helper programs the program launched and ends when it closes.
constexpr std::string ServiceConfig::*kHelpersEndedOnClose[] = {&ServiceConfig::allianceLoginHelper,
                                                                &ServiceConfig::recommendedDealsHelper};

constexpr const char* kNoDisplayMessage = "没有可用的桌面显示，无法向QQ群和微信群发送！";
constexpr int kPumpMs = 10;

} // namespace

MainSession::MainSession(const AppPaths& paths, Platform& platform, GuiMessageDialog& dialog,
                         const BrandingBlock& branding, const ServiceConfig& services)
    : m_paths(paths), m_platform(platform), m_dialog(dialog), m_services(services),
      m_log(platform.runtime().clock(), m_statusLine, m_sentCounter),
      m_allianceLogin(paths.allianceLogin(), platform.secrets(), m_log, "联盟账号"),
      m_mobileLogin(paths.mobileLogin(), platform.secrets(), m_log, "发单淘宝号"),
      m_autoClearTimer(platform.runtime().createTimer()),
      m_selfSelectedTimer(platform.runtime().createTimer()), m_cloudTimer(platform.runtime().createTimer()),
      m_settings(paths.config(), platform.secrets(), m_log,
                 SettingsTimers{*m_autoClearTimer, *m_selfSelectedTimer, *m_cloudTimer}),
      m_poolFile(paths.pool(), m_poolWriteMutex), m_poolMemory(paths.cacheMemory()),
      m_pool(SendPool::Deps{m_poolFile, m_poolMemory, m_log, m_statusLine, dialog, m_flags, paths.cache()}),
      m_autoClear(*m_autoClearTimer, m_log, [this] { startAutoClear(); }),
      m_mailbox(platform.mailbox(), [this](const std::string& line) { m_log.add(line); }),
      m_runningClock(m_statusLine),
      m_composer(platform.clipboard(), platform.runtime().clock(), platform.runtime().random()),
      m_groupActions(m_groupLists, dialog), m_weChatFilters(m_composer), m_promotion(paths.config())
{
    createChannels(services);
    m_window = std::make_unique<MainWindow>(m_log, dialog);
    m_window->setTitleText(QString::fromStdString(branding.mainTitle(services.makerWebAddress)),
                           !branding.title.empty());
    m_window->bindStatusLine(m_statusLine);
    m_channel = std::make_shared<UiChannel>(m_window.get());
    m_dialog.setParentWindow(m_window.get());
    buildAlliance();
    buildPictures(services);
    buildPages(paths, !branding.title.empty() && !services.brandedAnnouncementPage.empty()
                          ? services.brandedAnnouncementPage
                          : services.announcementPage);
    buildMobileTaobao(services);
    buildEngine(services);
    QObject::connect(m_window.get(), &MainWindow::saveRequested, [this] { m_saver.saveInBackground(); });
    m_window->setCloseConfirmedHandler([this] { closeConfirmed(); });
    // The X server ended or dropped the program, and its windows go with it: save at once, on the
    // thread that noticed (the user interface may be gone before it runs again), then end as the
    // confirmed close does.
    m_platform.onDesktopLost([this] {
        m_log.add("与 X 服务器的连接断开了，保存配置和发送池后退出！");
        m_saver.save();
        m_channel->post([this] { closeConfirmed(); });
    });
}

MainSession::~MainSession()
{
    // Also when the session goes without the confirmed close: the members' own destructors join
    // the workers on this thread, which must not happen while a worker waits for it.
    m_platform.onDesktopLost({});
    endRuns();
    m_channel->detach();
    m_dialog.setParentWindow(nullptr);
}

void MainSession::buildAlliance()
{
    AllianceSession::Window window{[this](int request) { m_window->requestWindowState(request); },
                                   [this] { return std::to_string(m_windowId.load()); }};
    m_alliance = std::make_unique<AllianceSession>(m_services, m_paths, m_settings, m_platform.runtime(),
                                                   m_platform.processes(), m_dialog, m_log, m_statusLine,
                                                   std::move(window));
    m_alliance->setLoginFile(&m_allianceLogin);
    m_topApi = std::make_unique<TopApiClient>(m_services, m_platform.runtime().clock(), m_settings,
                                              *m_alliance, m_dialog, m_log);
    m_allianceActions = std::make_unique<AllianceActions>(*m_alliance, *m_topApi, m_services, *m_window);
    m_allianceActions->setSettingsChanged([this] { m_binder->refresh(); });
    m_allianceActions->setAuthorizationClosed([this] { m_window->requestWindowState(2); });
    const std::string mailbox(AllianceSession::kMailboxName);
    m_mailbox.registerName(mailbox, [this, mailbox] {
        m_alliance->onLoginResult(m_mailbox.read(mailbox));
        m_mailbox.clear(mailbox);
    });
}

void MainSession::createChannels(const ServiceConfig& services)
{
    std::vector<std::string> problems;
    DesktopProfile::fromServices(services, &problems);
    for (const std::string& problem : problems) {
        m_log.add(problem);
    }
    Desktop* desktop = m_platform.desktop() != nullptr ? m_platform.desktop() : &m_absentDesktop;
    m_qq = std::make_unique<QqGroupChannel>(*desktop, m_platform.clipboard(), m_platform.shell(),
                                            m_platform.processes(), m_dialog, m_log,
                                            QqChannelConfig::fromServices(services, m_paths));
    m_weChat = std::make_unique<WeChatGroupChannel>(
        *desktop, m_platform.clipboard(), m_dialog, m_log, m_weChatFilters,
        [this] { return WeChatOptions::fromSettings(*m_settings.snapshot()); },
        WeChatChannelConfig::fromServices(services));
    std::vector<std::string> botProblems;
    if (QqBotConfig bot = QqBotConfig::fromServices(services, &botProblems); bot.configured()) {
        m_qqBot = std::make_unique<QqBotChannel>(
            std::move(bot), m_log, m_platform.runtime().clock(),
            [](std::string_view bytes) { return PictureCodec::isPicture(bytes); });
    }
    for (const std::string& problem : botProblems) {
        m_log.add(problem);
    }
}

QqGroupChannel* MainSession::qqChannel()
{
    return m_platform.desktop() != nullptr ? m_qq.get() : nullptr;
}

WeChatGroupChannel* MainSession::weChatChannel()
{
    return m_platform.desktop() != nullptr ? m_weChat.get() : nullptr;
}

void MainSession::buildPages(const AppPaths& paths, const std::string& announcementPage)
{
    auto* basic = new BasicSettingsPage(m_platform.shell(), paths.path("html/name.html").string());
    auto* bottom = new BottomTextPage;
    auto* templates = new TemplatesPage(m_composer);
    auto* pool = new PoolPage(m_pool, m_autoClear, paths.cache());
    auto* alliance = new AlliancePage;
    m_plans = new PlanPage(m_settings, m_platform.runtime().clock());
    m_window->setSubPage("超级按钮_基本设置", basic);
    m_window->setSubPage("超级按钮_底部文字", bottom);
    m_window->setSubPage("超级按钮_定时计划", m_plans);
    m_window->setSubPage("超级按钮_发送池", pool);
    m_window->setPageContent(MainWindow::Page::Templates, templates);
    m_window->setPageContent(MainWindow::Page::Alliance, alliance);
    auto* promotion = new ActivityPromotionWindow(m_promotion, m_dialog, m_window.get());
    QObject::connect(templates, &TemplatesPage::activityPromotionRequested, promotion, [promotion] {
        promotion->show();
        promotion->raise();
        promotion->activateWindow();
    });
    m_binder = new SettingsBinder(m_settings, m_window.get());
    for (QWidget* page : std::initializer_list<QWidget*>{basic, bottom, templates, pool, alliance}) {
        m_binder->bind(*page);
    }
    m_sources = std::make_unique<DataSources>(DataSources::Deps{
        paths, m_platform, m_dialog, m_services, m_settings, m_pool, m_poolMemory, m_log, m_mailbox,
        *m_cloudTimer, *m_selfSelectedTimer, [this] { return std::to_string(m_windowId.load()); }});
    m_sources->addPages(*m_window, *m_binder, *pool);
    buildGroupPages();
    buildOrdersPage();
    m_tools = std::make_unique<ToolsSection>(ToolsSection::Deps{
        m_paths, m_platform, m_services, m_settings, m_log, m_dialog, m_pool, m_poolRows, *m_topApi,
        *m_alliance, m_composer, m_pictures, m_promotion, *m_weChat, *m_window, *m_binder, announcementPage});
    m_allianceActions->connectButtons();
    m_coolq = std::make_unique<CoolqActions>(CoolqActions::Deps{m_platform, m_paths, m_services, m_settings,
                                                                m_pool, m_log, m_statusLine, m_dialog},
                                             m_window.get(), [this] { m_binder->refresh(); });
    m_window->setSubPage("超级按钮_监控数据", m_coolq->page());
    m_binder->bind(*m_coolq->page());
}

void MainSession::buildOrdersPage()
{
    m_orderReading = std::make_unique<OrderReading>(
        OrderReport::Deps{m_services, *m_alliance, m_platform.workbooks(), m_platform.runtime().clock(),
                          m_log, PrivateTempFile::systemFolder(), m_settings, *m_topApi,
                          m_platform.runtime()},
        m_groupLists, m_settings);
    m_window->setPageContent(
        MainWindow::Page::Orders,
        new OrdersPage({*m_orderReading, *m_alliance, m_dialog, m_platform.shell(), m_services.itemHost}));
}

void MainSession::buildGroupPages()
{
    auto* qq = new GroupListPage(GroupKind::Qq, m_groupLists.qq(), m_groupActions);
    auto* weChat = new GroupListPage(GroupKind::WeChat, m_groupLists.weChat(), m_groupActions);
    auto* mobileTaobao =
        new GroupListPage(GroupKind::MobileTaobao, m_groupLists.mobileTaobao(), m_groupActions);
    auto* bar = new GroupSendBar(m_groupActions);
    m_window->setSubPage("超级按钮_QQ群设置", qq);
    m_window->setSubPage("超级按钮_微信群设置", weChat);
    m_window->setSubPage("超级按钮_手淘群设置", mobileTaobao);
    m_window->setPageFooter(MainWindow::Page::Groups, bar);
    for (GroupListPage* page : {qq, weChat, mobileTaobao}) {
        QObject::connect(page, &GroupListPage::rowActivated, bar, &GroupSendBar::rowActivated);
    }
    QObject::connect(bar, &GroupSendBar::healthRequested, [this] { openHealthWindow(); });
    m_qqBotGroups =
        new QqBotGroupAdder(m_qqBot.get(), m_groupLists.qq(), m_platform.runtime(), m_log, m_window.get());
    new GroupChannelButtons(qqChannel(), weChatChannel(), *m_qqBotGroups, m_groupLists, m_platform.runtime(),
                            *qq, *weChat, m_window.get());
    m_binder->bind(*qq);
    m_binder->bind(*bar);
}

void MainSession::openHealthWindow()
{
    if (!m_healthWindow) {
        m_healthWindow = std::make_unique<GroupHealthWindow>(sendHealth(), m_window.get());
    }
    m_healthWindow->show();
    m_healthWindow->raise();
    m_healthWindow->activateWindow();
}

void MainSession::buildMobileTaobao(const ServiceConfig& services)
{
    MobileTaobaoChannel::Window window{
        [this](int request) { m_window->requestWindowState(request); },
        [this] { return std::to_string(m_windowId.load()); },
        [this](const std::string& title) {
            m_channel->post([this, title] { m_window->setWindowTitle(QString::fromStdString(title)); });
        }};
    m_mobileTaobao = std::make_unique<MobileTaobaoChannel>(MobileTaobaoChannel::Deps{
        MobileTaobaoConfig::fromServices(services, m_paths), m_platform.runtime(), m_platform.processes(),
        m_dialog, m_log, m_groupLists.mobileTaobao(), m_settings, m_composer, std::move(window)});
    m_mobileTaobao->setLoginFile(&m_mobileLogin);
    m_mobileTaobaoActions = std::make_unique<MobileTaobaoActions>(*m_mobileTaobao, *m_window);
    m_mobileTaobaoAdapter = std::make_unique<MobileTaobaoChannelAdapter>(*m_mobileTaobao);
    const std::string mailbox(MobileTaobaoChannel::kMailboxName);
    m_mailbox.registerName(mailbox, [this, mailbox] {
        m_mobileTaobao->onLoginResult(m_mailbox.read(mailbox));
        m_mailbox.clear(mailbox);
    });
}

void MainSession::buildEngine(const ServiceConfig& services)
{
    Runtime& runtime = m_platform.runtime();
    Desktop& desktop = m_platform.desktop() != nullptr ? *m_platform.desktop() : m_absentDesktop;
    m_qqAdapter = std::make_unique<QqChannelAdapter>(*m_qq);
    m_weChatAdapter = std::make_unique<WeChatChannelAdapter>(*m_weChat);
    m_report = std::make_unique<PostingReport>(PostingReport::fromServices(services, runtime.clock()));
    m_classes = WindowClasses::from(services);
    buildPreparer(services);
    if (m_qqBot)
        m_qqBotAdapter = std::make_unique<QqBotChannelAdapter>(*m_qqBot);
    const Channels channels{*m_qqAdapter, *m_weChatAdapter, *m_mobileTaobaoAdapter, m_qqBotAdapter.get()};
    m_health = std::make_unique<SendHealth>(runtime.clock(), m_log, &m_groupLists,
                                            m_paths.config() / SendHealth::kFileName);
    m_health->load();
    m_health->showIn(m_statusLine);
    m_engine = std::make_unique<SendEngine>(SendEngine::Deps{
        runtime, m_settings, m_groupLists, m_pool, m_flags, m_log, m_sentCounter, m_dialog, desktop,
        *m_preparer, channels, m_messageFilters, *m_report, m_classes, m_health.get()});
    m_engine->keepProgressIn(m_paths.path("config/fscjd.qz"));
    m_broadcast = std::make_unique<Broadcast>(Broadcast::Deps{
        m_log, m_flags, desktop, m_groupLists, runtime.random(), channels, m_classes, m_health.get()});
    m_runner = std::make_unique<PlanRunner>(PlanRunner::Deps{
        runtime, m_settings, m_log, m_dialog, m_engine->checks(), *m_engine, *m_broadcast, m_platform.power(),
        [this] { return m_saver.save(); },
        [this, channel = m_channel] { channel->post([this] { m_plans->refresh(); }); },
        [this, channel = m_channel] { channel->post([this] { m_window->setPlanBoxTicked(false); }); }});

    m_window->setStartCaption(QString::fromUtf8(SendEngine::caption(m_engine->state())));
    m_engine->addStateObserver([this, channel = m_channel](SendEngine::RunState state) {
        channel->post(
            [this, state] { m_window->setStartCaption(QString::fromUtf8(SendEngine::caption(state))); });
    });
    QObject::connect(m_window.get(), &MainWindow::startClicked, [this] { startClicked(); });
    QObject::connect(m_window.get(), &MainWindow::planBoxClicked,
                     [this](bool ticked) { m_window->setPlanBoxTicked(m_runner->boxClicked(ticked)); });
}

void MainSession::buildPictures(const ServiceConfig& services)
{
    ImageToolsConfig images;
    images.programDir = m_paths.root();
    images.imagesDir = m_paths.cacheImages();
    images.qrServiceBase = services.qrServiceBase;
    images = ImageTools::registerFont(std::move(images));
    m_pictures = [images](Waiter& waiter) { return ImagePictureService::forRun(images, waiter); };
}

void MainSession::buildPreparer(const ServiceConfig& services)
{
    m_preparer = std::make_unique<ConvertingEntryPreparer>(ConvertingEntryPreparer::Deps{
        services, m_paths, m_settings, m_poolRows, *m_topApi, *m_alliance, m_composer, m_pictures,
        m_promotion, m_log, m_platform.runtime().random()});
}

// Without a display nothing reaches the chat clients' windows; say so rather than name a missing
// window. QQ groups posted through the bot need none.
void MainSession::startClicked()
{
    const auto settings = m_settings.snapshot();
    if (m_engine->state() == SendEngine::RunState::Idle && m_platform.desktop() == nullptr &&
        ((settings->选择框_QQ && !settings->单选框_QQ机器人) || settings->选择框_微信)) {
        m_dialog.ask(kNoDisplayMessage);
        return;
    }
    m_engine->buttonClicked();
}

void MainSession::show(std::function<void()> loaded)
{
    m_window->show();
    m_windowId = m_window->winId();
    UiThread& ui = m_platform.runtime().uiThread();
    m_loader = std::jthread([this, &ui, loaded = std::move(loaded)] {
        ui.invokeAndWait([this] {
            load();
            // The logins of the last run, before anything may need them.
            m_alliance->restoreLogin();
            m_mobileTaobao->restoreLogin();
        });
        // Reading a large pool file takes long: it is read here, its questions are asked on the UI
        // thread, and the list follows the rows once they are in.
        m_pool.load();
        // The load's buffers (the file, its decoded text) came to several times the pool's size
        // and are free now: hand their pages back rather than keep them resident.
        malloc_trim(0);
        m_saver.loadsEnded();
        ui.invokeAndWait([this] { m_sources->poolLoaded(); });
        if (loaded) {
            m_channel->post(loaded);
        }
    });
    m_log.add("欢迎使用！");
    m_clockThread = std::jthread([this](std::stop_token stop) {
        const auto waiter = m_platform.runtime().createWaiter(stop);
        m_runningClock.run(*waiter);
    });
    m_promotion.reset();
}

void MainSession::load()
{
    m_settings.load();
    m_binder->refresh();
    m_plans->refresh();
    const auto settings = m_settings.snapshot();
    m_groupLists.loadFrom(*settings);
    m_autoClear.setTicked(settings->选择框_清空发送池, settings->编辑框_清空发送池时间);
    m_sources->settingsLoaded();
}

void MainSession::reloadSettings()
{
    // A timer whose option the files no longer tick stays stopped; the load starts the others.
    m_cloudTimer->setPeriod(0);
    m_selfSelectedTimer->setPeriod(0);
    load();
    m_sources->settingsReloaded();
}

// A tick of 时钟_清空发送池: the clear waits its turn and does file work, so it runs on a worker.
void MainSession::startAutoClear()
{
    m_autoClearRun = std::jthread([this](std::stop_token stop) {
        const auto waiter = m_platform.runtime().createWaiter(stop);
        m_pool.autoClear(*waiter, m_sources->autoClearFollowUp());
        m_channel->post([this] { m_autoClear.clearFinished(); });
    });
}

void MainSession::setQuitHandler(std::function<void()> quit)
{
    m_quit = std::move(quit);
}

void MainSession::endRuns()
{
    m_sources->stop();
    // The runner first: a start plan firing after the engine's end would otherwise run past the
    // final save.
    m_runner->end();
    m_engine->end();
    m_allianceActions->requestStop();
    m_orderReading->requestStop();
    m_tools->requestStop();
    m_alliance->endRuns();
    while (!m_runner->allWorkersEnded() || !m_engine->allWorkersEnded() || !m_allianceActions->idle() ||
           !m_alliance->idle() || !m_orderReading->idle() || !m_tools->idle()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kPumpMs);
        QThread::msleep(kPumpMs);
    }
}

void MainSession::saveBeforeQuitting()
{
    std::atomic<bool> written{false};
    const bool started = m_saver.saveInBackground([&written, channel = m_channel](bool) {
        written = true;
        channel->post([] {}); // wakes the loop below
    });
    while (started && !written) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void MainSession::closeConfirmed()
{
    endRuns();
    saveBeforeQuitting();
    // Only those this program started: another program folder's helpers are not ours to end.
    for (const auto helper : kHelpersEndedOnClose) {
        const std::filesystem::path program = m_paths.helperProgram(m_services.*helper);
        if (!program.empty()) {
            m_platform.processes().endStarted(program.string());
        }
    }
    if (m_quit) {
        m_quit();
    }
}
