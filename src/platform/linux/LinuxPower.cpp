/*
 * Runs the power-off command through Spawn::runWithin and counts only exit status 0 as success; a
 * failed start, a timeout or a stop gives false.
 */
#include "platform/linux/LinuxPower.h"

#include "platform/linux/Spawn.h"

#include <utility>

LinuxPower::LinuxPower(std::vector<std::string> command, std::chrono::milliseconds answerLimit)
    : m_command(std::move(command)), m_answerLimit(answerLimit)
{
}

bool LinuxPower::shutDown(std::stop_token stop)
{
    if (m_command.empty())
        return false;
    const std::vector<std::string> arguments(m_command.begin() + 1, m_command.end());
    return Spawn::runWithin(m_command.front(), arguments, m_answerLimit, std::move(stop)) == 0;
}
