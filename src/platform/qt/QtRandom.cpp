#include "platform/qt/QtRandom.h"

#include <utility>

QtRandom::QtRandom() : m_engine(std::random_device{}()) {}

int QtRandom::between(int low, int high)
{
    if (low > high)
        std::swap(low, high);
    std::lock_guard lock(m_mutex);
    return std::uniform_int_distribution<int>(low, high)(m_engine);
}
