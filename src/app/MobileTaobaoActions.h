#pragma once

#include "app/UiChannel.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <thread>

class MobileTaobaoChannel;
class QAbstractButton;
class QLabel;
class QWidget;

// The mobile-Taobao controls of the 群发 page: 标签_手淘 and the buttons "登录发单淘宝号【可以和
// 联盟账号不一样】" and "获取手淘群" on the 手淘群设置 sub-page, and the question behind the
// switch "开启手淘群发". The listing waits on the gateway, so it runs on a worker with its button
// disabled.
class MobileTaobaoActions : public QObject {
    Q_OBJECT
public:
    // window: the main window with the group pages in place; controls are found by name.
    MobileTaobaoActions(MobileTaobaoChannel& channel, QWidget& window, QObject* parent = nullptr);
    // Stops a listing in progress and waits for it.
    ~MobileTaobaoActions() override;

private:
    void listGroups();
    void switchClicked(bool checked);

    MobileTaobaoChannel& m_channel;
    QLabel* m_label = nullptr;
    QAbstractButton* m_listButton = nullptr;
    QAbstractButton* m_switch = nullptr;
    std::shared_ptr<UiChannel> m_ui;
    std::atomic<bool> m_listDone{true};
    std::jthread m_listRun;
};
