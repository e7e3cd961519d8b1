#pragma once

#include <string>
#include <string_view>

// TextUtil::gbkToUtf8 and utf8ToGbk with their results for ASCII and two-byte characters cached
// in tables, for the list files whose hundred thousand cells would otherwise each pay for a
// converter call. Every result is byte for byte what TextUtil gives: anything the tables do not
// cover (four-byte GB18030 sequences, invalid bytes, characters outside the two-byte range) goes
// to TextUtil whole.
namespace FastGbk {

std::string toUtf8(std::string_view gbk);
std::string fromUtf8(std::string_view utf8);

} // namespace FastGbk
