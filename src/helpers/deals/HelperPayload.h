#pragma once

#include <string>
#include <string_view>

// What the helper hands the program for a picked deal: the mode marker (the maker's web address
// and "/ding", "/pu" or "/fu"), "shujudiao", the picture file, "=-tu-=" and the deal's text, as
// GBK, percent-encoded.
namespace HelperPayload {

enum class Mode { First, Last, Copy };

std::string build(Mode mode, std::string_view makerAddress, std::string_view picture, std::string_view text);

} // namespace HelperPayload
