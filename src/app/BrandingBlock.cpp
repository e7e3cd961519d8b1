#include "app/BrandingBlock.h"

#include "app/AppVersion.h"
#include "settings/FileUtil.h"
#include "text/TextUtil.h"

#include <algorithm>

namespace {

// Kept reversed so that the program's own bytes never hold the marker: only an appended block
// does.
std::string marker()
{
    std::string text = "ozovirudevazuv";
    std::reverse(text.begin(), text.end());
    return text;
}

bool isBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; });
}

std::string productTitle(std::string_view makerSite)
{
    std::string title(AppVersion::kProductName);
    if (!makerSite.empty()) {
        title += " ";
        title += makerSite;
    }
    return title;
}

} // namespace

BrandingBlock BrandingBlock::parse(std::string_view executableBytes)
{
    const std::string mark = marker();
    const std::size_t at = executableBytes.rfind(mark);
    if (at == std::string_view::npos) {
        return {};
    }
    const std::string_view tail = executableBytes.substr(at + mark.size());
    if (isBlank(tail)) {
        return {};
    }
    const std::string text = TextUtil::gbkToUtf8(tail);
    return {TextUtil::between(text, "软件标题[", "]软件标题"),
            TextUtil::between(text, "官方网站[", "]官方网站"), TextUtil::between(text, "软件QQ[", "]软件QQ")};
}

BrandingBlock BrandingBlock::read(const std::filesystem::path& executable)
{
    const auto bytes = FileUtil::readFile(executable);
    return bytes ? parse(*bytes) : BrandingBlock{};
}

std::string BrandingBlock::startupTitle(std::string_view makerSite) const
{
    return (title.empty() ? productTitle(makerSite) : title) + AppVersion::titleSuffix();
}

std::string BrandingBlock::mainTitle(std::string_view makerSite) const
{
    if (title.empty()) {
        return productTitle(makerSite) + AppVersion::titleSuffix();
    }
    std::string text = title + AppVersion::titleSuffix();
    if (!site.empty()) {
        text += " 官方网站：" + site;
    }
    if (!supportQq.empty()) {
        text += " 客服QQ：" + supportQq;
    }
    return text;
}
