#include "SettingsFakes.h"

#include "settings/FileUtil.h"
#include "settings/ServiceConfig.h"

#include <gtest/gtest.h>

#include <algorithm>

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

namespace {

// The notes of loading a file written with the record's own values, then edited by damage.
struct Loaded {
    ServiceConfig config;
    std::vector<std::string> notes;
};

Loaded loadText(const TempDir& dir, const std::string& text)
{
    const auto file = dir.path() / "services.ini";
    EXPECT_TRUE(FileUtil::writeFileAtomic(file, text));
    Loaded loaded;
    loaded.config = ServiceConfig::load(file, &loaded.notes);
    return loaded;
}

TEST(ServiceConfig, AMissingFileIsTheFirstStartAndSaysSoOnce)
{
    TempDir dir;
    std::vector<std::string> notes;
    const ServiceConfig config = ServiceConfig::load(dir.path() / "config/services.ini", &notes);
    EXPECT_EQ(config, ServiceConfig{});
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].starts_with("首次启动：")) << notes[0];
    notes.clear();
    ServiceConfig::load(dir.path() / "config/services.ini", &notes); // now written whole
    EXPECT_TRUE(notes.empty());
}

TEST(ServiceConfig, MissingAndCutOffValuesAreNamedWithTheDefaultTaken)
{
    TempDir dir;
    ServiceConfig mine;
    mine.relayBase = "http://127.0.0.1:8080/";
    mine.coolqPort = "52600";
    const std::string whole = mine.fileText();

    // Nothing of ours in it (empty, or cut before the first key): one line, the defaults.
    for (const std::string& text : {std::string(), whole.substr(0, whole.find("[alliance]"))}) {
        const Loaded empty = loadText(dir, text);
        EXPECT_EQ(empty.config, ServiceConfig{});
        EXPECT_EQ(empty.notes,
                  std::vector<std::string>{
                      "services.ini 中没有任何服务设置（文件为空或已损坏），各项服务使用默认值。"});
    }

    // Whole, also without its last line break (as an editor may save it): nothing to say.
    EXPECT_TRUE(loadText(dir, whole).notes.empty());
    const Loaded unbroken = loadText(dir, whole.substr(0, whole.size() - 1));
    EXPECT_TRUE(unbroken.notes.empty());
    EXPECT_EQ(unbroken.config, mine);

    // A key taken out: one line for it, naming it and its default; empty defaults say so.
    std::string withoutRelay = whole;
    const std::size_t relay = withoutRelay.find("relay_base=");
    withoutRelay.erase(relay, withoutRelay.find('\n', relay) + 1 - relay);
    const Loaded lacking = loadText(dir, withoutRelay);
    EXPECT_EQ(lacking.config.relayBase, "");
    EXPECT_EQ(lacking.notes,
              std::vector<std::string>{"services.ini 缺少 [maker] relay_base，使用默认值：（空，不启用）"});

    // Cut inside the relay's value: the fragment is not taken, the relay keeps its default, and
    // every key after the cut is named with its default.
    const std::string cut =
        whole.substr(0, whole.find("relay_base=") + std::string("relay_base=http://127.0").size());
    const Loaded broken = loadText(dir, cut);
    EXPECT_EQ(broken.config.relayBase, "");
    EXPECT_EQ(broken.config.coolqPort, "52588");
    std::vector<std::string> expected{
        "services.ini 在 [maker] relay_base 处中断，值不完整（http://127.0），使用默认值："
        "（空，不启用）"};
    bool past = false;
    for (const auto& role : ServiceConfig::roles()) {
        if (past) {
            const std::string fallback =
                role.defaultValue.empty() ? "（空，不启用）" : std::string(role.defaultValue);
            expected.push_back("services.ini 缺少 [" + std::string(role.section) + "] " +
                               std::string(role.key) + "，使用默认值：" + fallback);
        }
        past = past || role.member == &ServiceConfig::relayBase;
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> notes = broken.notes;
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, expected);
    EXPECT_GT(expected.size(), 20u) << "the cut falls in the middle of the file";
}

} // namespace
