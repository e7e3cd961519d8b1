#pragma once

#include "channels/SendOutcome.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Which service answered a send.
enum class RiskService {
    QqBot,        // a OneBot v11 bot (NapCat, LLOneBot, Lagrange, go-cqhttp)
    MobileTaobao, // the mobile-Taobao H5 gateway (mtop)
    Window,       // the chat client's window, pasted into
};

// One line of the table: an answer of service with code (empty: any) whose text holds every one
// of words (empty words are ignored; ASCII letters match in either case) means signal.
struct RiskRule {
    RiskService service;
    std::string_view code;
    std::array<std::string_view, 2> words;
    SendOutcome::Signal signal;
    std::string_view why; // plain words for the log and the health view
};

// The codes and words the real services answer a send with, and what each says about the
// account. A new code is one more line of the table.
namespace RiskSignals {

struct Verdict {
    SendOutcome::Signal signal = SendOutcome::Signal::Refused;
    std::string why; // empty: the answer's own words tell it
};

std::span<const RiskRule> rules();
// The first rule that matches; nullopt when none does.
std::optional<Verdict> match(RiskService service, std::string_view code, std::string_view text);
// As match; a refusal of the one message when no rule matches.
Verdict classify(RiskService service, std::string_view code, std::string_view text);
// A skip whose reason a rule of service knows carries that rule's signal.
SendOutcome classified(SendOutcome outcome, RiskService service);

} // namespace RiskSignals
