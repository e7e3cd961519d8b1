#include "app/GroupChannelButtons.h"

#include "app/GroupListPage.h"
#include "app/GroupNamesWindow.h"
#include "app/QqBotGroupAdder.h"
#include "channels/GroupLists.h"
#include "channels/QqGroupChannel.h"
#include "channels/WeChatGroupChannel.h"
#include "platform/Runtime.h"

#include <QAction>
#include <QPushButton>

namespace {

constexpr char kAddQqButton[] = "按钮_添加QQ群";
constexpr char kOpenQqButton[] = "按钮_打开QQ群";
constexpr char kQqFolderButton[] = "按钮_打开QQ群文件夹";
constexpr char kBotChoice[] = "单选框_QQ机器人";
constexpr char kAddWeChatButton[] = "按钮_添加微信群";
constexpr char kAddWeChatItem[] = "添加微信群";

void setAvailable(QObject* control, bool available, const char* whyNot)
{
    control->setProperty("enabled", available);
    control->setProperty("toolTip", available ? QString() : QString(whyNot));
}

} // namespace

GroupChannelButtons::GroupChannelButtons(QqGroupChannel* qq, WeChatGroupChannel* weChat,
                                         QqBotGroupAdder& botAdder, GroupLists& lists, Runtime& runtime,
                                         GroupListPage& qqPage, GroupListPage& weChatPage, QObject* parent)
    : QObject(parent), m_runtime(runtime), m_desktop(qq != nullptr && weChat != nullptr),
      m_channel(std::make_shared<UiChannel>(this))
{
    connectQq(m_desktop ? qq : nullptr, botAdder, lists, qqPage);
    if (m_desktop) {
        connectWeChat(*weChat, lists, weChatPage);
    } else {
        disableWeChat(weChatPage);
    }
}

GroupChannelButtons::~GroupChannelButtons()
{
    m_channel->detach();
}

void GroupChannelButtons::connectQq(QqGroupChannel* qq, QqBotGroupAdder& botAdder, GroupLists& lists,
                                    GroupListPage& page)
{
    m_botChoice = page.findChild<QAbstractButton*>(kBotChoice);
    m_addButton = page.findChild<QPushButton*>(kAddQqButton);
    m_openButton = page.findChild<QPushButton*>(kOpenQqButton);
    m_folderButton = page.findChild<QPushButton*>(kQqFolderButton);
    // The choice follows the settings (loading sets the button), so the buttons follow the choice.
    connect(m_botChoice, &QAbstractButton::toggled, this, &GroupChannelButtons::showQqButtons);
    connect(m_addButton, &QPushButton::clicked, this, [this, qq, &botAdder, &lists] {
        if (m_botChoice->isChecked()) {
            botAdder.start();
        } else if (qq != nullptr) {
            qq->addOpenGroups(lists.qq());
        }
    });
    if (qq != nullptr) {
        connect(m_openButton, &QPushButton::clicked, this, [this, qq] { openShortcuts(*qq); });
        connect(m_folderButton, &QPushButton::clicked, this, [qq] { qq->openShortcutFolder(); });
    }
    showQqButtons();
}

void GroupChannelButtons::showQqButtons()
{
    const bool bot = m_botChoice->isChecked();
    setAvailable(m_addButton, bot || m_desktop, kNoDesktop);
    for (QPushButton* button : {m_openButton, m_folderButton}) {
        setAvailable(button, m_desktop && !bot, m_desktop ? kWindowsOnly : kNoDesktop);
    }
    if (m_opening) {
        m_openButton->setEnabled(false);
    }
}

void GroupChannelButtons::connectWeChat(WeChatGroupChannel& weChat, GroupLists& lists, GroupListPage& page)
{
    const auto addGroups = [&weChat, &lists, &page] {
        weChat.addGroups(lists.weChat(), [&page] { return GroupNamesWindow::ask(page.window()); });
    };
    connect(page.findChild<QPushButton*>(kAddWeChatButton), &QPushButton::clicked, this, addGroups);
    connect(page.menuItem(kAddWeChatItem), &QAction::triggered, this, addGroups);
}

void GroupChannelButtons::disableWeChat(GroupListPage& weChatPage)
{
    setAvailable(weChatPage.findChild<QPushButton*>(kAddWeChatButton), false, kNoDesktop);
    setAvailable(weChatPage.menuItem(kAddWeChatItem), false, kNoDesktop);
}

// Opening waits after every shortcut; the button stays off until the run is over.
void GroupChannelButtons::openShortcuts(QqGroupChannel& qq)
{
    m_opening = true;
    m_openButton->setEnabled(false);
    m_openRun = std::jthread([this, &qq, channel = m_channel](std::stop_token stop) {
        const auto waiter = m_runtime.createWaiter(stop);
        qq.openShortcuts(*waiter);
        channel->post([this] {
            m_opening = false;
            showQqButtons();
        });
    });
}
