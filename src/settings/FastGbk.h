#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// TextUtil::gbkToUtf8 and utf8ToGbk with their results for ASCII and two-byte characters cached
// in tables, for the list files whose hundred thousand cells would otherwise each pay for a
// converter call. Every result is byte for byte what TextUtil gives: anything the tables do not
// cover (four-byte GB18030 sequences, invalid bytes, characters outside the two-byte range) goes
// to TextUtil whole.
namespace FastGbk {

std::string toUtf8(std::string_view gbk);
// The same conversion into a caller's buffer, which must hold utf8Room(gbk.size()) bytes (a few
// more than the result, written over). Returns the end of the text, or nullptr when the tables do
// not cover every byte: then only TextUtil::gbkToUtf8 gives the right result.
std::size_t utf8Room(std::size_t gbkSize);
char* toUtf8At(std::string_view gbk, char* out);
std::string fromUtf8(std::string_view utf8);

} // namespace FastGbk
