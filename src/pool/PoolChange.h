#pragma once

#include "pool/PoolEntry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// One change of the pool's rows, as a view needs it to follow. Applied in the order they arrive,
// the changes turn a copy of the rows into the pool's rows; an operation that removes rows in
// several places reports one Removed per run of rows, the last run first.
struct PoolChange {
    enum class Kind {
        Reset,    // rows: every row of the pool
        Inserted, // rows: the new rows, inserted at first
        Removed,  // count rows removed from first on
        Changed,  // rows: the row at first as it now is
    };
    Kind kind = Kind::Reset;
    std::size_t first = 0;
    std::size_t count = 0;
    std::vector<PoolRow> rows;
    std::size_t rowCount = 0;     // after this change
    std::size_t boundary = 0;     // the sent block's size once the operation is done
    std::uint64_t generation = 0; // the pool's change count after this change (see PoolSnapshot)
};
