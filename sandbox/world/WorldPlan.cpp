#include "world/WorldPlan.h"

#include <iterator>

WorldPlan WorldPlan::make(std::size_t dealCount)
{
    WorldPlan plan;
    std::vector<SampleDeal> all = SampleDeal::catalogue();
    if (dealCount <= all.size()) {
        all.resize(dealCount);
        plan.deals = std::move(all);
    }
    plan.qqGroups = {"QQ·好物分享群", "QQ·宝妈省钱群"};
    plan.weChatGroups = {"微信·优惠券速递", "微信·家居日用团"};
    plan.mobileGroups = {{"手淘·店铺粉丝群", "30010001"}, {"手淘·宝妈福利群", "30010002"}};
    plan.qqPosition = {"沙盒QQ群推广", "mm_88_66_1001"};
    plan.weChatPosition = {"沙盒微信群推广", "mm_88_66_1002"};
    plan.mobilePosition = {"沙盒手淘群推广", "mm_88_66_1003"};
    return plan;
}

void WorldPlan::useCurrentMethods()
{
    currentMethods = true;
    for (SampleDeal& deal : deals) {
        upgrade(deal);
    }
}

void WorldPlan::upgrade(SampleDeal& deal)
{
    deal.item.newId = "Sbx" + deal.item.id.substr(deal.item.id.size() - 4) + "-upgraded";
}

WorldPlan::Source WorldPlan::sourceOf(std::size_t dealIndex)
{
    constexpr Source kTurns[] = {Source::Pool, Source::MonitoredGroup, Source::Cloud,
                                 Source::CollectionGroup};
    return kTurns[dealIndex % std::size(kTurns)];
}

std::string WorldPlan::qqGroupNumber(std::size_t index)
{
    return std::to_string(600100100 + index);
}

std::string WorldPlan::pidText(const std::pair<std::string, std::string>& position)
{
    std::string text = position.first;
    text.append("(").append(position.second).append(")");
    return text;
}

std::string WorldPlan::adzone(const std::string& pid)
{
    return pid.substr(pid.rfind('_') + 1);
}

std::string WorldPlan::site(const std::string& pid)
{
    const std::size_t last = pid.rfind('_');
    const std::size_t before = pid.rfind('_', last - 1);
    return pid.substr(before + 1, last - before - 1);
}
