#include "app/ToolsSection.h"

#include "app/DiaryPage.h"
#include "app/HomePage.h"
#include "app/MainWindow.h"
#include "app/Platform.h"
#include "app/SettingsBinder.h"
#include "app/ToolsPage.h"
#include "channels/WeChatGroupChannel.h"
#include "platform/Clipboard.h"
#include "platform/HtmlEditor.h"
#include "platform/Runtime.h"
#include "tools/ManualAssistant.h"
#include "tools/ManualConverter.h"
#include "tools/QqDiary.h"

ToolsSection::ToolsSection(Deps deps)
{
    m_homePage = new HomePage(deps.announcementPage, deps.platform.shell());
    deps.window.setPageContent(MainWindow::Page::Home, m_homePage);
    buildAssistant(deps);
    buildDiary(deps);
}

ToolsSection::~ToolsSection() = default;

void ToolsSection::requestStop()
{
    m_assistant->requestStop();
    m_diary->requestStop();
}

bool ToolsSection::idle() const
{
    return m_assistant->idle() && m_diary->idle();
}

void ToolsSection::buildAssistant(const Deps& d)
{
    m_toolsPage = new ToolsPage;
    d.window.setPageContent(MainWindow::Page::Tools, m_toolsPage);
    d.binder.bind(*m_toolsPage);
    m_editor = d.platform.createHtmlEditor(m_toolsPage->editorView());
    m_converter = std::make_unique<ManualConverter>(
        ManualConverter::Deps{d.services, d.paths, d.settings, d.poolRows, d.api, d.alliance, d.composer,
                              d.pictures, d.promotion, d.log, d.platform.runtime().random()});
    ToolsPage* page = m_toolsPage;
    Clipboard& clipboard = d.platform.clipboard();
    WeChatGroupChannel& weChat = d.weChat;
    // The channel's copy falls back to a bitmap without saying whether that worked; ask again.
    auto copyPicture = [&weChat, &clipboard](const std::string& path) {
        return weChat.copyPicture(path) || clipboard.setImageFile(path);
    };
    ManualAssistant::View view{
        [page](const std::string& text) { page->setCommission(QString::fromStdString(text)); },
        [page](bool running) { page->setConverting(running); },
        [page](bool running) { page->setCollecting(running); }};
    m_assistant = std::make_unique<ManualAssistant>(
        ManualAssistant::Deps{*m_editor, d.platform.runtime(), d.settings, d.log, d.dialog, d.pool,
                              d.composer, *m_converter, d.pictures, d.paths, copyPicture},
        std::move(view));
    m_toolsPage->attach(*m_assistant);
}

void ToolsSection::buildDiary(const Deps& d)
{
    m_diaryPage = new DiaryPage;
    d.window.setSubPage("超级按钮_生成日记", m_diaryPage);
    d.binder.bind(*m_diaryPage);
    DiaryPage* page = m_diaryPage;
    QqDiary::View view{
        [page](bool running) { page->setRunning(running); },
        [page](const std::string& more) { page->appendProgress(QString::fromStdString(more)); },
        [page] { page->clearProgress(); }};
    m_diary = std::make_unique<QqDiary>(QqDiary::Deps{d.services, d.paths, d.settings, d.api, d.alliance,
                                                      d.composer, d.pool, d.log, d.dialog, d.platform.shell(),
                                                      d.platform.runtime()},
                                        std::move(view));
    m_diaryPage->attach(*m_diary);
}
