#pragma once

#include "channels/GroupList.h"
#include "settings/Settings.h"

// The QQ, WeChat and mobile-Taobao group lists.
class GroupLists {
public:
    GroupLists();

    GroupList& list(GroupKind kind);
    const GroupList& list(GroupKind kind) const;

    GroupList& qq() { return m_qq; }
    GroupList& weChat() { return m_weChat; }
    GroupList& mobileTaobao() { return m_mobileTaobao; }

    // The lists as the settings record holds them (its list files): loaded after the settings,
    // written back into the record before it is saved.
    void loadFrom(const Settings& settings);
    void saveTo(Settings& settings) const;

private:
    GroupList m_qq;
    GroupList m_weChat;
    GroupList m_mobileTaobao;
};
