#pragma once

#include "settings/ListFile.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// Every user option of the main window, one field per control, named after the control so that
// code, the GUI (objectName) and the settings files use one name. Flags are bool, everything else
// text exactly as shown: numbers are converted when used (number()), multi-line texts keep their
// CR LF line breaks. A default-constructed record holds the form's defaults.
//
// Workers never see a record change under them: SettingsStore hands out immutable snapshots and
// replaces the record whole.
struct Settings {
    static constexpr std::size_t kCloudCategoryCount = 10;
    static const std::array<std::string_view, kCloudCategoryCount> kCloudCategories;

    Settings();

    // --- 联盟: account, promotion positions, API authorisation
    bool 选择框_自动登录;
    std::string 编辑框_联盟账号;
    std::string 编辑框_联盟密码; // secret
    std::string 编辑框_打码账号;
    std::string 编辑框_打码密码; // secret
    std::string 组合框_pidQQ群;
    std::string 组合框_pid微信群;
    std::string 组合框_pid手淘群;
    std::string 编辑框_ccess_token; // secret
    bool 单选框_单台电脑登录;
    bool 单选框_多台电脑登录;
    // 转链方式: the open-platform methods of the original design, or those the live platform
    // still accepts (upgraded item details, general link conversion).
    bool 单选框_转链方式_文档;
    bool 单选框_转链方式_当前;

    // --- 设置: links, channels, pauses
    bool 选择框_开启短连接;
    bool 单选框_QQ短连接_联盟;
    bool 单选框_QQ短连接_新浪;
    bool 单选框_微信短连接_默认;
    bool 单选框_微信短连接_百度;
    bool 单选框_微信短连接_自定义;
    bool 单选框_微信短连接_快站;
    bool 选择框_微信不发链接;
    bool 选择框_微信不发淘口令;
    bool 选择框_微信不发文字;
    bool 选择框_微信二维码主图;
    bool 选择框_微信开启表情淘口令;
    std::string 编辑框_微信延迟群名;
    std::string 编辑框_微信延迟图片;
    bool 选择框_微信一个商品几个群;
    std::string 编辑框_微信一个商品几个群数;
    bool 选择框_没券不进行转发;
    bool 选择框_不发重复数据;
    bool 选择框_打开发送关闭;
    bool 选择框_Q群不发淘口令;
    bool 选择框_Q群不发连接;
    bool 选择框_QQ二维码主图;
    bool 选择框_后台微信;
    bool 选择框_图片无效;
    bool 选择框_二维码监控数据主图;
    bool 选择框_微信随机表情;
    bool 选择框_手淘随机表情;
    bool 选择框_手淘不发淘口令;
    std::string 编辑框_手淘延迟图片;
    std::string 编辑框_群之间等待1;
    std::string 编辑框_群之间等待2;
    std::string 编辑框_发完后等待1;
    std::string 编辑框_发完后等待2;
    std::string 编辑框_底部文字;
    std::string 编辑框_自定义域名;

    // --- 设置: limits that keep the sending accounts alive (numbers as typed; SendLimits reads them)
    std::string 编辑框_单群每日上限;   // messages per group per day, 0: no cap
    std::string 编辑框_单号每日上限;   // messages per channel (account) per day, 0: no cap
    bool 选择框_免打扰;                // nothing is posted between the two times below
    std::string 编辑框_免打扰开始;     // "HH:MM"
    std::string 编辑框_免打扰结束;     // "HH:MM"; before the start: the range crosses midnight
    std::string 编辑框_同群同商品小时; // the same product into the same group at most once in so many hours
    std::string 编辑框_风控冷却小时;   // how long a channel rests after a sign of risk control
    std::string 编辑框_连续失败次数;   // failures in a row that pause a group, or across groups a channel

    // --- 文案: templates
    bool 选择框_自定义文案;
    bool 选择框_自定义文案标题;
    std::string 编辑框_保留标题;
    std::string 编辑框_有券文案QQ;
    std::string 编辑框_无券文案QQ;
    std::string 编辑框_有券文案微信;
    std::string 编辑框_无券文案微信;
    std::string 编辑框_有券文案手淘;
    std::string 编辑框_无券文案手淘;

    // --- 数据: pool, cloud and self-selected data, monitored groups, collection group
    std::string 编辑框_清空发送池时间;
    bool 选择框_清空发送池;
    bool 选择框_采集群_青鸟商品采集群;
    bool 选择框_无链接也转发;
    bool 选择框_不转换链接直接发;
    bool 选择框_优先发送命令;
    bool 选择框_开始同步自选;
    bool 选择框_开始自动更新云端;
    std::string 编辑框_云端佣金;
    std::string 编辑框_云端价格前;
    std::string 编辑框_云端价格后;
    std::string 编辑框_青鸟账号;
    std::string 组合框_pid日记;
    std::array<bool, kCloudCategoryCount> 选择列表框_云端分类;
    std::string 编辑框_监控的QQ;
    std::string 编辑框_监控的群;
    std::string 编辑框_监控关键词;
    std::string 编辑框_优先发送命令;
    std::string 编辑框_删除指定关键词;
    std::string 编辑框_删除指定关键词后面的数据;

    // --- 群发: channels and group lists (rows: 序号, name, PID, tail; mobile Taobao adds 手淘群号)
    bool 选择框_QQ;
    bool 选择框_微信;
    bool 选择框_手淘;
    bool 选择框_分群PID;
    // How QQ groups are posted: pasted into the client's windows, or sent through the QQ bot.
    bool 单选框_窗口粘贴;
    bool 单选框_QQ机器人;
    std::vector<ListFile::Row> 超级列表框_qq群;
    std::vector<ListFile::Row> 超级列表框_微信群;
    std::vector<ListFile::Row> 超级列表框_手淘群;

    // --- 定时计划 (rows: 时间, 类型, 消息内容, 执行时间)
    std::vector<ListFile::Row> 超级列表框_定时;

    // --- 工具: manual assistant
    bool 单选框_人工QQ;
    bool 单选框_人工微信;
    bool 选择框_工具没图自动抓主图;
    bool 选择框_工具二维码主图;
    bool 选择框_工具不使用淘口令;
    bool 选择框_人工微信表情淘口令;

    // Access by control name, for the GUI's generic binding. nullptr when the name is not a flag
    // (or not a text) option.
    const bool* findFlag(std::string_view control) const;
    bool* findFlag(std::string_view control);
    const std::string* findText(std::string_view control) const;
    std::string* findText(std::string_view control);
    // The value by control name; false / "" / 0 for an unknown name.
    bool flag(std::string_view control) const;
    std::string text(std::string_view control) const;
    int number(std::string_view control) const;

    // A text option as a number: optional spaces and sign, then decimal digits up to the first
    // other character; text that does not start with a number counts as 0.
    static int toNumber(std::string_view text);

    bool operator==(const Settings&) const = default;
};
