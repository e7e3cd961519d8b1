#include "app/GroupChannelButtons.h"

#include "app/GroupListPage.h"
#include "app/GroupNamesWindow.h"
#include "channels/GroupLists.h"
#include "channels/QqGroupChannel.h"
#include "channels/WeChatGroupChannel.h"
#include "platform/Runtime.h"

#include <QAction>
#include <QPushButton>

namespace {

constexpr const char* kQqButtons[] = {"按钮_添加QQ群", "按钮_打开QQ群", "按钮_打开QQ群文件夹"};
constexpr char kAddWeChatButton[] = "按钮_添加微信群";
constexpr char kAddWeChatItem[] = "添加微信群";

} // namespace

GroupChannelButtons::GroupChannelButtons(QqGroupChannel* qq, WeChatGroupChannel* weChat, GroupLists& lists,
                                         Runtime& runtime, GroupListPage& qqPage, GroupListPage& weChatPage,
                                         QObject* parent)
    : QObject(parent), m_runtime(runtime), m_channel(std::make_shared<UiChannel>(this))
{
    if (qq == nullptr || weChat == nullptr) {
        disableAll(qqPage, weChatPage);
        return;
    }
    connectQq(*qq, lists, qqPage);
    connectWeChat(*weChat, lists, weChatPage);
}

GroupChannelButtons::~GroupChannelButtons()
{
    m_channel->detach();
}

void GroupChannelButtons::connectQq(QqGroupChannel& qq, GroupLists& lists, GroupListPage& page)
{
    connect(page.findChild<QPushButton*>(kQqButtons[0]), &QPushButton::clicked, this,
            [&qq, &lists] { qq.addOpenGroups(lists.qq()); });
    m_openButton = page.findChild<QPushButton*>(kQqButtons[1]);
    connect(m_openButton, &QPushButton::clicked, this, [this, &qq] { openShortcuts(qq); });
    connect(page.findChild<QPushButton*>(kQqButtons[2]), &QPushButton::clicked, this,
            [&qq] { qq.openShortcutFolder(); });
}

void GroupChannelButtons::connectWeChat(WeChatGroupChannel& weChat, GroupLists& lists, GroupListPage& page)
{
    const auto addGroups = [&weChat, &lists, &page] {
        weChat.addGroups(lists.weChat(), [&page] { return GroupNamesWindow::ask(page.window()); });
    };
    connect(page.findChild<QPushButton*>(kAddWeChatButton), &QPushButton::clicked, this, addGroups);
    connect(page.menuItem(kAddWeChatItem), &QAction::triggered, this, addGroups);
}

void GroupChannelButtons::disableAll(GroupListPage& qqPage, GroupListPage& weChatPage)
{
    const auto disable = [](QObject* control) {
        control->setProperty("enabled", false);
        control->setProperty("toolTip", QString(kNoDesktop));
    };
    for (const char* name : kQqButtons) {
        disable(qqPage.findChild<QPushButton*>(name));
    }
    disable(weChatPage.findChild<QPushButton*>(kAddWeChatButton));
    disable(weChatPage.menuItem(kAddWeChatItem));
}

// Opening waits after every shortcut; the button stays off until the run is over.
void GroupChannelButtons::openShortcuts(QqGroupChannel& qq)
{
    m_openButton->setEnabled(false);
    m_openRun = std::jthread([this, &qq, channel = m_channel](std::stop_token stop) {
        const auto waiter = m_runtime.createWaiter(stop);
        qq.openShortcuts(*waiter);
        channel->post([this] { m_openButton->setEnabled(true); });
    });
}
