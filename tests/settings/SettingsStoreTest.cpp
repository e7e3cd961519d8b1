#include "SettingsFakes.h"

#include "settings/FileUtil.h"
#include "settings/ListFile.h"
#include "settings/SettingsStore.h"
#include "text/TextUtil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sys/wait.h>
#include <thread>

using namespace std::string_literals;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    std::filesystem::path file(std::string_view name) const { return m_dir.path() / name; }
    void put(std::string_view name, std::string_view bytes) const
    {
        ASSERT_TRUE(FileUtil::writeFileAtomic(file(name), bytes));
    }
    std::string bytes(std::string_view name) const
    {
        return FileUtil::readFile(file(name)).value_or("<missing>");
    }

    std::unique_ptr<SettingsStore> makeStore()
    {
        return std::make_unique<SettingsStore>(m_dir.path(), m_box, m_log,
                                               SettingsTimers{m_clear, m_self, m_cloud});
    }
    std::shared_ptr<const Settings> loadFresh()
    {
        auto store = makeStore();
        store->load();
        return store->snapshot();
    }
    std::map<std::string, std::string> allFiles() const
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path())) {
            files[entry.path().filename().string()] = FileUtil::readFile(entry.path()).value_or("");
        }
        return files;
    }
    std::vector<std::string> logTexts() const
    {
        std::vector<std::string> texts;
        for (const LogRow& row : m_log.rows()) {
            texts.push_back(row.text);
        }
        return texts;
    }

    TempDir m_dir;
    FakeSecretBox m_box;
    FakeClock m_clock;
    ActivityLog m_log{m_clock};
    FakeTimer m_clear;
    FakeTimer m_self;
    FakeTimer m_cloud;
};

TEST_F(SettingsStoreTest, FirstStartWithoutFiles)
{
    const auto s = loadFresh();
    const Settings defaults;
    EXPECT_TRUE(s->超级列表框_qq群.empty() && s->超级列表框_微信群.empty() && s->超级列表框_手淘群.empty());
    EXPECT_TRUE(s->超级列表框_定时.empty());
    EXPECT_EQ(s->编辑框_监控的QQ, "");
    EXPECT_EQ(s->编辑框_优先发送命令, ""); // an "always" file loses the form's default
    EXPECT_EQ(s->编辑框_有券文案QQ, defaults.编辑框_有券文案QQ);
    EXPECT_EQ(s->编辑框_无券文案手淘, defaults.编辑框_无券文案手淘);
    EXPECT_EQ(s->编辑框_群之间等待1, "3");
    EXPECT_TRUE(s->选择框_开启短连接);
    for (const bool ticked : s->选择列表框_云端分类) {
        EXPECT_TRUE(ticked);
    }
    EXPECT_EQ(m_clear.period() + m_self.period() + m_cloud.period(), 0);
    EXPECT_EQ(m_log.size(), 0u);
    // The two mobile-Taobao templates are on disk after every start.
    EXPECT_EQ(bytes("yqwast.qz"), TextUtil::utf8ToGbk(defaults.编辑框_有券文案手淘));
    EXPECT_EQ(bytes("wqwast.qz"), TextUtil::utf8ToGbk(defaults.编辑框_无券文案手淘));
    EXPECT_FALSE(std::filesystem::exists(file("config.qz")));
}

