/*
 * Maps a PoolColumn to the entry's matching string; the writable overload reuses the const one's
 * switch and casts the const away, valid since its entry is not const.
 */
#include "pool/PoolEntry.h"

const std::string& PoolEntry::column(PoolColumn which) const
{
    switch (which) {
    case PoolColumn::Status:
        return status;
    case PoolColumn::Images:
        return images;
    case PoolColumn::Text:
        return text;
    case PoolColumn::Source:
        return source;
    case PoolColumn::Kind:
        break;
    }
    return kind;
}

std::string& PoolEntry::column(PoolColumn which)
{
    return const_cast<std::string&>(static_cast<const PoolEntry&>(*this).column(which));
}
