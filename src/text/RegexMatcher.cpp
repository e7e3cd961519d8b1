#include "text/RegexMatcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <utility>

struct RegexMatcher::Compiled {
    explicit Compiled(pcre2_code* code) : code(code)
    {
        std::uint32_t captures = 0;
        pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
        slots = captures + 1;
    }
    ~Compiled() { pcre2_code_free(code); }
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;

    pcre2_code* code;
    std::size_t slots = 1;
};

namespace {

// Invalid UTF-8 in a subject only fails to match there instead of rejecting the whole search;
// \C could split a character and is refused.
constexpr std::uint32_t kCompileOptions =
    PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_CASELESS | PCRE2_MULTILINE | PCRE2_NEVER_BACKSLASH_C;
constexpr std::size_t kCacheSize = 32;
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 1024 * 1024;
constexpr std::size_t kUnset = PCRE2_UNSET;

std::shared_ptr<const RegexMatcher::Compiled> compile(std::string_view pattern)
{
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
        pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
    if (!context) {
        return nullptr;
    }
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     kCompileOptions, &error, &errorOffset, context.get());
    if (code == nullptr) {
        return nullptr;
    }
    // Without JIT support the interpreter runs the same pattern, only slower.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return std::make_shared<const RegexMatcher::Compiled>(code);
}

// The most recently used patterns of this thread, newest last. A pattern that failed to compile
// is remembered too, so it is not compiled again on every search.
class PatternCache {
public:
    std::shared_ptr<const RegexMatcher::Compiled> get(std::string_view pattern)
    {
        const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                     [&](const Entry& e) { return e.first == pattern; });
        if (it != m_entries.end()) {
            std::rotate(it, it + 1, m_entries.end());
            return m_entries.back().second;
        }
        if (m_entries.size() == kCacheSize) {
            m_entries.erase(m_entries.begin());
        }
        m_entries.emplace_back(std::string(pattern), compile(pattern));
        return m_entries.back().second;
    }

private:
    using Entry = std::pair<std::string, std::shared_ptr<const RegexMatcher::Compiled>>;
    std::vector<Entry> m_entries;
};

// Match context with its own JIT stack, one per thread: a JIT stack must not be shared by
// concurrent matches, and the default one on the machine stack is too small for long subjects.
class MatchResources {
public:
    MatchResources()
        : m_context(pcre2_match_context_create(nullptr)),
          m_stack(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr))
    {
        if (m_context != nullptr && m_stack != nullptr) {
            pcre2_jit_stack_assign(m_context, nullptr, m_stack);
        }
    }
    ~MatchResources()
    {
        pcre2_jit_stack_free(m_stack);
        pcre2_match_context_free(m_context);
    }
    MatchResources(const MatchResources&) = delete;
    MatchResources& operator=(const MatchResources&) = delete;

    pcre2_match_context* context() const { return m_context; }

private:
    pcre2_match_context* m_context;
    pcre2_jit_stack* m_stack;
};

// Where the next search starts after an empty match at pos: one character further, keeping a
// CR LF pair together so that ^ and $ never match between its two halves.
std::size_t stepOverCharacter(std::string_view s, std::size_t pos)
{
    if (pos >= s.size()) {
        return pos + 1;
    }
    if (s[pos] == '\r' && pos + 1 < s.size() && s[pos + 1] == '\n') {
        return pos + 2;
    }
    std::size_t next = pos + 1;
    while (next < s.size() && next - pos < 4 && (static_cast<unsigned char>(s[next]) & 0xC0) == 0x80) {
        ++next;
    }
    return next;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The group named by the digits at the start of ref (the text after a "$") and how many digits
// name it; {0, 0} when they name no group. Two digits win when the pattern has that many groups.
std::pair<std::size_t, std::size_t> groupReference(std::string_view ref, std::size_t groups)
{
    if (ref.empty() || !isDigit(ref[0])) {
        return {0, 0};
    }
    const auto one = static_cast<std::size_t>(ref[0] - '0');
    if (ref.size() > 1 && isDigit(ref[1])) {
        const std::size_t two = one * 10 + static_cast<std::size_t>(ref[1] - '0');
        if (two >= 1 && two <= groups) {
            return {two, 2};
        }
    }
    if (one >= 1 && one <= groups) {
        return {one, 1};
    }
    return {0, 0};
}

} // namespace

