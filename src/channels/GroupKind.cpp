#include "channels/GroupKind.h"

namespace {

const GroupKindInfo kKinds[] = {
    {GroupKind::Qq, "QQ群", "超级列表框_qq群", "txq.qz", 4, "QQ群菜单", "清空QQ群", "是否清空QQ群？",
     "设置QQ群：", "编辑框_QQ群名称", "在这里输入要添加的QQ群名称", "请输入要添加的QQ群名称"},
    {GroupKind::WeChat, "微信群", "超级列表框_微信群", "wxq.qz", 4, "微信群菜单", "清空微信群",
     "是否清空微信群？", "设置微信群：", "编辑框_微信群名称", "在这里输入要添加的微信群名称",
     "请输入要添加的微信群名称"},
    {GroupKind::MobileTaobao, "手淘群", "超级列表框_手淘群", "stq.qz", 5, "手淘群菜单", "清空手淘群",
     "是否清空手淘群？", "设置手淘群：", "", "", ""},
};

constexpr std::string_view kQqMenu[] = {"删除选中", "-", "清空QQ群", "-", "设置尾巴"};
constexpr std::string_view kWeChatMenu[] = {"删除选中", "-", "添加微信群", "清空微信群", "-", "设置尾巴"};
constexpr std::string_view kMobileTaobaoMenu[] = {"删除选中", "清空手淘群", "-", "设置尾巴"};
constexpr std::span<const std::string_view> kMenus[] = {kQqMenu, kWeChatMenu, kMobileTaobaoMenu};

} // namespace

const GroupKindInfo& GroupKinds::info(GroupKind kind)
{
    return kKinds[static_cast<int>(kind)];
}

std::span<const std::string_view> GroupKinds::menuItems(GroupKind kind)
{
    return kMenus[static_cast<int>(kind)];
}
