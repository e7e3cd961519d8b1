#pragma once

#include "platform/Power.h"

#include <chrono>
#include <string>
#include <vector>

// Shuts down through systemd ("systemctl poweroff"), which asks polkit whether this user may. polkit
// may put a password prompt in front of the user, so the answer is waited for only so long.
class LinuxPower : public Power {
public:
    static constexpr std::chrono::milliseconds kAnswerLimit{60'000};

    explicit LinuxPower(std::vector<std::string> command = {"systemctl", "poweroff"},
                        std::chrono::milliseconds answerLimit = kAnswerLimit);
    bool shutDown(std::stop_token stop) override;

private:
    std::vector<std::string> m_command;
    std::chrono::milliseconds m_answerLimit;
};
