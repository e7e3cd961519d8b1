#pragma once

#include "platform/Power.h"

#include <string>
#include <vector>

// Shuts down through systemd ("systemctl poweroff"), which asks polkit whether this user may.
class LinuxPower : public Power {
public:
    explicit LinuxPower(std::vector<std::string> command = {"systemctl", "poweroff"});
    bool shutDown() override;

private:
    std::vector<std::string> m_command;
};
