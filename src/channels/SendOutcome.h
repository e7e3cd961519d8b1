#pragma once

#include <string>
#include <utility>

// What became of one message for one group, as the channel saw it.
struct SendOutcome {
    enum class Kind {
        Delivered, // the client was told to send it
        Skipped,   // the group did not get it; reason says why
        Stopped,   // the run was stopped on the way
    };

    // What a skip says about the account (RiskSignals classifies the service's answer).
    enum class Signal {
        None,       // not the service's word: our own skip (no group number, nothing to send)
        Refused,    // the service refused this one message (a group left, a message too long)
        TimedOut,   // the service did not answer in time
        NoFocus,    // the group's window would not take the focus
        Restricted, // the account is held back: stop posting through it for a while
    };

    Kind kind = Kind::Delivered;
    std::string reason; // Skipped: why, e.g. "无法激活窗口"
    // Stopped: a paste into the chat had begun, so the group may hold the message.
    bool touched = false;
    // Skipped: the peer took the request and said no to this message (a bot's failed send), so
    // sending it again would get the same answer.
    bool refused = false;
    Signal signal = Signal::None;

    static SendOutcome delivered() { return {}; }
    static SendOutcome skipped(std::string reason) { return {Kind::Skipped, std::move(reason), false}; }
    static SendOutcome skipped(std::string reason, Signal signal)
    {
        return {Kind::Skipped, std::move(reason), false, false, signal};
    }
    static SendOutcome stopped(bool touched) { return {Kind::Stopped, {}, touched}; }
    static SendOutcome refusedBy(std::string reason, Signal signal = Signal::None)
    {
        return {Kind::Skipped, std::move(reason), false, true, signal};
    }

    bool isDelivered() const { return kind == Kind::Delivered; }
    friend bool operator==(const SendOutcome&, const SendOutcome&) = default;
    bool isStopped() const { return kind == Kind::Stopped; }
};
