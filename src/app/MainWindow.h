#pragma once

#include "app/UiChannel.h"
#include "app/WindowDrag.h"

#include <QWidget>

#include <functional>
#include <memory>

class ActivityLog;
class StatusLine;
class LogModel;
class MessageDialog;
class QAbstractButton;
class QStackedWidget;

namespace Ui {
class MainWindow;
}

// The main window's frame: the borderless window with its own header, the eight header buttons
// over the pages of 选择夹_主, the sub-page buttons, the activity log with its expand/collapse,
// the status line and the closing question. The pages themselves are built elsewhere and
// handed in; the window only lays them out and navigates between them.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    enum class Page { Home, Data, Templates, Groups, Orders, Tools, Settings, Alliance };

    static constexpr int kNormalLogWidth = 734;

    MainWindow(ActivityLog& log, MessageDialog& dialog, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Puts a page's content into its header page.
    void setPageContent(Page page, QWidget* content);
    // Puts a sub-page into its tab control; buttonName is its sub-page button (超级按钮_发送池).
    void setSubPage(const QString& buttonName, QWidget* content);
    // Puts a bar across a page under its sub-pages, down to the log.
    void setPageFooter(Page page, QWidget* footer);

    void selectPage(Page page);
    void selectSubPage(const QString& buttonName);
    // The log's 展开 / 收起 button.
    void toggleLog();

    void setTitleText(const QString& title, bool brandedLogo);
    // The five labels of the status line follow it from now on, whichever thread writes it.
    void bindStatusLine(StatusLine& statusLine);
    // 1 minimises the window, 2 restores it. Callable from any thread.
    void requestWindowState(int request);
    // 按钮_开始发送 shows the engine's run state; 选择框_定时 shows whether the plan runner is on.
    void setStartCaption(const QString& caption);
    void setPlanBoxTicked(bool ticked);
    // Runs after the user has confirmed closing; the window is closed afterwards.
    void setCloseConfirmedHandler(std::function<void()> handler);

Q_SIGNALS:
    void saveRequested();
    void startClicked();
    // The box as the click left it; the receiver decides what it shows (setPlanBoxTicked).
    void planBoxClicked(bool ticked);

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setUpHeader();
    void setUpSubPageButtons();
    void setUpLog(ActivityLog& log);
    void setNormalLayoutControlsVisible(bool visible);
    QStackedWidget* subPageStack(const QString& buttonName) const;

    std::unique_ptr<Ui::MainWindow> m_ui;
    MessageDialog& m_dialog;
    LogModel* m_logModel = nullptr;
    WindowDrag m_drag;
    std::function<void()> m_closeConfirmed;
    bool m_closeAnswered = false;
    std::shared_ptr<UiChannel> m_channel;
};
