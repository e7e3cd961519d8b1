#include "channels/GroupLists.h"

namespace {

std::vector<ListFile::Row> Settings::*member(GroupKind kind)
{
    switch (kind) {
    case GroupKind::Qq:
        return &Settings::超级列表框_qq群;
    case GroupKind::WeChat:
        return &Settings::超级列表框_微信群;
    case GroupKind::MobileTaobao:
        break;
    }
    return &Settings::超级列表框_手淘群;
}

} // namespace

GroupLists::GroupLists()
    : m_qq(GroupKind::Qq), m_weChat(GroupKind::WeChat), m_mobileTaobao(GroupKind::MobileTaobao)
{
}

GroupList& GroupLists::list(GroupKind kind)
{
    switch (kind) {
    case GroupKind::Qq:
        return m_qq;
    case GroupKind::WeChat:
        return m_weChat;
    case GroupKind::MobileTaobao:
        break;
    }
    return m_mobileTaobao;
}

const GroupList& GroupLists::list(GroupKind kind) const
{
    return const_cast<GroupLists*>(this)->list(kind);
}

void GroupLists::loadFrom(const Settings& settings)
{
    for (GroupKind kind : GroupKinds::kAll)
        list(kind).replaceRows(settings.*member(kind));
}

void GroupLists::saveTo(Settings& settings) const
{
    for (GroupKind kind : GroupKinds::kAll)
        settings.*member(kind) = list(kind).toRows();
}
