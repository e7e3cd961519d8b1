#include "platform/linux/LinuxPower.h"

#include "platform/linux/Spawn.h"

#include <utility>

LinuxPower::LinuxPower(std::vector<std::string> command) : m_command(std::move(command)) {}

bool LinuxPower::shutDown()
{
    if (m_command.empty())
        return false;
    const std::vector<std::string> arguments(m_command.begin() + 1, m_command.end());
    return Spawn::run(m_command.front(), arguments) == 0;
}
