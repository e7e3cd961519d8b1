#pragma once

#include "compose/PictureService.h"

#include <memory>
#include <string>

class ActivityLog;
class ActivityPromotion;
class AllianceSession;
class AppPaths;
class DiaryPage;
class HomePage;
class HtmlEditor;
class MainWindow;
class ManualAssistant;
class ManualConverter;
class MessageComposer;
class MessageDialog;
class Platform;
class PoolRows;
class QqDiary;
class SendPool;
class SettingsBinder;
class SettingsStore;
class ToolsPage;
class TopApiClient;
class WeChatGroupChannel;
struct ServiceConfig;

// The tools of the main window and the home page: the 工具 page with the manual assistant, the
// 生成QQ日记 sub-page of 数据 with the diary generator, and the announcement of 首页. Puts the
// pages into the window and binds their options; the domain objects behind them live here.
class ToolsSection {
public:
    struct Deps {
        const AppPaths& paths;
        Platform& platform;
        const ServiceConfig& services;
        SettingsStore& settings;
        ActivityLog& log;
        MessageDialog& dialog;
        SendPool& pool;
        PoolRows& poolRows;
        TopApiClient& api;
        AllianceSession& alliance;
        const MessageComposer& composer;
        PictureServiceMaker pictures;
        const ActivityPromotion& promotion;
        WeChatGroupChannel& weChat;
        MainWindow& window;
        SettingsBinder& binder;
        // The announcement page to show; "" for the getting-started text.
        std::string announcementPage;
    };

    explicit ToolsSection(Deps deps);
    ~ToolsSection();
    ToolsSection(const ToolsSection&) = delete;
    ToolsSection& operator=(const ToolsSection&) = delete;

    ManualAssistant& assistant() { return *m_assistant; }
    QqDiary& diary() { return *m_diary; }
    // For the close: asks the assistant's and the diary's workers to stop; idle() once they have
    // ended. Until then the UI thread keeps serving them.
    void requestStop();
    bool idle() const;

private:
    void buildAssistant(const Deps& d);
    void buildDiary(const Deps& d);

    ToolsPage* m_toolsPage = nullptr;
    DiaryPage* m_diaryPage = nullptr;
    HomePage* m_homePage = nullptr;
    std::unique_ptr<HtmlEditor> m_editor;
    std::unique_ptr<ManualConverter> m_converter;
    std::unique_ptr<ManualAssistant> m_assistant;
    std::unique_ptr<QqDiary> m_diary;
};
