#include "pool/SendPoolRows.h"

#include "pool/SendPool.h"

SendPoolRows::SendPoolRows(SendPool& pool) : m_pool(pool) {}

std::optional<PoolRowColumns> SendPoolRows::columns(std::uint64_t id) const
{
    std::optional<PoolEntry> entry = m_pool.entry(id);
    if (!entry) {
        return std::nullopt;
    }
    return PoolRowColumns{std::move(entry->images), std::move(entry->text), std::move(entry->source),
                          std::move(entry->kind)};
}

void SendPoolRows::setPictures(std::uint64_t id, std::string pictures)
{
    m_pool.setColumn(id, PoolColumn::Images, std::move(pictures));
}

bool SendPoolRows::isDuplicate(std::string_view itemId, std::size_t position) const
{
    return m_pool.isDuplicate(itemId, position);
}