// config.qz and txq.qz byte for byte as the old program leaves them: GBK, CR LF.
TEST_F(SettingsStoreTest, LoadsFilesOfTheOldProgram)
{
    put("config.qz",
        "[\xC9\xE8\xD6\xC3]\r\n"                                                // [设置]
        "\xD7\xD4\xB6\xAF\xB5\xC7\xC2\xBC=\xD5\xE6\r\n"                         // 自动登录=真
        "\xC1\xAA\xC3\xCB\xD5\xCB\xBA\xC5=\xCC\xD4\xB1\xA6\xD0\xA1\xB5\xEA\r\n" // 联盟账号=淘宝小店
        "\xC1\xAA\xC3\xCB\xC3\xDC\xC2\xEB=mima123\r\n"                          // 联盟密码=mima123
        "pidQQ\xC8\xBA=QQ\xCD\xC6\xB9\xE3(mm_1_2_3)\r\n"                        // pidQQ群=QQ推广(…)
        "jjurl=\xBC\xD9\r\n"                                                    // jjurl=假
        "\xC8\xBA\xD6\xAE\xBC\xE4\xB5\xC8\xB4\xFD=7\r\n"                        // 群之间等待=7
        "\xCA\xD6\xCC\xD4\xD1\xD3\xB3\xD9\xCD\xBC\xC6\xAC=\r\n"                 // 手淘延迟图片=
        "\xC3\xBB\xC8\xAF\xB2\xBB\xBD\xF8\xD0\xD0\xD7\xAA\xB7\xA2=0\r\n"        // 没券不进行转发=0
        "\xCD\xBC\xC6\xAC\xCE\xDE\xD0\xA7=\xBC\xD9\r\n"                         // 图片无效=假
        "[\xCA\xFD\xBE\xDD]\r\n"                                                // [数据]
        "\xC7\xE5\xBF\xD5\xB7\xA2\xCB\xCD\xB3\xD8\xCA\xB1\xBC\xE4=2\r\n"        // 清空发送池时间=2
        "\xC7\xE5\xBF\xD5\xB7\xA2\xCB\xCD\xB3\xD8=\xD5\xE6\r\n"                 // 清空发送池=真
        "\xBF\xAA\xC6\xF4\xD7\xD4\xB6\xAF\xB8\xFC\xD0\xC2\xD4\xC6\xB6\xCB\xCA\xFD\xBE\xDD="
        "\xD5\xE6\r\n"); // 开启自动更新云端数据=真
    const std::string next = "\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00\x00\x00\x00\x00\x00\x00"s;
    put("txq.qz", "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"s + "1\0\0"s + //
                      next + "\xB2\xE2\xCA\xD4\xC8\xBA\0\0"s + next + "\0\0"s + next + "\0\0"s);
    put("dbwz.qz", "\xB5\xDA\xD2\xBB\xD0\xD0\r\n\xC8\xBA\xD2\xBB"); // 第一行 CR LF 群一

    const auto s = loadFresh();
    EXPECT_TRUE(s->选择框_自动登录);
    EXPECT_EQ(s->编辑框_联盟账号, "淘宝小店");
    EXPECT_EQ(s->编辑框_联盟密码, "mima123"); // a plain secret of an old file is accepted
    EXPECT_EQ(s->组合框_pidQQ群, "QQ推广(mm_1_2_3)");
    EXPECT_FALSE(s->选择框_开启短连接); // jjurl applies while 开启短连接 is missing
    EXPECT_EQ(s->编辑框_群之间等待1, "7");
    EXPECT_EQ(s->编辑框_群之间等待2, "7");
    EXPECT_EQ(s->编辑框_手淘延迟图片, "5");
    EXPECT_TRUE(s->选择框_没券不进行转发); // "0" is not "假"
    EXPECT_FALSE(s->选择框_图片无效);
    EXPECT_EQ(s->编辑框_发完后等待1, ""); // always applied: missing key, empty field
    EXPECT_EQ(s->编辑框_发完后等待2, "");
    EXPECT_EQ(s->编辑框_云端佣金, "20"); // applied only when present
    EXPECT_EQ(s->超级列表框_qq群, (std::vector<ListFile::Row>{{"1", "测试群", "", ""}}));
    EXPECT_EQ(s->编辑框_底部文字, "第一行\r\n群一");

    EXPECT_EQ(m_clear.period(), 120000);
    EXPECT_EQ(m_cloud.period(), 5000);
    EXPECT_EQ(m_self.period(), 0);
    EXPECT_EQ(logTexts(), std::vector<std::string>{"开启自动更新云端数据，一小时同步一次数据。"});
}

