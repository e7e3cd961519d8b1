#include "settings/SettingsSchema.h"

#include <algorithm>

namespace SettingsSchema {
namespace {

// The control's name as text and its member, from one spelling.
#define XD_FIELD(control) #control, &Settings::control

constexpr std::string_view 真 = kFlagOn;
constexpr std::string_view 假 = kFlagOff;
using enum Form;
using enum LoadRule;

const IniKey kIniKeys[] = {
    {"设置", "自动登录", XD_FIELD(选择框_自动登录), Flag, 假, IfPresent},
    {"设置", "联盟账号", XD_FIELD(编辑框_联盟账号), Text, "", Always},
    {"设置", "联盟密码", XD_FIELD(编辑框_联盟密码), Secret, "", Always},
    {"设置", "打码账号", XD_FIELD(编辑框_打码账号), Text, "", Always},
    {"设置", "打码密码", XD_FIELD(编辑框_打码密码), Secret, "", Always},
    {"设置", "pidQQ群", XD_FIELD(组合框_pidQQ群), Form::Combo, "", LoadRule::DropDown},
    {"设置", "pid微信群", XD_FIELD(组合框_pid微信群), Form::Combo, "", LoadRule::DropDown},
    {"设置", "pid手淘群", XD_FIELD(组合框_pid手淘群), Form::Combo, "", LoadRule::DropDown},
    // The older name of 开启短连接: applied first, so the newer key overrides it.
    {"设置", "jjurl", XD_FIELD(选择框_开启短连接), Flag, 真, IfPresent, nullptr, false},
    {"设置", "开启短连接", XD_FIELD(选择框_开启短连接), Flag, 真, IfPresent},
    {"设置", "QQ短连接_联盟", XD_FIELD(单选框_QQ短连接_联盟), Flag, 真, IfPresent},
    {"设置", "QQ短连接_新浪", XD_FIELD(单选框_QQ短连接_新浪), Flag, 假, IfPresent},
    {"设置", "微信短连接_默认", XD_FIELD(单选框_微信短连接_默认), Flag, 真, IfPresent},
    {"设置", "微信短连接_百度", XD_FIELD(单选框_微信短连接_百度), Flag, 假, IfPresent},
    {"设置", "微信短连接_自定义", XD_FIELD(单选框_微信短连接_自定义), Flag, 假, IfPresent},
    {"设置", "微信短连接_快站", XD_FIELD(单选框_微信短连接_快站), Flag, 假, IfPresent},
    {"设置", "微信不发链接", XD_FIELD(选择框_微信不发链接), Flag, 假, IfPresent},
    {"设置", "微信不发淘口令", XD_FIELD(选择框_微信不发淘口令), Flag, 假, IfPresent},
    {"设置", "微信不发文字", XD_FIELD(选择框_微信不发文字), Flag, 假, IfPresent},
    {"设置", "微信二维码主图", XD_FIELD(选择框_微信二维码主图), Flag, 假, IfPresent},
    {"设置", "微信表情淘口令", XD_FIELD(选择框_微信开启表情淘口令), Flag, 假, IfPresent},
    {"设置", "微信延迟群名", XD_FIELD(编辑框_微信延迟群名), Text, "2", Always},
    {"设置", "微信延迟图片", XD_FIELD(编辑框_微信延迟图片), Text, "5", Always},
    {"设置", "微信一个商品几个群", XD_FIELD(选择框_微信一个商品几个群), Flag, 假, IfPresent},
    {"设置", "微信一个商品几个群数", XD_FIELD(编辑框_微信一个商品几个群数), Text, "2", IfPresent},
    {"设置", "没券不进行转发", XD_FIELD(选择框_没券不进行转发), Flag, 真, IfPresent},
    {"设置", "不发重复数据", XD_FIELD(选择框_不发重复数据), Flag, 真, IfPresent},
    {"设置", "打开发送关闭", XD_FIELD(选择框_打开发送关闭), Flag, 假, IfPresent},
    {"设置", "Q群不发淘口令", XD_FIELD(选择框_Q群不发淘口令), Flag, 假, IfPresent},
    {"设置", "Q群不发连接", XD_FIELD(选择框_Q群不发连接), Flag, 假, IfPresent},
    {"设置", "QQ二维码主图", XD_FIELD(选择框_QQ二维码主图), Flag, 假, IfPresent},
    {"设置", "后台微信", XD_FIELD(选择框_后台微信), Flag, 假, IfPresent},
    {"设置", "图片无效", XD_FIELD(选择框_图片无效), Flag, 真, IfPresent},
    {"设置", "二维码监控数据主图", XD_FIELD(选择框_二维码监控数据主图), Flag, 假, IfPresent},
    {"设置", "微信随机表情", XD_FIELD(选择框_微信随机表情), Flag, 假, IfPresent},
    {"设置", "手淘随机表情", XD_FIELD(选择框_手淘随机表情), Flag, 真, IfPresent},
    {"设置", "手淘不发淘口令", XD_FIELD(选择框_手淘不发淘口令), Flag, 真, IfPresent},
    {"设置", "手淘延迟图片", XD_FIELD(编辑框_手淘延迟图片), Text, "5", AlwaysElseDefault},
    {"设置", "群之间等待", XD_FIELD(编辑框_群之间等待1), Text, "3", Always},
    {"设置", "群之间等待2", XD_FIELD(编辑框_群之间等待2), Text, "30", AlwaysElseCopy,
     &Settings::编辑框_群之间等待1},
    {"设置", "发完后等待", XD_FIELD(编辑框_发完后等待1), Text, "30", Always},
    {"设置", "发完后等待2", XD_FIELD(编辑框_发完后等待2), Text, "60", AlwaysElseCopy,
     &Settings::编辑框_发完后等待1},
    {"设置", "单群每日上限", XD_FIELD(编辑框_单群每日上限), Text, "0", IfPresent},
    {"设置", "单号每日上限", XD_FIELD(编辑框_单号每日上限), Text, "0", IfPresent},
    {"设置", "免打扰", XD_FIELD(选择框_免打扰), Flag, 假, IfPresent},
    {"设置", "免打扰开始", XD_FIELD(编辑框_免打扰开始), Text, "22:00", IfPresent},
    {"设置", "免打扰结束", XD_FIELD(编辑框_免打扰结束), Text, "07:00", IfPresent},
    {"设置", "同群同商品小时", XD_FIELD(编辑框_同群同商品小时), Text, "24", IfPresent},
    {"设置", "风控冷却小时", XD_FIELD(编辑框_风控冷却小时), Text, "24", IfPresent},
    {"设置", "连续失败次数", XD_FIELD(编辑框_连续失败次数), Text, "3", IfPresent},
    {"设置", "自定义文案", XD_FIELD(选择框_自定义文案), Flag, 假, IfPresent},
    {"设置", "自定义文案标题", XD_FIELD(选择框_自定义文案标题), Flag, 假, IfPresent},
    {"设置", "保留标题", XD_FIELD(编辑框_保留标题), Text, "15", Always},
    {"设置", "ccess_token", XD_FIELD(编辑框_ccess_token), Secret, "", Always},
    {"设置", "单台电脑登录", XD_FIELD(单选框_单台电脑登录), Flag, 真, IfPresent},
    {"设置", "多台电脑登录", XD_FIELD(单选框_多台电脑登录), Flag, 假, IfPresent},
    {"设置", "转链方式_文档", XD_FIELD(单选框_转链方式_文档), Flag, 真, IfPresent},
    {"设置", "转链方式_当前", XD_FIELD(单选框_转链方式_当前), Flag, 假, IfPresent},
    {"数据", "清空发送池时间", XD_FIELD(编辑框_清空发送池时间), Text, "30", IfPresent},
    {"数据", "清空发送池", XD_FIELD(选择框_清空发送池), Flag, 假, IfPresent, nullptr, true,
     SideEffect::PoolAutoClear},
    {"数据", "青鸟商品采集群", XD_FIELD(选择框_采集群_青鸟商品采集群), Flag, 真, IfPresent},
    {"数据", "无链接也转发", XD_FIELD(选择框_无链接也转发), Flag, 假, IfPresent},
    {"数据", "不转换链接直接发", XD_FIELD(选择框_不转换链接直接发), Flag, 假, IfPresent},
    {"数据", "优先发送命令", XD_FIELD(选择框_优先发送命令), Flag, 假, IfPresent},
    {"数据", "开始同步自选", XD_FIELD(选择框_开始同步自选), Flag, 假, IfPresent, nullptr, true,
     SideEffect::SelfSelectedSync},
    {"数据", "开启自动更新云端数据", XD_FIELD(选择框_开始自动更新云端), Flag, 假, IfPresent, nullptr, true,
     SideEffect::CloudUpdate},
    {"数据", "云端佣金", XD_FIELD(编辑框_云端佣金), Text, "20", IfPresent},
    {"数据", "云端价格前", XD_FIELD(编辑框_云端价格前), Text, "1", IfPresent},
    {"数据", "云端价格后", XD_FIELD(编辑框_云端价格后), Text, "200", IfPresent},
    {"数据", "青鸟账号", XD_FIELD(编辑框_青鸟账号), Text, "", IfPresent},
    {"数据", "pid日记", XD_FIELD(组合框_pid日记), Form::Combo, "", LoadRule::DropDown},
    {"群发", "QQ", XD_FIELD(选择框_QQ), Flag, 假, IfPresent},
    {"群发", "微信", XD_FIELD(选择框_微信), Flag, 假, IfPresent},
    {"群发", "手淘", XD_FIELD(选择框_手淘), Flag, 假, IfPresent},
    {"群发", "分群PID", XD_FIELD(选择框_分群PID), Flag, 假, IfPresent},
    {"群发", "QQ窗口粘贴", XD_FIELD(单选框_窗口粘贴), Flag, 真, IfPresent},
    {"群发", "QQ机器人", XD_FIELD(单选框_QQ机器人), Flag, 假, IfPresent},
    {"工具", "人工QQ", XD_FIELD(单选框_人工QQ), Flag, 真, IfPresent},
    {"工具", "人工微信", XD_FIELD(单选框_人工微信), Flag, 假, IfPresent},
    {"工具", "工具没图自动抓主图", XD_FIELD(选择框_工具没图自动抓主图), Flag, 真, IfPresent},
    {"工具", "工具二维码主图", XD_FIELD(选择框_工具二维码主图), Flag, 真, IfPresent},
    {"工具", "工具不使用淘口令", XD_FIELD(选择框_工具不使用淘口令), Flag, 假, IfPresent},
    {"工具", "人工微信表情淘口令", XD_FIELD(选择框_人工微信表情淘口令), Flag, 真, IfPresent},
};

// Default template for a QQ message with a coupon. Words between # signs are placeholders. Line
// breaks are CR LF because multi-line options are kept exactly as the form shows them, and the
// last line has none.
constexpr std::string_view kCouponQq = "【商品】#宝贝标题#\r\n"
                                       "【原价】#商品原价#元！\r\n"
                                       "【券后】领取#优惠券价格#元优惠券，后只要#券后价格#元包邮秒杀！\r\n"
                                       "【淘口令】#淘口令#\r\n"
                                       "【抢券下单】#下单连接#\r\n"
                                       "【推荐】#推荐语句#\r\n"
                                       "【时间】#时间#\r\n"
                                       "〖复制这条信息,打开[手机淘宝]即可领券并下单。〗";
// Same lines as the QQ coupon template except for the last, which spells the app name with
// slashes, so a change to the wording above has to be made in both.
constexpr std::string_view kCouponWeChat =
    "【商品】#宝贝标题#\r\n"
    "【原价】#商品原价#元！\r\n"
    "【券后】领取#优惠券价格#元优惠券，后只要#券后价格#元包邮秒杀！\r\n"
    "【淘口令】#淘口令#\r\n"
    "【抢券下单】#下单连接#\r\n"
    "【推荐】#推荐语句#\r\n"
    "【时间】#时间#\r\n"
    "〖复制这条信息,打开[手/机/Tao/Bao]即可领券并下单。〗";
// Shorter than the other two coupon templates: it has no #淘口令# line, no #时间# line and no closing
// hint.
constexpr std::string_view kCouponMobile =
    "【商品】#宝贝标题#\r\n"
    "【原价】#商品原价#元！\r\n"
    "【券后】领取#优惠券价格#元优惠券，后只要#券后价格#元包邮秒杀！\r\n"
    "【抢券下单】#下单连接#\r\n"
    "【推荐】#推荐语句#";
// Without a coupon there is no coupon amount to show, so one #折扣价格# line takes the place of the
// line with #优惠券价格# and #券后价格#.
constexpr std::string_view kPlainQq = "【商品】#宝贝标题#\r\n"
                                      "【原价】#商品原价#元！\r\n"
                                      "【现价】#折扣价格#元包邮秒杀！\r\n"
                                      "【淘口令】#淘口令#\r\n"
                                      "【抢购下单】#下单连接#\r\n"
                                      "【推荐】#推荐语句#\r\n"
                                      "【时间】#时间#\r\n"
                                      "〖复制这条信息,打开[手机淘宝]即可抢购。〗";
constexpr std::string_view kPlainWeChat = "【商品】#宝贝标题#\r\n"
                                          "【原价】#商品原价#元！\r\n"
                                          "【现价】#折扣价格#元包邮秒杀！\r\n"
                                          "【淘口令】#淘口令#\r\n"
                                          "【抢购下单】#下单连接#\r\n"
                                          "【推荐】#推荐语句#\r\n"
                                          "【时间】#时间#\r\n"
                                          "〖复制这条信息,打开[手/机/Tao/Bao]即可抢购。〗";
// Unlike its coupon counterpart, this template does contain the #淘口令# line.
constexpr std::string_view kPlainMobile = "【商品】#宝贝标题#\r\n"
                                          "【原价】#商品原价#元！\r\n"
                                          "【现价】#折扣价格#元包邮秒杀！\r\n"
                                          "【淘口令】#淘口令#\r\n"
                                          "【抢购下单】#下单连接#\r\n"
                                          "【推荐】#推荐语句#";

// The save order below refers to these rows by index, so inserting, removing or moving a row means
// renumbering it too. Index 7, the custom domains, comes last there, after 8 to 13. The templates
// use the IfNotEmpty rules and carry a full default text; the other rows use Always, and of those
// just 优先发送命令 has a default that is not empty.
const OptionFile kOptionFiles[] = {
    {"qq.qz", XD_FIELD(编辑框_监控的QQ), FileRule::Always, ""},
    {"qun.qz", XD_FIELD(编辑框_监控的群), FileRule::Always, ""},
    {"jfc.qz", XD_FIELD(编辑框_监控关键词), FileRule::Always, ""},
    {"yxml.qz", XD_FIELD(编辑框_优先发送命令), FileRule::Always, "优先发送"},
    {"scc.qz", XD_FIELD(编辑框_删除指定关键词), FileRule::Always, ""},
    {"sch.qz", XD_FIELD(编辑框_删除指定关键词后面的数据), FileRule::Always, ""},
    {"dbwz.qz", XD_FIELD(编辑框_底部文字), FileRule::Always, ""},
    {"zdyym.qz", XD_FIELD(编辑框_自定义域名), FileRule::Always, ""},
    {"yqwaqq.qz", XD_FIELD(编辑框_有券文案QQ), FileRule::IfNotEmpty, kCouponQq},
    {"wqwaqq.qz", XD_FIELD(编辑框_无券文案QQ), FileRule::IfNotEmpty, kPlainQq},
    {"yqwawx.qz", XD_FIELD(编辑框_有券文案微信), FileRule::IfNotEmpty, kCouponWeChat},
    {"wqwawx.qz", XD_FIELD(编辑框_无券文案微信), FileRule::IfNotEmpty, kPlainWeChat},
    {"yqwast.qz", XD_FIELD(编辑框_有券文案手淘), FileRule::IfNotEmptyWriteBack, kCouponMobile},
    {"wqwast.qz", XD_FIELD(编辑框_无券文案手淘), FileRule::IfNotEmptyWriteBack, kPlainMobile},
};

// Saving writes the custom domains after the templates.
const OptionFile* const kOptionFilesSaveOrder[] = {
    &kOptionFiles[0],  &kOptionFiles[1],  &kOptionFiles[2],  &kOptionFiles[3], &kOptionFiles[4],
    &kOptionFiles[5],  &kOptionFiles[6],  &kOptionFiles[8],  &kOptionFiles[9], &kOptionFiles[10],
    &kOptionFiles[11], &kOptionFiles[12], &kOptionFiles[13], &kOptionFiles[7],
};

const ListFileSpec kLists[] = {
    {"txq.qz", XD_FIELD(超级列表框_qq群), 4, "QQ群列表"},
    {"wxq.qz", XD_FIELD(超级列表框_微信群), 4, "微信群列表"},
    {"stq.qz", XD_FIELD(超级列表框_手淘群), 5, "手淘群列表"},
    {"ds.qz", XD_FIELD(超级列表框_定时), 4, "定时计划列表"},
};

// Puts the schedule, index 3, ahead of the three group lists. The entries point into kLists, so
// they must be adjusted when its rows move.
const ListFileSpec* const kListsLoadOrder[] = {&kLists[3], &kLists[0], &kLists[1], &kLists[2]};

#undef XD_FIELD

// Returns the first row for a control. 选择框_开启短连接 has two rows, so the one with key jjurl is found;
// this does no harm to the lookups here, as both rows share the same member and form. A caller
// that needs the key name or the load rule would have to walk the table instead.
const IniKey* findIniKey(std::string_view control)
{
    const auto it = std::find_if(std::begin(kIniKeys), std::end(kIniKeys),
                                 [&](const IniKey& k) { return k.control == control; });
    return it == std::end(kIniKeys) ? nullptr : &*it;
}

// Returns nullptr for a control that has no file of its own, including those stored as INI keys.
const OptionFile* findOptionFile(std::string_view control)
{
    const auto it = std::find_if(std::begin(kOptionFiles), std::end(kOptionFiles),
                                 [&](const OptionFile& f) { return f.control == control; });
    return it == std::end(kOptionFiles) ? nullptr : &*it;
}

} // namespace

// A view of the table itself, in the order in which later rows override earlier ones.
std::span<const IniKey> iniKeys()
{
    return kIniKeys;
}

std::span<const OptionFile> optionFiles()
{
    return kOptionFiles;
}

// The same rows as optionFiles(), reached through pointers because only the order differs.
std::span<const OptionFile* const> optionFilesSaveOrder()
{
    return kOptionFilesSaveOrder;
}

std::span<const ListFileSpec> lists()
{
    return kLists;
}

// The same specs as lists(), again through pointers, with the schedule first.
std::span<const ListFileSpec* const> listsLoadOrder()
{
    return kListsLoadOrder;
}

// A null pointer-to-member tests as false, which is how findFlag in Settings tells that a name is
// not a flag. A text option gives the same result as an unknown name, since its row holds the
// other kind of member.
FlagMember flagMember(std::string_view control)
{
    const IniKey* key = findIniKey(control);
    return key && std::holds_alternative<FlagMember>(key->member) ? std::get<FlagMember>(key->member)
                                                                  : nullptr;
}

// A control found among the INI keys is settled there: a flag yields nullptr at once and the
// option files are not searched. The row lists and the cloud categories are in neither table, so
// they yield nullptr as well.
TextMember textMember(std::string_view control)
{
    if (const IniKey* key = findIniKey(control)) {
        return std::holds_alternative<TextMember>(key->member) ? std::get<TextMember>(key->member) : nullptr;
    }
    const OptionFile* file = findOptionFile(control);
    return file ? file->member : nullptr;
}

// Option files have no form column because they all hold plain text, so finding one is enough to
// answer Text. An empty optional means the control is in neither table, as with 超级列表框_定时.
std::optional<Form> form(std::string_view control)
{
    if (const IniKey* key = findIniKey(control)) {
        return key->form;
    }
    return findOptionFile(control) ? std::optional<Form>(Form::Text) : std::nullopt;
}

// Overwrites every field of the record, whatever it held before, so it works for a new record and
// for resetting a used one. Load rules play no part: 群之间等待2 becomes its own default "30", not a
// copy of the "3" in 群之间等待1.
void applyDefaults(Settings& settings)
{
    for (const IniKey& key : kIniKeys) {
        if (const auto* flag = std::get_if<FlagMember>(&key.member)) {
            // Only the exact kFlagOn text gives true; a default with any other spelling turns the
            // flag off without notice.
            settings.*(*flag) = key.defaultValue == kFlagOn;
        } else {
            // A row that is not a flag must hold a TextMember, otherwise std::get throws.
            settings.*std::get<TextMember>(key.member) = std::string(key.defaultValue);
        }
    }
    for (const OptionFile& file : kOptionFiles) {
        settings.*file.member = std::string(file.defaultValue);
    }
    // The category flags are an array and have no table row, so they are cleared by hand here; a
    // new field outside the tables needs the same treatment.
    settings.选择列表框_云端分类.fill(false);
    for (const ListFileSpec& list : kLists) {
        (settings.*list.member).clear();
    }
}

} // namespace SettingsSchema
