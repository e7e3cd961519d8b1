/*
 * Checks ServiceConfig against real files in a temporary folder: a first load creates the file, a
 * later load lets the file's values win over the defaults, and text made from an edited record
 * parses back to an equal record. Two of the tests walk ServiceConfig::roles(), whose entries tie
 * a key and its comment to a member pointer, so a role added there is checked without new test
 * code.
 */
#include "SettingsFakes.h"

#include "settings/FileUtil.h"
#include "settings/ServiceConfig.h"

#include <gtest/gtest.h>

namespace {

TEST(ServiceConfig, FirstStartWritesEveryRoleWithItsComment)
{
    TempDir dir;
    // The folder config does not exist yet, so the load has to create it as well as the file.
    const auto file = dir.path() / "config/services.ini";
    const ServiceConfig config = ServiceConfig::load(file);
    EXPECT_EQ(config, ServiceConfig{});
    EXPECT_EQ(config.qqChatClass, "QQ");
    EXPECT_EQ(config.relayBase, "");

    const std::string text = FileUtil::readFile(file).value_or("");
    for (const auto& role : ServiceConfig::roles()) {
        // The leading line break means that even the first role needs some line above its comment.
        const std::string line = "\n; " + std::string(role.comment) + "\n" + std::string(role.key) + "=";
        EXPECT_NE(text.find(line), std::string::npos) << role.key;
    }
    EXPECT_EQ(ServiceConfig::load(file), config); // read back unchanged
}

TEST(ServiceConfig, FileValuesOverrideDefaultsKeyByKey)
{
    TempDir dir;
    const auto file = dir.path() / "services.ini";
    ASSERT_TRUE(FileUtil::writeFileAtomic(file, "[maker]\nrelay_base = http://127.0.0.1:8080/\n"
                                                "[TaoBao]\nH5_App_Key=87654321\nqr_service_base=\n"));
    const ServiceConfig config = ServiceConfig::load(file);
    EXPECT_EQ(config.relayBase, "http://127.0.0.1:8080/");
    EXPECT_EQ(config.h5AppKey, "87654321");
    EXPECT_EQ(config.qrServiceBase, "");                                // present but empty: switched off
    EXPECT_EQ(config.alliancePublisherBase, "https://pub.alimama.com"); // missing: default
    EXPECT_EQ(FileUtil::readFile(file).value_or("").find("alliance"), std::string::npos) << "file left alone";
}

TEST(ServiceConfig, FileTextOfAnEditedRecordReadsBackUnchanged)
{
    ServiceConfig config;
    int n = 0;
    for (const auto& role : ServiceConfig::roles()) {
        // Each role gets its own port and key, 40000 for the first and 40001 for the second, so
        // two roles that swapped or shared a member would fail the comparison.
        config.*role.member = "http://127.0.0.1:" + std::to_string(40000 + n++) + "/" + std::string(role.key);
    }
    config.topGateway.clear();                  // switched off
    config.allianceNickStart = "\"mmNick\":\""; // would lose its quotes unless written in quotes
    config.allianceNickEnd = " </span> ";       // would lose its spaces
    EXPECT_EQ(ServiceConfig::parse(config.fileText()), config);
    EXPECT_EQ(ServiceConfig().fileText(), ServiceConfig::defaultFileText());
}

} // namespace
