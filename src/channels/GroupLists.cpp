#include "channels/GroupLists.h"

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
