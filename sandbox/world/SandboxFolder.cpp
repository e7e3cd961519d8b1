#include "world/SandboxFolder.h"

#include "world/SampleServices.h"

#include "log/ActivityLog.h"
#include "platform/Runtime.h"
#include "platform/SecretBox.h"
#include "pool/PoolEntry.h"
#include "settings/FileUtil.h"
#include "settings/ListFile.h"
#include "settings/SettingsStore.h"
#include "world/MonitoredGroup.h"

#include <memory>
#include <utility>

namespace {

constexpr const char* kSource = "沙盒示例";

const char* const kCouponTemplate = "【沙盒好物】#宝贝标题#\r\n"
                                    "原价#商品原价#元，领#优惠券价格#元券，券后只要#券后价格#元！\r\n"
                                    "领券下单：#下单连接#\r\n"
                                    "口令：#淘口令#";
const char* const kPlainTemplate = "【沙盒好物】#宝贝标题#\r\n"
                                   "原价#商品原价#元，现价#折扣价格#元！\r\n"
                                   "下单：#下单连接#\r\n"
                                   "口令：#淘口令#";

std::vector<ListFile::Row> groupRows(const std::vector<std::string>& names)
{
    std::vector<ListFile::Row> rows;
    for (const std::string& name : names) {
        rows.push_back({std::to_string(rows.size() + 1), name, "", ""});
    }
    return rows;
}

std::vector<ListFile::Row> mobileGroupRows(const std::vector<std::pair<std::string, std::string>>& groups)
{
    std::vector<ListFile::Row> rows;
    for (const auto& [title, id] : groups) {
        rows.push_back({std::to_string(rows.size() + 1), title, "", "", id});
    }
    return rows;
}

std::vector<ListFile::Row> poolRows(const SandboxFolder::Contents& contents)
{
    std::vector<ListFile::Row> rows;
    for (std::size_t i = 0; i < contents.plan.deals.size(); ++i) {
        if (WorldPlan::sourceOf(i) != WorldPlan::Source::Pool) {
            continue;
        }
        rows.push_back({std::string(PoolEntry::kWaiting), contents.pictureUrls.at(i),
                        contents.plan.deals[i].dealText(), kSource, std::string(PoolEntry::kLinked)});
    }
    return rows;
}

} // namespace

Settings SandboxFolder::settings(const Contents& contents)
{
    const WorldPlan& plan = contents.plan;
    // Short pauses, so that deals flow while one watches.
    const std::pair<std::string Settings::*, std::string> texts[] = {
        {&Settings::编辑框_联盟账号, "sandbox-account"},
        {&Settings::编辑框_联盟密码, "sandbox-password"},
        {&Settings::编辑框_ccess_token, contents.sessionValue},
        {&Settings::组合框_pidQQ群, WorldPlan::pidText(plan.qqPosition)},
        {&Settings::组合框_pid微信群, WorldPlan::pidText(plan.weChatPosition)},
        {&Settings::组合框_pid手淘群, WorldPlan::pidText(plan.mobilePosition)},
        {&Settings::编辑框_有券文案QQ, kCouponTemplate},
        {&Settings::编辑框_无券文案QQ, kPlainTemplate},
        {&Settings::编辑框_有券文案微信, kCouponTemplate},
        {&Settings::编辑框_无券文案微信, kPlainTemplate},
        {&Settings::编辑框_有券文案手淘, kCouponTemplate},
        {&Settings::编辑框_无券文案手淘, kPlainTemplate},
        {&Settings::编辑框_群之间等待1, "1"},
        {&Settings::编辑框_群之间等待2, "1"},
        {&Settings::编辑框_发完后等待1, "1"},
        {&Settings::编辑框_发完后等待2, "2"},
        {&Settings::编辑框_微信延迟群名, "0.5"},
        {&Settings::编辑框_微信延迟图片, "0.5"},
        {&Settings::编辑框_手淘延迟图片, "1"},
        {&Settings::编辑框_底部文字, "—— 沙盒世界，仅供演示 ——"},
    };
    Settings s;
    for (const auto& [member, value] : texts) {
        s.*member = value;
    }
    s.单选框_转链方式_文档 = !plan.currentMethods;
    s.单选框_转链方式_当前 = plan.currentMethods;
    s.选择框_QQ = !plan.qqGroups.empty();
    s.单选框_窗口粘贴 = !plan.qqThroughBot;
    s.单选框_QQ机器人 = plan.qqThroughBot;
    s.选择框_微信 = !plan.weChatGroups.empty();
    s.选择框_手淘 = !plan.mobileGroups.empty();
    // Background sending goes through each group's own chat window, which the simulated WeChat
    // client has open for every group.
    s.选择框_后台微信 = true;
    // Cloud deals of two categories, the first update five seconds after loading; the collection
    // group's box is ticked by default.
    s.选择框_开始自动更新云端 = true;
    s.选择列表框_云端分类.fill(false);
    s.选择列表框_云端分类[SampleServices::kCloudCategory - 1] = true;
    s.选择列表框_云端分类[SampleServices::kOtherCategory - 1] = true;
    s.选择框_采集群_青鸟商品采集群 = true;
    s.编辑框_监控的群 = MonitoredGroup::monitoredGroups();
    s.超级列表框_qq群 = groupRows(plan.qqGroups);
    s.超级列表框_微信群 = groupRows(plan.weChatGroups);
    s.超级列表框_手淘群 = mobileGroupRows(plan.mobileGroups);
    s.超级列表框_定时 = contents.plans;
    if (contents.riskCoolDownHours > 0) {
        s.编辑框_风控冷却小时 = std::to_string(contents.riskCoolDownHours);
    }
    if (contents.autoClearMinutes > 0) {
        s.选择框_清空发送池 = true;
        s.编辑框_清空发送池时间 = std::to_string(contents.autoClearMinutes);
    }
    return s;
}

std::optional<std::string> SandboxFolder::write(const AppPaths& paths, const Contents& contents,
                                                Runtime& runtime, SecretBox& secrets)
{
    if (!paths.createLayout()) {
        return "cannot create the program folder " + paths.root().string();
    }
    if (!FileUtil::writeFileAtomic(paths.services(), contents.services.fileText())) {
        return "cannot write " + paths.services().string();
    }
    ActivityLog log(runtime.clock());
    const std::unique_ptr<Timer> timers[] = {runtime.createTimer(), runtime.createTimer(),
                                             runtime.createTimer()};
    SettingsStore store(paths.config(), secrets, log, SettingsTimers{*timers[0], *timers[1], *timers[2]});
    store.setPoolSaver(
        [&] { return ListFile::write(paths.pool(), poolRows(contents), PoolEntry::kColumns); });
    store.replace(settings(contents));
    if (!store.save()) {
        return "cannot write the settings or the send pool under " + paths.config().string();
    }
    return std::nullopt;
}
