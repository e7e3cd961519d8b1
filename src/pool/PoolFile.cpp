#include "pool/PoolFile.h"

#include "pool/PoolEntry.h"
#include "settings/FileUtil.h"

PoolFile::PoolFile(std::filesystem::path path, std::mutex& writeMutex)
    : m_path(std::move(path)), m_writeMutex(writeMutex)
{
}

std::optional<std::string> PoolFile::read() const
{
    return FileUtil::readFile(m_path);
}

bool PoolFile::write(const Snapshot& snapshot)
{
    std::lock_guard lock(m_writeMutex);
    return ListFile::write(m_path, snapshot(), PoolEntry::kColumns);
}

void PoolFile::remove()
{
    std::lock_guard lock(m_writeMutex);
    std::error_code ec;
    std::filesystem::remove(m_path, ec);
}
