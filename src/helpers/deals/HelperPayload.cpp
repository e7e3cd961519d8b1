#include "helpers/deals/HelperPayload.h"

#include "text/TextUtil.h"

namespace HelperPayload {

std::string build(Mode mode, std::string_view makerAddress, std::string_view picture, std::string_view text)
{
    const std::string_view suffix = mode == Mode::First ? "/ding" : mode == Mode::Last ? "/pu" : "/fu";
    std::string plain(makerAddress);
    plain += suffix;
    plain += "shujudiao";
    plain += picture;
    plain += "=-tu-=";
    plain += text;
    return TextUtil::percentEncodeAll(TextUtil::utf8ToGbk(plain));
}

} // namespace HelperPayload
