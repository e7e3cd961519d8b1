#include "world/DeliveryCheck.h"

#include "fakes/ConversionFakes.h"
#include "fakes/FakeTopAnswers.h"
#include "world/SamplePicture.h"

namespace {

bool contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

std::string firstLine(const std::string& text)
{
    const std::size_t start = text.find_first_not_of("\r\n");
    if (start == std::string::npos) {
        return {};
    }
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}

std::string where(const std::string& client, const std::string& group)
{
    return client + " group \"" + group + "\"";
}

} // namespace

DeliveryCheck::DeliveryCheck(const WorldPlan& plan) : m_plan(plan)
{
    for (const std::string& group : plan.qqGroups) {
        m_targets.push_back({SimDesktop::kQq, group});
    }
    for (const std::string& group : plan.weChatGroups) {
        m_targets.push_back({SimDesktop::kWeChat, group});
    }
    for (const auto& group : plan.mobileGroups) {
        m_targets.push_back({kMobileTaobao, group.first});
    }
}

std::string DeliveryCheck::expectedLink(const SampleDeal& deal, const std::string& client) const
{
    const bool weChat = client == SimDesktop::kWeChat;
    const auto& position = client == SimDesktop::kQq ? m_plan.qqPosition
                           : weChat                  ? m_plan.weChatPosition
                                                     : m_plan.mobilePosition;
    std::string link = deal.auctionShortLink();
    if (m_plan.currentMethods) {
        // The general link conversion's short link: its coupon link when the product has a coupon.
        const std::string adzone = WorldPlan::adzone(position.second);
        link = FakeTopAnswers::shortUrlFor(deal.item.couponAmount().empty()
                                               ? FakeTopAnswers::cpsLongUrl(deal.item, adzone)
                                               : FakeTopAnswers::couponLongUrl(deal.item, adzone));
    } else if (deal.hasCoupon()) {
        // The high-commission answer's coupon link with the coupon named, shortened by the relay.
        link = FakeTopAnswers::shortUrlFor("https://uland.taobao.com/coupon/edetail?e=fake" + deal.item.id +
                                           "&pid=" + WorldPlan::adzone(position.second) +
                                           "&activityId=" + deal.activityId);
    }
    // WeChat links go out through the short-link service.
    return weChat ? ConversionFakes::sinaShortFor(link) : link;
}

std::optional<std::size_t> DeliveryCheck::dealOf(const SimMessage& message, const std::string& client) const
{
    for (std::size_t i = 0; i < m_plan.deals.size(); ++i) {
        if (contains(message.text, expectedLink(m_plan.deals[i], client))) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::string> DeliveryCheck::checkGroup(const Target& target,
                                                     const std::vector<SimMessage>& messages,
                                                     std::size_t& arrived) const
{
    const std::string at = where(target.client, target.group);
    std::vector<bool> seen(m_plan.deals.size(), false);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const SimMessage& message = messages[i];
        if (message.text.empty()) {
            continue; // a picture sent ahead of its text
        }
        for (const SampleDeal& deal : m_plan.deals) {
            if (contains(message.text, deal.productLink()) || contains(message.text, "taoquan.taobao.com")) {
                return at + " received the product's own link instead of an affiliate link: " +
                       firstLine(message.text);
            }
        }
        const std::optional<std::size_t> index = dealOf(message, target.client);
        if (!index) {
            return at + " received a message without any of the expected affiliate links:\n" + message.text;
        }
        const SampleDeal& deal = m_plan.deals[*index];
        if (seen[*index]) {
            return at + " received \"" + deal.item.title + "\" twice";
        }
        std::vector<std::string> pictures = message.pictures;
        if (pictures.empty() && i > 0 && messages[i - 1].text.empty()) {
            pictures = messages[i - 1].pictures;
        }
        bool pictured = false;
        for (const std::string& picture : pictures) {
            pictured = pictured || (target.client == kMobileTaobao ? picture == deal.item.picture
                                                                   : SamplePicture::shows(picture, deal));
        }
        if (!pictured) {
            return at + " received \"" + deal.item.title +
                   "\" without its picture (pictures: " + std::to_string(pictures.size()) + ")";
        }
        seen[*index] = true;
        ++arrived;
    }
    return std::nullopt;
}

DeliveryCheck::Verdict DeliveryCheck::judge(const std::vector<SimMessage>& delivered) const
{
    Verdict verdict;
    verdict.expected = m_plan.deals.size() * m_targets.size();
    for (const Target& target : m_targets) {
        std::vector<SimMessage> messages;
        for (const SimMessage& message : delivered) {
            if (message.client == target.client && message.group == target.group) {
                messages.push_back(message);
            }
        }
        std::optional<std::string> fault = checkGroup(target, messages, verdict.arrived);
        if (fault && !verdict.fault) {
            verdict.fault = std::move(fault);
        }
    }
    return verdict;
}
