#include "pool/PoolMemory.h"

#include "settings/FileUtil.h"
#include "text/TextUtil.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr std::string_view kCrLf = "\r\n";
// In the order of the File enumerators, whose values index this array and m_memos alike.
constexpr std::array<std::string_view, PoolMemory::kFileCount> kFileNames{"cf.qz", "pd.qz", "yd.qz", "zx.qz"};

std::size_t indexOf(PoolMemory::File file)
{
    return static_cast<std::size_t>(file);
}

std::string positionRecord(std::size_t position, std::string_view itemId)
{
    return std::to_string(position) + "-" + std::string(itemId);
}

} // namespace

PoolMemory::PoolMemory(std::filesystem::path folder) : m_folder(std::move(folder)) {}

std::string_view PoolMemory::fileName(File file)
{
    return kFileNames[indexOf(file)];
}

std::filesystem::path PoolMemory::path(File file) const
{
    return m_folder / fileName(file);
}

bool PoolMemory::isDuplicate(std::string_view itemId, std::size_t position) const
{
    std::lock_guard lock(m_mutex);
    const Memo& sent = memoLocked(File::SentItems);
    const Memo& positions = memoLocked(File::PostingPositions);
    // With item 998 posted at position 12, position 12 may post it again ("12-998" is recorded)
    // but position 15 gets true. An empty id is never found and gives false.
    return sent.records.contains(sent.text, itemId) &&
           !positions.records.contains(positions.text, positionRecord(position, itemId));
}

void PoolMemory::recordPosted(std::string_view itemId, std::size_t position)
{
    std::lock_guard lock(m_mutex);
    // Both records are written preceded by CR LF, so a record never runs into the next one.
    const std::pair<File, std::string> records[] = {
        {File::SentItems, std::string(itemId)}, {File::PostingPositions, positionRecord(position, itemId)}};
    for (const auto& [file, record] : records) {
        Memo& memo = memoLocked(file);
        // Posting the same item again from the same position finds both records and rewrites
        // neither file.
        if (record.empty() || memo.records.contains(memo.text, record)) {
            continue;
        }
        appendLocked(memo, record, true);
        writeLocked(file, memo);
    }
}

std::size_t PoolMemory::highestPosition() const
{
    std::lock_guard lock(m_mutex);
    const std::string& text = memoLocked(File::PostingPositions).text;
    std::size_t highest = 0;
    // Each record is position "-" item id; anything else in the file is passed over.
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find(kCrLf, from);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view record(text.data() + from, end - from);
        std::size_t position = 0;
        const auto [at, ec] = std::from_chars(record.data(), record.data() + record.size(), position);
        if (ec == std::errc() && at != record.data() + record.size() && *at == '-')
            highest = std::max(highest, position);
        from = end + kCrLf.size();
    }
    return highest;
}

bool PoolMemory::contains(File file, std::string_view record) const
{
    std::lock_guard lock(m_mutex);
    const Memo& memo = memoLocked(file);
    return memo.records.contains(memo.text, record);
}

void PoolMemory::appendRecord(File file, std::string_view record)
{
    std::lock_guard lock(m_mutex);
    Memo& memo = memoLocked(file);
    // No check for a record already held: a repeat is added to the text again, while the index
    // keeps the first one.
    appendLocked(memo, record, false);
    writeLocked(file, memo);
}

void PoolMemory::mergeRecords(File file, const std::vector<std::string>& records)
{
    std::lock_guard lock(m_mutex);
    Memo& memo = memoLocked(file);
    bool changed = false;
    for (const std::string& record : records) {
        // Each added record is indexed at once, so a repeat within records itself is also added
        // only once.
        if (!record.empty() && !memo.records.contains(memo.text, record)) {
            appendLocked(memo, record, false);
            changed = true;
        }
    }
    if (changed) {
        writeLocked(file, memo);
    }
}

std::string PoolMemory::text(File file) const
{
    std::lock_guard lock(m_mutex);
    return memoLocked(file).text;
}

void PoolMemory::replace(File file, std::string text)
{
    std::lock_guard lock(m_mutex);
    // Taken directly, not through memoLocked: the old contents are about to go, so reading the
    // file would be wasted.
    Memo& memo = m_memos[indexOf(file)];
    memo.loaded = true;
    memo.text = std::move(text);
    memo.records.rebuild(memo.text);
    writeLocked(file, memo);
}

void PoolMemory::remove(std::initializer_list<File> files)
{
    std::lock_guard lock(m_mutex);
    for (const File file : files) {
        std::error_code ec;
        std::filesystem::remove(path(file), ec);
        // Marked as loaded, so the next lookup takes the file as empty instead of reading it, even
        // if the deletion failed.
        m_memos[indexOf(file)] = Memo{.loaded = true, .text = {}, .records = {}};
    }
}

void PoolMemory::reload()
{
    std::lock_guard lock(m_mutex);
    for (Memo& memo : m_memos) {
        memo = Memo{};
    }
}

PoolMemory::Memo& PoolMemory::memoLocked(File file) const
{
    // The memos are mutable so that const lookups can load them; the caller holds m_mutex.
    Memo& memo = m_memos[indexOf(file)];
    if (!memo.loaded) {
        // A missing file reads as empty; the next write creates it.
        memo.text = TextUtil::gbkToUtf8(FileUtil::readFile(path(file)).value_or(std::string()));
        memo.records.rebuild(memo.text);
        memo.loaded = true;
    }
    return memo;
}

void PoolMemory::writeLocked(File file, const Memo& memo) const
{
    // A failed write is not reported: the memory in use stays right and the next write retries.
    FileUtil::writeFileAtomic(path(file), TextUtil::utf8ToGbk(memo.text));
}

// A file rebuilt from cf.qz has its records preceded by CR LF instead of followed by it: a record
// added after them starts a line of its own all the same.
void PoolMemory::appendLocked(Memo& memo, std::string_view record, bool crLfFirst)
{
    if (crLfFirst) {
        memo.text.append(kCrLf);
    } else if (!memo.text.empty() && !memo.text.ends_with(kCrLf)) {
        memo.text.append(kCrLf);
    }
    // Taken after any leading CR LF and before the record, so the index points at the record's
    // first byte. Earlier offsets stay right because the text only grows at its end.
    const std::size_t offset = memo.text.size();
    memo.text.append(record);
    if (!crLfFirst) {
        memo.text.append(kCrLf);
    }
    memo.records.add(memo.text, offset);
}
