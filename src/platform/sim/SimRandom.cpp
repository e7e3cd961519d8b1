/*
 * Serves draws from a scripted queue first and then from a seeded Mersenne Twister. One lock
 * covers the draw and its log entry, so the log keeps the order of draws.
 */
#include "platform/sim/SimRandom.h"

#include <algorithm>
#include <utility>

SimRandom::SimRandom(std::vector<int> script, std::uint32_t seed)
    : m_script(script.begin(), script.end()), m_engine(seed)
{
}

int SimRandom::between(int low, int high)
{
    // std::clamp and the distribution both need low <= high; the log then holds the swapped
    // bounds.
    if (low > high)
        std::swap(low, high);
    std::lock_guard lock(m_mutex);
    int result = 0;
    if (!m_script.empty()) {
        // In the range 1 to 6 a scripted 9 gives 6, and the generator does not advance.
        result = std::clamp(m_script.front(), low, high);
        m_script.pop_front();
    } else {
        result = std::uniform_int_distribution<int>(low, high)(m_engine);
    }
    m_draws.push_back({low, high, result});
    return result;
}

void SimRandom::push(int value)
{
    std::lock_guard lock(m_mutex);
    m_script.push_back(value);
}

std::vector<SimDraw> SimRandom::draws() const
{
    std::lock_guard lock(m_mutex);
    return m_draws;
}
