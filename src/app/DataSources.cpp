#include "app/DataSources.h"

#include "app/CloudDataPage.h"
#include "app/HelperMailbox.h"
#include "app/MainWindow.h"
#include "app/Platform.h"
#include "app/PoolSearchBar.h"
#include "app/SelfSelectedPage.h"
#include "app/SettingsBinder.h"
#include "log/ActivityLog.h"
#include "platform/Clipboard.h"
#include "platform/Processes.h"
#include "platform/Runtime.h"
#include "platform/Shell.h"
#include "settings/AppPaths.h"
#include "settings/ServiceConfig.h"
#include "settings/SettingsStore.h"

#include <QLayout>

DataSources::DataSources(Deps deps)
    : m_deps(std::move(deps)), m_collectionTimer(m_deps.platform.runtime().createTimer()),
      m_recommended({m_deps.services.makerWebAddress, m_deps.paths.cache(), m_deps.pool, m_deps.log,
                     m_deps.platform.clipboard()}),
      m_helper({m_deps.services, m_deps.paths, m_deps.platform.processes(), m_deps.dialog, m_deps.log}),
      m_feed({m_deps.services, m_deps.settings, m_deps.pool, m_deps.log, m_deps.platform.runtime(),
              *m_collectionTimer, m_deps.paths.cache()}),
      m_deals({m_deps.services, m_deps.settings, m_deps.pool, m_deps.memory, m_deps.log, m_deps.dialog,
               m_deps.cloudTimer, m_deps.selfSelectedTimer})
{
    const std::string name(RecommendedDeals::kMailboxName);
    m_deps.mailbox.registerName(name, [this, name] {
        m_recommended.handle(m_deps.mailbox.read(name));
        m_deps.mailbox.clear(name);
    });
}

DataSources::~DataSources()
{
    stop();
    if (m_channel) {
        m_channel->detach();
    }
}

void DataSources::addPages(MainWindow& window, SettingsBinder& binder, QWidget& poolPage)
{
    m_cloudPage = new CloudDataPage(m_deps.settings);
    m_selfSelectedPage = new SelfSelectedPage;
    m_searchBar = new PoolSearchBar;
    window.setSubPage("超级按钮_云数据", m_cloudPage);
    window.setSubPage("超级按钮_自选数据", m_selfSelectedPage);
    poolPage.layout()->addWidget(m_searchBar);
    binder.bind(*m_cloudPage);
    binder.bind(*m_selfSelectedPage);
    connectCloudPage();
    connectSelfSelectedPage();
    connectSearchBar();
    m_channel = std::make_shared<UiChannel>(&window);
    m_deals.setRunObserver([this, channel = m_channel](DealSourceClient::Run run, bool running) {
        channel->post([this, run, running] { runStateChanged(run, running); });
    });
}

void DataSources::connectCloudPage()
{
    QObject::connect(m_cloudPage, &CloudDataPage::updateClicked, [this] { m_deals.startCloudUpdate(); });
    QObject::connect(m_cloudPage, &CloudDataPage::autoUpdateClicked,
                     [this](bool ticked) { m_deals.cloudOptionClicked(ticked); });
    QObject::connect(m_cloudPage, &CloudDataPage::collectionGroupClicked,
                     [this](bool ticked) { m_feed.boxChanged(ticked); });
}

void DataSources::connectSelfSelectedPage()
{
    QObject::connect(m_selfSelectedPage, &SelfSelectedPage::syncClicked, [this](bool ticked) {
        if (!m_deals.selfSelectedOptionClicked(ticked)) {
            m_selfSelectedPage->clearSync();
        }
    });
    QObject::connect(m_selfSelectedPage, &SelfSelectedPage::siteClicked, [this] {
        if (m_deps.services.productSite.empty()) {
            m_deps.log.add(DealSourceClient::kSiteNotConfigured);
            return;
        }
        m_deps.platform.shell().open(m_deps.services.productSite);
    });
}

void DataSources::connectSearchBar()
{
    QObject::connect(m_searchBar, &PoolSearchBar::searchClicked, [this] {
        const PoolSearchBar::Texts texts = m_searchBar->texts();
        m_deals.startSearch({texts.keyword, DealQuery{texts.commission, texts.minPrice, texts.maxPrice}});
    });
}

void DataSources::runStateChanged(DealSourceClient::Run run, bool running)
{
    if (run == DealSourceClient::Run::Cloud) {
        m_cloudPage->setUpdateRunning(running);
    } else if (run == DealSourceClient::Run::Search) {
        m_searchBar->setSearchRunning(running);
    }
}

void DataSources::settingsLoaded()
{
    if (m_cloudPage != nullptr) {
        m_cloudPage->refreshCategories();
    }
}

void DataSources::poolLoaded()
{
    m_feed.boxChanged(m_deps.settings.snapshot()->选择框_采集群_青鸟商品采集群);
    m_helper.start(m_deps.windowHandle ? m_deps.windowHandle() : std::string());
}

void DataSources::settingsReloaded()
{
    m_feed.boxChanged(m_deps.settings.snapshot()->选择框_采集群_青鸟商品采集群);
}

SendPool::AutoClearFollowUp DataSources::autoClearFollowUp()
{
    return m_deals.autoClearFollowUp();
}

void DataSources::stop()
{
    m_deals.stop();
    m_feed.stop();
    m_collectionTimer->setPeriod(0);
}
