#pragma once

#include "affiliate/PoolRows.h"

class SendPool;

// The send pool as preparing an entry sees it.
class SendPoolRows : public PoolRows {
public:
    explicit SendPoolRows(SendPool& pool);

    std::optional<PoolRowColumns> columns(std::uint64_t id) const override;
    void setPictures(std::uint64_t id, std::string pictures) override;
    bool isDuplicate(std::string_view itemId, std::size_t position) const override;

private:
    SendPool& m_pool;
};
