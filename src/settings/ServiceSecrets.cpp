#include "settings/ServiceSecrets.h"

#include "settings/FileUtil.h"
#include "settings/IniFile.h"
#include "settings/SecretCodec.h"
#include "text/TextUtil.h"

namespace {

constexpr std::string_view kSection = "qqbot";
constexpr std::string_view kClearKey = "access_token";
constexpr std::string_view kSealedKey = "access_token_sealed";

// Rewrites the two keys in place; every other line of the file stays as the user left it.
bool writeSealed(const std::filesystem::path& file, const std::string& sealed)
{
    const std::optional<std::string> text = FileUtil::readFile(file);
    if (!text) {
        return false;
    }
    IniFile ini = IniFile::parse(*text);
    ini.setValue(kSection, kClearKey, "");
    ini.setValue(kSection, kSealedKey, sealed);
    return FileUtil::writeFileAtomic(file,
                                     ini.serialise(text->find("\r\n") != std::string::npos ? "\r\n" : "\n"));
}

} // namespace

void ServiceSecrets::settle(ServiceConfig& services, const std::filesystem::path& file, SecretBox& box,
                            std::vector<std::string>& notes)
{
    SecretCodec codec(box);
    const std::string clear(TextUtil::trim(services.qqBotAccessToken));
    const std::string stored(TextUtil::trim(services.qqBotAccessTokenSealed));
    if (!clear.empty()) {
        services.qqBotAccessToken = clear;
        const std::optional<std::string> sealed = codec.seal(clear, stored);
        if (!sealed) {
            notes.push_back(
                "QQ机器人的访问令牌无法加密（没有可用的密钥），它仍以明文留在 services.ini [qqbot] "
                "access_token 中。");
            return;
        }
        if (!writeSealed(file, *sealed)) {
            notes.push_back(
                "无法写回 services.ini，QQ机器人的访问令牌仍以明文留在 [qqbot] access_token 中。");
            return;
        }
        services.qqBotAccessTokenSealed = *sealed;
        notes.push_back(
            "QQ机器人的访问令牌已加密保存到 services.ini [qqbot] access_token_sealed，access_token "
            "中的明文已删除。");
        return;
    }
    services.qqBotAccessToken.clear();
    if (stored.empty()) {
        return;
    }
    std::optional<std::string> opened;
    if (SecretCodec::isSealed(stored)) {
        opened = codec.open(stored);
    }
    if (!opened || opened->empty()) {
        notes.push_back(
            "services.ini [qqbot] access_token_sealed 无法解密（不是本机本用户加密的，或已损坏），"
            "QQ机器人的访问令牌按未填写处理：请在 access_token 里重新填写。");
        return;
    }
    services.qqBotAccessToken = std::move(*opened);
}
