#include "settings/PoolFileWriter.h"

PoolFileWriter::PoolFileWriter(std::filesystem::path file) : m_file(std::move(file)) {}

bool PoolFileWriter::write(const std::function<std::vector<ListFile::Row>()>& rows)
{
    const std::lock_guard lock(m_mutex);
    return ListFile::write(m_file, rows(), kColumns);
}

std::vector<ListFile::Row> PoolFileWriter::read() const
{
    const std::lock_guard lock(m_mutex);
    return ListFile::read(m_file, kColumns);
}
