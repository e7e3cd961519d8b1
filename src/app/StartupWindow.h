#pragma once

#include "app/UiChannel.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <thread>

class MessageDialog;

namespace Ui {
class StartupWindow;
}

// The window shown while the program starts: an animation, then the buttons "清除缓存" and
// "进入软件", and a status bar.
class StartupWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRevealDelayMs = 4000;

    // Deletes the caches, reporting each deleted file; runs on a worker.
    using CacheCleaner = std::function<void(const std::function<void(const std::string&)>& status)>;

    StartupWindow(const QString& title, MessageDialog& dialog, CacheCleaner cleaner,
                  int revealDelayMs = kRevealDelayMs, QWidget* parent = nullptr);
    ~StartupWindow() override;

    // Callable from any thread.
    void showStatus(const std::string& text);

Q_SIGNALS:
    // "进入软件" was pressed: the main window should open.
    void enterRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void revealButtons();
    void clearCache();

    std::unique_ptr<Ui::StartupWindow> m_ui;
    MessageDialog& m_dialog;
    CacheCleaner m_cleaner;
    int m_revealDelayMs;
    bool m_shownOnce = false;
    std::shared_ptr<UiChannel> m_channel;
    std::jthread m_cleaning;
};
