/*
 * Checks how an access token moves between services.ini and memory across program starts. Each
 * simulated start loads the configuration, lets ServiceSecrets::settle adjust both it and the
 * file, then reads the file back, so a test can compare token, notes and bytes together. The first
 * test chains starts on one file and one box, each relying on what the previous one left on disk.
 * The second gives every failure case its own folder and box.
 */
#include "SettingsFakes.h"

#include "settings/FileUtil.h"
#include "settings/ServiceConfig.h"
#include "settings/ServiceSecrets.h"

#include <gtest/gtest.h>

namespace {

struct Settled {
    ServiceConfig services;
    std::vector<std::string> notes;
    std::string file;
};

Settled settle(const std::filesystem::path& file, FakeSecretBox& box)
{
    Settled out;
    out.services = ServiceConfig::load(file);
    ServiceSecrets::settle(out.services, file, box, out.notes);
    // Read only after settling, so this holds the bytes the next start would load.
    out.file = FileUtil::readFile(file).value_or("<missing>");
    return out;
}

// A token written in the clear is used at once and leaves the file sealed; the next start opens
// it again and finds nothing more to do.
TEST(ServiceSecrets, AClearTokenIsSealedInTheFileAndOpenedAtTheNextStart)
{
    TempDir dir;
    const auto file = dir.path() / "services.ini";
    const std::string userText = "; my bot\r\n[qqbot]\r\napi_url = http://127.0.0.1:3000\r\n"
                                 "access_token = Clear-Token-42\r\n[maker]\r\nrelay_base=http://relay\r\n";
    ASSERT_TRUE(FileUtil::writeFileAtomic(file, userText));
    FakeSecretBox box;
    const Settled first = settle(file, box);
    EXPECT_EQ(first.services.qqBotAccessToken, "Clear-Token-42");
    EXPECT_EQ(first.file.find("Clear-Token-42"), std::string::npos) << first.file;
    // The whole file is compared: comment, CR LF endings, the spaces around api_url's "=" and the
    // following section must survive, with the sealed key directly below the emptied one.
    EXPECT_EQ(first.file, "; my bot\r\n[qqbot]\r\napi_url = http://127.0.0.1:3000\r\naccess_token=\r\n"
                          "access_token_sealed=" +
                              first.services.qqBotAccessTokenSealed +
                              "\r\n[maker]\r\nrelay_base=http://relay\r\n");
    EXPECT_TRUE(first.services.qqBotAccessTokenSealed.starts_with("xdsealed:"));
    ASSERT_EQ(first.notes.size(), 1u);
    EXPECT_EQ(first.notes[0], "QQ机器人的访问令牌已加密保存到 services.ini [qqbot] "
                              "access_token_sealed，access_token 中的明文已删除。");

    const Settled second = settle(file, box);
    EXPECT_EQ(second.services.qqBotAccessToken, "Clear-Token-42");
    EXPECT_TRUE(second.notes.empty());
    // FakeSecretBox numbers every seal, so sealing the same token again would turn n0: into n1:
    // and change the file. Equal bytes therefore show that nothing was resealed.
    EXPECT_EQ(second.file, first.file);

    // A new token written in the clear replaces the sealed one.
    ASSERT_TRUE(FileUtil::writeFileAtomic(file, "[qqbot]\naccess_token=Newer\naccess_token_sealed=" +
                                                    first.services.qqBotAccessTokenSealed + "\n"));
    const Settled third = settle(file, box);
    EXPECT_EQ(third.services.qqBotAccessToken, "Newer");
    // One more start proves that the newer token was stored; a leftover older seal would bring
    // back Clear-Token-42.
    EXPECT_EQ(settle(file, box).services.qqBotAccessToken, "Newer");
}

// A sealed token that cannot be opened, or a box that cannot seal: a plain line, never the token,
// and the bot is asked without a token rather than with a wrong one.
TEST(ServiceSecrets, ATokenThatCannotBeOpenedOrSealedIsSaidPlainly)
{
    struct Case {
        const char* name;
        std::string text;
        bool failSeal;
        bool failOpen;
        std::string token;
        std::string note;
    };
    const std::string notOpened =
        "services.ini [qqbot] access_token_sealed 无法解密（不是本机本用户加密的，或已损坏），"
        "QQ机器人的访问令牌按未填写处理：请在 access_token 里重新填写。";
    // "zz" fails because the fake box wants a leading 'n'. "n0:3b" is well formed and would open
    // to "a" (0x3b ^ 0x5A = 0x61), so only failOpen makes it fail.
    const Case cases[] = {
        {"damaged", "[qqbot]\naccess_token_sealed=xdsealed:zz\n", false, false, "", notOpened},
        {"another user's key", "[qqbot]\naccess_token_sealed=xdsealed:n0:3b\n", false, true, "", notOpened},
        {"not sealed at all", "[qqbot]\naccess_token_sealed=PlainHere\n", false, false, "", notOpened},
        {"no key to seal with", "[qqbot]\naccess_token=Clear-Token-42\n", true, false, "Clear-Token-42",
         "QQ机器人的访问令牌无法加密（没有可用的密钥），它仍以明文留在 services.ini [qqbot] access_token "
         "中。"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto file = dir.path() / "services.ini";
        ASSERT_TRUE(FileUtil::writeFileAtomic(file, c.text));
        FakeSecretBox box;
        box.failSeal = c.failSeal;
        box.failOpen = c.failOpen;
        const Settled settled = settle(file, box);
        EXPECT_EQ(settled.services.qqBotAccessToken, c.token) << c.name;
        EXPECT_EQ(settled.notes, std::vector<std::string>{c.note}) << c.name;
        // The file must stay byte for byte in all cases: an unopened seal is not erased, and a
        // clear token is not removed before a sealed copy exists.
        EXPECT_EQ(settled.file, c.text) << c.name;
    }
}

} // namespace