RegexMatcher::RegexMatcher() = default;
RegexMatcher::~RegexMatcher() = default;
RegexMatcher::RegexMatcher(RegexMatcher&&) noexcept = default;
RegexMatcher& RegexMatcher::operator=(RegexMatcher&&) noexcept = default;

bool RegexMatcher::search(std::string_view pattern, std::string_view subject)
{
    if (!m_compiled || m_pattern != pattern) {
        thread_local PatternCache cache;
        m_compiled = cache.get(pattern);
        m_pattern.assign(pattern);
    }
    m_subject.assign(subject);
    m_offsets.clear();
    if (!m_compiled) {
        return false;
    }
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(m_compiled->code, nullptr), &pcre2_match_data_free);
    if (!data) {
        return false;
    }
    thread_local MatchResources resources;
    const auto* text = reinterpret_cast<PCRE2_SPTR>(m_subject.data());
    const std::size_t slots = m_compiled->slots;
    std::size_t offset = 0;
    while (offset <= m_subject.size()) {
        const int rc =
            pcre2_match(m_compiled->code, text, m_subject.size(), offset, 0, data.get(), resources.context());
        // No further match, or a limit hit: keep what was found so far.
        if (rc <= 0) {
            break;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        const std::size_t start = ovector[0];
        const std::size_t end = ovector[1];
        if (end < start) {
            break;
        }
        for (std::size_t i = 0; i < slots; ++i) {
            const bool set = i < static_cast<std::size_t>(rc) && ovector[2 * i] != kUnset;
            m_offsets.push_back(set ? ovector[2 * i] : kUnset);
            m_offsets.push_back(set ? ovector[2 * i + 1] : kUnset);
        }
        offset = end > start ? end : stepOverCharacter(m_subject, end);
    }
    return !m_offsets.empty();
}

std::size_t RegexMatcher::slotCount() const
{
    return m_compiled ? m_compiled->slots : 1;
}

int RegexMatcher::count() const
{
    return static_cast<int>(m_offsets.size() / (2 * slotCount()));
}

std::string_view RegexMatcher::slot(int index, int group) const
{
    if (index < 1 || index > count() || group < 0 || static_cast<std::size_t>(group) >= slotCount()) {
        return {};
    }
    const std::size_t at =
        (static_cast<std::size_t>(index - 1) * slotCount() + static_cast<std::size_t>(group)) * 2;
    if (m_offsets[at] == kUnset) {
        return {};
    }
    return std::string_view(m_subject).substr(m_offsets[at], m_offsets[at + 1] - m_offsets[at]);
}

std::string RegexMatcher::match(int index) const
{
    return std::string(slot(index, 0));
}

std::string RegexMatcher::group(int index, int group) const
{
    return group < 1 ? std::string{} : std::string(slot(index, group));
}

std::string RegexMatcher::replace(std::string_view replacement) const
{
    std::string out;
    out.reserve(m_subject.size());
    std::size_t copied = 0;
    const std::size_t stride = 2 * slotCount();
    for (std::size_t at = 0; at < m_offsets.size(); at += stride) {
        out.append(m_subject, copied, m_offsets[at] - copied);
        appendExpansion(out, replacement, at / stride);
        copied = m_offsets[at + 1];
    }
    out.append(m_subject, copied);
    return out;
}

// Expands the $ references of replacement for match number match (from 0). A reference to a
// group the pattern does not have stays as it is written.
void RegexMatcher::appendExpansion(std::string& out, std::string_view replacement, std::size_t match) const
{
    const int index = static_cast<int>(match) + 1;
    const std::string_view subject(m_subject);
    const std::size_t start = m_offsets[match * 2 * slotCount()];
    const std::size_t end = m_offsets[match * 2 * slotCount() + 1];
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        if (replacement[i] != '$' || i + 1 == replacement.size()) {
            out += replacement[i];
            continue;
        }
        if (const auto [number, length] = groupReference(replacement.substr(i + 1), slotCount() - 1);
            length > 0) {
            out.append(slot(index, static_cast<int>(number)));
            i += length;
            continue;
        }
        switch (replacement[i + 1]) {
        case '$':
            out += '$';
            break;
        case '&':
            out.append(slot(index, 0));
            break;
        case '`':
            out.append(subject.substr(0, start));
            break;
        case '\'':
            out.append(subject.substr(end));
            break;
        default:
            out += '$';
            continue;
        }
        ++i;
    }
}