TEST_F(SettingsStoreTest, OnlyTheWordFalseClearsAFlag)
{
    struct Case {
        std::optional<std::string> stored; // nullopt: key missing
        bool expectedWhenDefaultOff;       // 自动登录
        bool expectedWhenDefaultOn;        // 不发重复数据
    };
    const Case cases[] = {
        {"真", true, true}, {"假", false, false}, {"0", true, true},           {"false", true, true},
        {"no", true, true}, {"", false, true},    {std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        std::string ini = "[设置]\r\n";
        if (c.stored) {
            ini += "自动登录=" + *c.stored + "\r\n不发重复数据=" + *c.stored + "\r\n";
        }
        put("config.qz", TextUtil::utf8ToGbk(ini));
        const auto s = loadFresh();
        EXPECT_EQ(s->选择框_自动登录, c.expectedWhenDefaultOff) << c.stored.value_or("<missing>");
        EXPECT_EQ(s->选择框_不发重复数据, c.expectedWhenDefaultOn) << c.stored.value_or("<missing>");
    }
}

// How QQ groups are posted: files of versions without the choice post by window paste, as they did.
TEST_F(SettingsStoreTest, QqSendingWayIsWindowPasteUnlessTheBotWasSaved)
{
    put("config.qz", TextUtil::utf8ToGbk("[群发]\r\nQQ=真\r\n"));
    auto store = makeStore();
    store->load();
    EXPECT_TRUE(store->snapshot()->单选框_窗口粘贴);
    EXPECT_FALSE(store->snapshot()->单选框_QQ机器人);

    store->update([](Settings& s) {
        s.单选框_窗口粘贴 = false;
        s.单选框_QQ机器人 = true;
    });
    ASSERT_TRUE(store->save());
    const std::string ini = TextUtil::gbkToUtf8(bytes("config.qz"));
    EXPECT_NE(ini.find("[群发]\r\nQQ=真\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("QQ窗口粘贴=假\r\nQQ机器人=真\r\n"), std::string::npos) << ini;
    const auto loaded = loadFresh();
    EXPECT_FALSE(loaded->单选框_窗口粘贴);
    EXPECT_TRUE(loaded->单选框_QQ机器人);
}

TEST_F(SettingsStoreTest, NewerShortLinkKeyOverridesTheOlderOne)
{
    const std::pair<const char*, bool> cases[] = {
        {"jjurl=假\r\n开启短连接=真\r\n", true},
        {"开启短连接=假\r\njjurl=真\r\n", false},
        {"jjurl=假\r\n开启短连接=\r\n", false},
    };
    for (const auto& [keys, expected] : cases) {
        put("config.qz", TextUtil::utf8ToGbk("[设置]\r\n"s + keys));
        EXPECT_EQ(loadFresh()->选择框_开启短连接, expected) << keys;
    }
}

TEST_F(SettingsStoreTest, CloudCategoriesFromTheirFile)
{
    const auto ticked = [](std::initializer_list<int> on) {
        std::array<bool, Settings::kCloudCategoryCount> states{};
        for (const int i : on) {
            states[static_cast<std::size_t>(i)] = true;
        }
        return states;
    };
    const std::pair<std::optional<std::string>, std::array<bool, Settings::kCloudCategoryCount>> cases[] = {
        {"假\r\n真\r\n真\r\n", ticked({1, 2})}, // a shorter file clears the rest
        {std::nullopt, ticked({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"", ticked({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"真\r\n1\r\n 真\r\n真", ticked({0, 3})},
        {"假\r\n假\r\n假\r\n假\r\n假\r\n假\r\n假\r\n假\r\n假\r\n真\r\n真\r\n", ticked({9})},
    };
    for (const auto& [text, expected] : cases) {
        std::filesystem::remove(file("ydfl.qz"));
        if (text) {
            put("ydfl.qz", TextUtil::utf8ToGbk(*text));
        }
        EXPECT_EQ(loadFresh()->选择列表框_云端分类, expected) << text.value_or("<missing>");
    }
}

TEST_F(SettingsStoreTest, OptionFilesFollowTheirRules)
{
    put("yxml.qz", "");                                    // always: empties the default
    put("yqwaqq.qz", "");                                  // if not empty: keeps the default
    put("wqwawx.qz", TextUtil::utf8ToGbk("我的\r\n模板")); // if not empty: replaces it
    put("yqwast.qz", TextUtil::utf8ToGbk("手淘模板"));
    const auto s = loadFresh();
    const Settings defaults;
    EXPECT_EQ(s->编辑框_优先发送命令, "");
    EXPECT_EQ(s->编辑框_有券文案QQ, defaults.编辑框_有券文案QQ);
    EXPECT_EQ(s->编辑框_无券文案微信, "我的\r\n模板");
    EXPECT_EQ(s->编辑框_有券文案手淘, "手淘模板");
    EXPECT_EQ(bytes("yqwast.qz"), TextUtil::utf8ToGbk("手淘模板"));
}

TEST_F(SettingsStoreTest, TimersStartOnlyForFlagsThatLoadTicked)
{
    put("config.qz",
        TextUtil::utf8ToGbk("[数据]\r\n清空发送池=假\r\n清空发送池时间=abc\r\n开始同步自选=真\r\n"
                            "开启自动更新云端数据=假\r\n"));
    loadFresh();
    EXPECT_EQ(m_clear.period(), 0);
    EXPECT_EQ(m_self.period(), 5000);
    EXPECT_EQ(m_cloud.period(), 0);
    EXPECT_EQ(logTexts(), std::vector<std::string>{"开启自选数据同步，3分钟同步一次。"});
}

Settings editedSettings()
{
    Settings s;
    s.选择框_自动登录 = true;
    s.选择框_开启短连接 = false;
    s.编辑框_联盟账号 = "账号 with spaces";
    s.编辑框_联盟密码 = "秘密pass";
    s.编辑框_打码密码 = "captcha-pw";
    s.编辑框_ccess_token = "6200f7a3token";
    s.组合框_pid微信群 = "微信(mm_9_8_7)";
    s.编辑框_群之间等待1 = "5";
    s.编辑框_群之间等待2 = "9";
    s.编辑框_发完后等待1 = "";
    s.编辑框_云端价格后 = "88";
    s.选择框_工具二维码主图 = false;
    s.编辑框_监控的群 = "123\r\n（456）群名";
    s.编辑框_底部文字 = "底部一【分割】底部二😀";
    s.编辑框_有券文案QQ = "#宝贝标题#\r\n";
    s.选择列表框_云端分类 = {true, false, true, false, false, false, false, false, false, true};
    s.超级列表框_qq群 = {{"1", "QQ群一", "pid(mm_1_1_1)", "尾巴\r\n第二行"}, {"2", "QQ群二", "", ""}};
    s.超级列表框_手淘群 = {{"1", "手淘群", "", "", "123456"}};
    s.超级列表框_定时 = {{"08:30", "发送消息", "早上好\r\n大家", "未执行"}};
    return s;
}

TEST_F(SettingsStoreTest, SaveThenLoadGivesTheSameSettings)
{
    auto store = makeStore();
    store->replace(editedSettings());
    ASSERT_TRUE(store->save());
    const auto loaded = loadFresh();
    EXPECT_EQ(*loaded, editedSettings());
    EXPECT_EQ(loaded->超级列表框_定时[0][2], "早上好\r\n大家");
}

TEST_F(SettingsStoreTest, TwoSavesInARowWriteIdenticalFiles)
{
    put("config.qz",
        TextUtil::utf8ToGbk("; 用户的注释\r\n[设置]\r\n联盟密码=plain\r\njjurl=假\r\n其他=保留\r\n"));
    auto store = makeStore();
    store->load();
    store->update([](Settings& s) { s.编辑框_ccess_token = "tok"; });
    ASSERT_TRUE(store->save());
    const auto first = allFiles();
    ASSERT_TRUE(store->save());
    EXPECT_EQ(allFiles(), first);
    const std::string ini = TextUtil::gbkToUtf8(first.at("config.qz"));
    EXPECT_TRUE(ini.starts_with("; 用户的注释\r\n[设置]\r\n联盟密码=xdsealed:")) << ini;
    EXPECT_NE(ini.find("jjurl=假\r\n其他=保留\r\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("jjurl", ini.find("jjurl") + 1), std::string::npos) << "jjurl is never written";
}

TEST_F(SettingsStoreTest, NoSecretIsStoredInTheClear)
{
    put("config.qz", TextUtil::utf8ToGbk("[设置]\r\n打码密码=OldPlainSecret\r\n"));
    auto store = makeStore();
    store->load();
    store->update([](Settings& s) {
        s.编辑框_联盟密码 = "联盟Secret1";
        s.编辑框_ccess_token = "SessionToken42";
    });
    ASSERT_TRUE(store->save());
    for (const auto& [name, content] : allFiles()) {
        for (const std::string secret : {"OldPlainSecret", "联盟Secret1", "SessionToken42"}) {
            EXPECT_EQ(content.find(secret), std::string::npos) << name;
            EXPECT_EQ(content.find(TextUtil::utf8ToGbk(secret)), std::string::npos) << name;
        }
    }
    const auto loaded = loadFresh();
    EXPECT_EQ(loaded->编辑框_打码密码, "OldPlainSecret");
    EXPECT_EQ(loaded->编辑框_联盟密码, "联盟Secret1");
    EXPECT_EQ(loaded->编辑框_ccess_token, "SessionToken42");
}

TEST_F(SettingsStoreTest, ASecretThatCannotBeOpenedIsKeptNotLost)
{
    put("config.qz", "[\xC9\xE8\xD6\xC3]\r\nccess_token=xdsealed:n7:2a2b\r\n");
    m_box.failOpen = true;
    auto store = makeStore();
    store->load();
    EXPECT_EQ(store->snapshot()->编辑框_ccess_token, "");
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_log.rows()[0].text.find("n7:2a2b"), std::string::npos);
    ASSERT_TRUE(store->save());
    EXPECT_NE(bytes("config.qz").find("ccess_token=xdsealed:n7:2a2b\r\n"), std::string::npos);

    m_box.failSeal = true; // no key to seal with: nothing is written in the clear
    store->update([](Settings& s) { s.编辑框_联盟密码 = "NeverPlain"; });
    store->save();
    EXPECT_EQ(bytes("config.qz").find("NeverPlain"), std::string::npos);
}

TEST_F(SettingsStoreTest, SnapshotsStayAsTheyWereTaken)
{
    auto store = makeStore();
    const auto before = store->snapshot();
    store->update([](Settings& s) { s.编辑框_群之间等待1 = "99"; });
    EXPECT_EQ(before->编辑框_群之间等待1, "3");
    EXPECT_EQ(store->snapshot()->编辑框_群之间等待1, "99");
}

TEST_F(SettingsStoreTest, SaveEndsWithThePool)
{
    const std::vector<ListFile::Row> pool = {{"未发", "", "商品\r\n链接", "人工转换", "有链文案"}};
    auto store = makeStore();
    store->setPoolSaver([&] {
        EXPECT_TRUE(std::filesystem::exists(file("ds.qz"))); // the other lists come first
        return ListFile::write(file("fsc.qz"), pool, 5);
    });
    ASSERT_TRUE(store->save());
    EXPECT_EQ(ListFile::read(file("fsc.qz"), 5), pool);
}

// A damaged list file gives the rows before the damage; its bytes are kept aside before the next
// save replaces it, and the log says so. A whole file leaves no copy and no line.
TEST_F(SettingsStoreTest, ADamagedListFileIsKeptAsideAndLogged)
{
    struct Case {
        std::string_view file;
        std::string_view title;
        std::vector<ListFile::Row> Settings::*member;
        std::size_t columns;
    };
    const Case cases[] = {
        {"txq.qz", "QQ群列表", &Settings::超级列表框_qq群, 4},
        {"wxq.qz", "微信群列表", &Settings::超级列表框_微信群, 4},
        {"stq.qz", "手淘群列表", &Settings::超级列表框_手淘群, 5},
        {"ds.qz", "定时计划列表", &Settings::超级列表框_定时, 4},
    };
    for (const Case& c : cases) {
        std::vector<ListFile::Row> rows = {{"1", "群一", "", ""}, {"2", "群二", "", "尾巴"}};
        for (ListFile::Row& row : rows) {
            row.resize(c.columns);
        }
        const std::string whole = ListFile::encode(rows, c.columns);
        const std::string damaged = whole.substr(0, whole.size() - 3);
        put(c.file, damaged);
        const std::size_t before = m_log.size();
        auto store = makeStore();
        store->load();
        EXPECT_EQ(store->snapshot().get()->*c.member, std::vector<ListFile::Row>{rows[0]}) << c.file;
        const std::string copy = std::string(c.file) + ".damaged";
        EXPECT_EQ(bytes(copy), damaged) << c.file;
        ASSERT_EQ(m_log.size(), before + 1) << c.file;
        EXPECT_EQ(logTexts().front(),
                  std::string(c.title) + "文件已损坏，只读出前 1 条完整数据，原文件另存为 " + copy + "！");

        // The save writes what was read; the copy stays for the user.
        ASSERT_TRUE(store->save());
        EXPECT_EQ(bytes(c.file), ListFile::encode({rows[0]}, c.columns)) << c.file;
        EXPECT_EQ(bytes(copy), damaged) << c.file;

        std::filesystem::remove(file(copy));
        put(c.file, whole);
        makeStore()->load();
        EXPECT_FALSE(std::filesystem::exists(file(copy))) << c.file;
        EXPECT_EQ(m_log.size(), before + 1) << c.file;
        std::filesystem::remove(file(c.file));
    }
}

// The QQ bot's group numbers travel beside txq.qz, which keeps the four columns every version
// reads: a list saved with numbers reads the same names without them, and numbers find their rows
// again by 序号 and name after the list was edited by a version that knows nothing of them.
TEST_F(SettingsStoreTest, QqGroupNumbersAreKeptBesideTheListFile)
{
    auto store = makeStore();
    store->update([](Settings& s) {
        s.超级列表框_qq群 = {{"1", "好物群", "", "", "10001"},
                             {"2", "好物群", "", "", "10002"},
                             {"3", "按名发的群", "", ""},
                             {"4", "折扣群", "推广位(mm_1_2_3)", "尾巴", "10004"}};
    });
    ASSERT_TRUE(store->save());
    const std::vector<ListFile::Row> names = {{"1", "好物群", "", ""},
                                              {"2", "好物群", "", ""},
                                              {"3", "按名发的群", "", ""},
                                              {"4", "折扣群", "推广位(mm_1_2_3)", "尾巴"}};
    EXPECT_EQ(bytes("txq.qz"), ListFile::encode(names, 4));
    EXPECT_EQ(ListFile::read(file("txq.qh"), 3),
              (std::vector<ListFile::Row>{
                  {"1", "好物群", "10001"}, {"2", "好物群", "10002"}, {"4", "折扣群", "10004"}}));
    EXPECT_EQ(loadFresh()->超级列表框_qq群, store->snapshot()->超级列表框_qq群);
    EXPECT_EQ(m_log.size(), 0u);

    // Edited without the numbers: row 2 deleted, a row added under the same 序号 and another name.
    put("txq.qz", ListFile::encode({names[0], names[2], names[3], {"4", "新群", "", ""}}, 4));
    EXPECT_EQ(loadFresh()->超级列表框_qq群,
              (std::vector<ListFile::Row>{{"1", "好物群", "", "", "10001"},
                                          {"3", "按名发的群", "", ""},
                                          {"4", "折扣群", "推广位(mm_1_2_3)", "尾巴", "10004"},
                                          {"4", "新群", "", ""}}));
    EXPECT_EQ(
        logTexts(),
        std::vector<std::string>{
            "QQ群号文件 txq.qh 中有 1 个群号在QQ群列表里找不到对应的群（序号和群名都要相同），已略过！"});

    // A list written without any side file loads with no numbers and no complaint.
    std::filesystem::remove(file("txq.qh"));
    put("txq.qz", ListFile::encode(names, 4));
    EXPECT_EQ(loadFresh()->超级列表框_qq群, names);
    EXPECT_EQ(m_log.size(), 1u);
}

// Whatever happened to the side file, txq.qz reads whole; what is wrong is logged, a torn file is
// kept aside, and a row without its number goes by its name.
TEST_F(SettingsStoreTest, ADamagedGroupNumberFileLosesNothingOfTheList)
{
    const std::vector<ListFile::Row> names = {{"1", "好物群", "", ""}, {"2", "折扣群", "", ""}};
    const std::string side =
        ListFile::encode(std::vector<ListFile::Row>{{"1", "好物群", "10001"}, {"2", "折扣群", "10002"}}, 3);
    struct Case {
        std::string name;
        std::string bytes;
        std::vector<ListFile::Row> rows;
        std::string line;
    };
    const Case cases[] = {
        {"torn",
         side.substr(0, side.size() - 4),
         {{"1", "好物群", "", "", "10001"}, names[1]},
         "QQ群号文件 txq.qh 已损坏，只读出前 1 个群号，原文件另存为 txq.qh.damaged！"},
        {"garbage", "garbage", names,
         "QQ群号文件 txq.qh 已损坏，只读出前 0 个群号，原文件另存为 txq.qh.damaged！"},
        {"not a number",
         ListFile::encode(std::vector<ListFile::Row>{{"1", "好物群", "10001x"}, {"2", "折扣群", "10002"}}, 3),
         {names[0], {"2", "折扣群", "", "", "10002"}},
         "QQ群号文件 txq.qh 中有 1 个群号无法识别，已略过，这些QQ群按群名发送！"},
    };
    for (const Case& c : cases) {
        put("txq.qz", ListFile::encode(names, 4));
        put("txq.qh", c.bytes);
        const std::size_t before = m_log.size();
        EXPECT_EQ(loadFresh()->超级列表框_qq群, c.rows) << c.name;
        ASSERT_EQ(m_log.size(), before + 1) << c.name;
        EXPECT_EQ(logTexts().front(), c.line) << c.name;
        std::filesystem::remove(file("txq.qh.damaged"));
    }
}

// A writer killed in the middle of a save leaves the old or the new file, never a torn one.
TEST_F(SettingsStoreTest, KilledWriterLeavesAWholeFile)
{
    const std::string oldBytes =
        ListFile::encode(std::vector<ListFile::Row>(20000, {"未发", "", "旧", "x", "y"}), 5);
    const std::string newBytes =
        ListFile::encode(std::vector<ListFile::Row>(30000, {"已发", "", "新", "x", "y"}), 5);
    for (int delayMs : {0, 1, 3, 7, 15}) {
        put("fsc.qz", oldBytes);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            [[maybe_unused]] const auto n = ::write(ready[1], "r", 1);
            for (int i = 0;; ++i) {
                FileUtil::writeFileAtomic(file("fsc.qz"), i % 2 ? oldBytes : newBytes);
            }
        }
        ::close(ready[1]);
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string now = bytes("fsc.qz");
        EXPECT_TRUE(now == oldBytes || now == newBytes) << "torn file after " << delayMs << " ms";
    }
}

} // namespace
