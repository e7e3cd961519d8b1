#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Decoding a web answer into the program's UTF-8 at the HTTP boundary.
namespace Charset {

// Only the head of a page is searched for its meta charset.
inline constexpr std::size_t kMetaWindow = 1024;

// The charset name of the first "<meta ... charset=NAME" within the first kMetaWindow bytes
// (one optional non-word character may stand before NAME, as in charset="utf-8"); "" when none.
std::string fromMeta(std::string_view body);
// The charset parameter of a Content-Type value; "" when none.
std::string fromContentType(std::string_view contentType);
// GBK, GB2312 and GB18030 decode as GB18030, UTF-8 as UTF-8 (bad sequences replaced); with any
// other or no name the bytes are UTF-8 when they are valid UTF-8, else GB18030.
std::string decode(std::string_view bytes, std::string_view charset);
// A response body: the meta charset, else the header's, else the content decides.
std::string decodeBody(std::string_view bytes, std::string_view contentType);

} // namespace Charset
