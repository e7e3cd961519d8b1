#include "engine/SendPauses.h"

#include <algorithm>
#include <cstdint>
#include <string>

SendPauses::SendPauses(Random& random, ActivityLog& log) : m_random(random), m_log(log) {}

bool SendPauses::groupPause(const Settings& s, Waiter& waiter)
{
    return pause(Settings::toNumber(s.编辑框_群之间等待1), Settings::toNumber(s.编辑框_群之间等待2),
                 "【群间隔】", " 秒后发送下一个群！", waiter);
}

bool SendPauses::entryPause(const Settings& s, Waiter& waiter)
{
    return pause(Settings::toNumber(s.编辑框_发完后等待1), Settings::toNumber(s.编辑框_发完后等待2),
                 "【发完间隔】", " 秒后发送下一组数据！", waiter);
}

int SendPauses::draw(int low, int high)
{
    if (low == 0 && high == 0)
        return 0;
    return m_random.between(low, high);
}

bool SendPauses::pause(int low, int high, const char* label, const char* tail, Waiter& waiter)
{
    const int seconds = draw(low, high);
    m_log.add(label + std::to_string(seconds) + tail);
    return waiter.wait(std::int64_t{std::max(seconds, 1)} * 1000);
}
