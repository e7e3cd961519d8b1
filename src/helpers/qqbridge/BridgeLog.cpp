#include "helpers/qqbridge/BridgeLog.h"

#include "helpers/qqbridge/OneBotEvent.h"

#include <ctime>
#include <iostream>

BridgeLog::BridgeLog(std::filesystem::path file) : m_path(std::move(file))
{
    open();
}

BridgeLog::~BridgeLog()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

void BridgeLog::open()
{
    if (m_path.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(m_path.parent_path(), ec);
    if (std::filesystem::file_size(m_path, ec) > kMaxBytes && !ec) {
        std::filesystem::rename(m_path, m_path.string() + ".1", ec);
    }
    m_file = std::fopen(m_path.c_str(), "a");
    m_size = m_file != nullptr ? static_cast<std::size_t>(std::ftell(m_file)) : 0;
}

void BridgeLog::add(const std::string& line)
{
    const std::string stamped =
        OneBotEvent::localTime(static_cast<std::int64_t>(std::time(nullptr))) + "  " + line;
    std::cerr << stamped << std::endl;
    if (m_file == nullptr) {
        return;
    }
    std::fputs((stamped + "\n").c_str(), m_file);
    std::fflush(m_file);
    m_size += stamped.size() + 1;
    if (m_size > kMaxBytes) {
        std::fclose(m_file);
        m_file = nullptr;
        open();
    }
}
