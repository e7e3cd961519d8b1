#pragma once

#include "channels/GroupList.h"

// The QQ, WeChat and mobile-Taobao group lists.
class GroupLists {
public:
    GroupLists();

    GroupList& list(GroupKind kind);
    const GroupList& list(GroupKind kind) const;

    GroupList& qq() { return m_qq; }
    GroupList& weChat() { return m_weChat; }
    GroupList& mobileTaobao() { return m_mobileTaobao; }

private:
    GroupList m_qq;
    GroupList m_weChat;
    GroupList m_mobileTaobao;
};
