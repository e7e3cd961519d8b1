#pragma once

#include "engine/Channel.h"

// The mobile-Taobao channel until its sending account can be logged in: never logged in, so the
// start checks refuse the channel before anything is sent.
class UnavailableMobileTaobao : public Channel::MobileTaobao {
public:
    static constexpr const char* kNotLoggedIn = "发单淘宝号：未登录";

    bool loggedIn() const override { return false; }
    std::string sendImage(const std::string&, const std::string&, const std::string&, const std::string&,
                          Waiter&) override
    {
        return kNotLoggedIn;
    }
    std::string sendText(const std::string&, const std::string&, Waiter&) override { return kNotLoggedIn; }
};
