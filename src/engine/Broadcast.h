#pragma once

#include "channels/GroupLists.h"
#include "engine/Channel.h"
#include "engine/SendPauses.h"
#include "engine/WindowClasses.h"
#include "log/ActivityLog.h"
#include "platform/Desktop.h"
#include "platform/Random.h"
#include "platform/Waiter.h"
#include "pool/CoordinationFlags.h"
#include "settings/Settings.h"

#include <string>

// A scheduled message posted as written to every group of the enabled channels: no conversion,
// no bottom text, no tails, no posting report. It waits for the engine's entry and the pool's
// auto-clear to finish and holds the engine off while it posts.
class Broadcast {
public:
    static constexpr int kTurnPollMs = 2000;

    struct Deps {
        ActivityLog& log;
        CoordinationFlags& flags;
        Desktop& desktop;
        const GroupLists& groups;
        Random& random;
        Channels channels;
        WindowClasses classes;
    };

    explicit Broadcast(Deps deps);

    // False when the run was stopped before it finished; the broadcast flag is clear again either way.
    bool broadcastMessage(const std::string& message, const Settings& settings, Waiter& waiter);

private:
    bool qq(const std::string& message, const Settings& settings, Waiter& waiter);
    // Each QQ group its own send_group_msg, by the group's number; no windows.
    bool qqThroughBot(const std::string& message, const Settings& settings, Waiter& waiter);
    bool wechat(const std::string& message, const Settings& settings, Waiter& waiter);
    bool mobileTaobao(const std::string& message, const Settings& settings, Waiter& waiter);
    bool pasteToQq(WindowId window, const std::string& name, int i, int n, const Settings& settings,
                   Waiter& waiter);
    // The topmost window of the class whose title is exactly title; 0 for none.
    WindowId windowTitled(const std::string& title, const std::string& windowClass) const;
    bool pauseUnlessLast(int i, int n, const Settings& settings, Waiter& waiter);

    Deps m_deps;
    SendPauses m_pauses;
};
