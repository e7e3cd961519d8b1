#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One pattern and every match of its last search.
//
// Patterns use the ECMAScript-like dialect the deal texts were written for: every search ignores
// case, treats the subject as multi-line and collects all matches; \w is ASCII only; "." and $ treat
// CR, LF and CR LF as line ends. Matching runs on PCRE2 (JIT-compiled when the platform allows).
// A pattern that does not compile, or a search that exceeds the engine's limits, never throws:
// the first yields no match, the second keeps the matches found so far.
//
// Compiled patterns are shared through a small per-thread cache, so building a fresh matcher for
// a pattern that is used again costs no compilation. Separate objects may be used on separate
// threads; one object is not safe for concurrent use.
class RegexMatcher {
public:
    RegexMatcher();
    ~RegexMatcher();
    RegexMatcher(RegexMatcher&&) noexcept;
    RegexMatcher& operator=(RegexMatcher&&) noexcept;
    RegexMatcher(const RegexMatcher&) = delete;
    RegexMatcher& operator=(const RegexMatcher&) = delete;

    // True when at least one match was found; keeps the subject and the matches.
    bool search(std::string_view pattern, std::string_view subject);
    int count() const;
    // Match number index, counted from 1; "" when there is no such match.
    std::string match(int index) const;
    // Group number group (from 1) of match number index (from 1); "" for a group that did not
    // take part or does not exist.
    std::string group(int index, int group) const;
    // The last subject with every match replaced. In replacement, $1 to $99 stand for a group,
    // $& for the whole match, $` and $' for the text before and after it, and $$ for a dollar.
    std::string replace(std::string_view replacement) const;

    struct Compiled;

private:
    std::size_t slotCount() const;
    std::string_view slot(int index, int group) const;
    void appendExpansion(std::string& out, std::string_view replacement, std::size_t match) const;

    std::shared_ptr<const Compiled> m_compiled;
    std::string m_pattern;
    std::string m_subject;
    // Start and end offset of group 0..n of every match, n + 1 pairs per match.
    std::vector<std::size_t> m_offsets;
};
