/*
 * Stores the pool's rows as one list file and keeps an older snapshot from replacing a newer one.
 * Both write overloads lock the shared mutex and end in writeLocked, which compares generations,
 * encodes the rows and swaps the file in. A deletion takes part in the same ordering by raising
 * the remembered generation.
 */
#include "pool/PoolFile.h"

#include "settings/FileUtil.h"

#include <array>
#include <string_view>

PoolFile::PoolFile(std::filesystem::path path, std::mutex& writeMutex)
    : m_path(std::move(path)), m_writeMutex(writeMutex)
{
}

std::optional<std::string> PoolFile::read() const
{
    return FileUtil::readFile(m_path);
}

bool PoolFile::write(const PoolSnapshot& snapshot)
{
    std::lock_guard lock(m_writeMutex);
    return writeLocked(snapshot);
}

bool PoolFile::write(const std::function<PoolSnapshot()>& take)
{
    std::lock_guard lock(m_writeMutex);
    // take runs with the file mutex held and may lock the pool inside, so the lock order is file
    // first, then pool.
    return writeLocked(take());
}

bool PoolFile::writeLocked(const PoolSnapshot& snapshot)
{
    // After generation 7 was written, a late snapshot 5 returns true without touching the file.
    if (m_written && *m_written >= snapshot.generation) {
        return true;
    }
    if (!FileUtil::writeFileAtomic(m_path, encode(snapshot.rows))) {
        return false;
    }
    // Set only after a successful write, so a failed snapshot can be tried again.
    m_written = snapshot.generation;
    return true;
}

void PoolFile::remove(std::uint64_t generation)
{
    std::lock_guard lock(m_writeMutex);
    std::error_code ec;
    std::filesystem::remove(m_path, ec);
    if (!m_written || *m_written < generation) {
        m_written = generation;
    }
}

std::string PoolFile::encode(const std::vector<PoolRow>& rows)
{
    std::size_t size = 0;
    for (const PoolRow& row : rows) {
        size += row->status.size() + row->images.size() + row->text.size() + row->source.size() +
                row->kind.size() + PoolEntry::kColumns * ListFile::kRecordOverhead;
    }
    std::string out;
    out.reserve(size);
    for (const PoolRow& row : rows) {
        const std::array<std::string_view, PoolEntry::kColumns> cells{row->status, row->images, row->text,
                                                                      row->source, row->kind};
        ListFile::appendRow(out, cells, PoolEntry::kColumns);
    }
    return out;
}
