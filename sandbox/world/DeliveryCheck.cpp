/*
 * Judges whether simulated chat groups received a plan's deals as they should. The constructor
 * turns the plan's group lists into targets; judge() then picks out the messages of one target
 * after another and hands them to checkGroup(), which ties a message to an announcement or,
 * through its affiliate link, to a deal. The counts gathered there per deal become the verdict's
 * incomplete and partial lists. Although judge() is const, it fills the link index and the picture
 * cache, and nothing here locks them, so calls on one object must not overlap.
 */
#include "world/DeliveryCheck.h"

#include "fakes/ConversionFakes.h"
#include "fakes/FakeTopAnswers.h"
#include "world/SamplePicture.h"

#include <algorithm>

namespace {

bool contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

std::string firstLine(const std::string& text)
{
    // Leading line breaks are skipped so that a text opening with a blank line still yields words:
    // "\r\nA\r\nB" gives "A". A text of nothing but line breaks, or an empty one, gives "".
    const std::size_t start = text.find_first_not_of("\r\n");
    if (start == std::string::npos) {
        return {};
    }
    // With no further line break the search returns npos, and npos - start is still at least the
    // rest of the text, so substr() takes everything that is left.
    return text.substr(start, text.find_first_of("\r\n", start) - start);
}

std::string where(const std::string& client, const std::string& group)
{
    return client + " group \"" + group + "\"";
}

std::string road(const std::string& client)
{
    return client == DeliveryCheck::kQqBot ? "the QQ bot" : "the QQ client's window";
}

// Whether the message reached the target's group: a QQ group's come from its window and the bot.
bool reaches(const SimMessage& message, const std::string& client, const std::string& group)
{
    // QQ targets carry the window client's name, so the bot's messages are let in here as well;
    // checkGroup() later decides whether a deal came the right way.
    const bool qq = client == SimDesktop::kQq && message.client == DeliveryCheck::kQqBot;
    return (message.client == client || qq) && message.group == group;
}

} // namespace

// The targets are fixed here, while m_plan stays a reference: deals added to the plan later are
// judged, groups added later are not. The plan must outlive this object.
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

// The result has to equal the posted address character for character, since dealOf() looks up
// whole addresses. Without current methods a deal with no coupon keeps the auction short link set
// first; the other cases overwrite it with a link made for the channel's position.
std::string DeliveryCheck::expectedLink(const SampleDeal& deal, const std::string& client) const
{
    const bool weChat = client == SimDesktop::kWeChat;
    const bool qq = client == SimDesktop::kQq || client == kQqBot;
    // The bot shares the QQ position, and a client that is neither QQ nor WeChat falls through to
    // the mobile one.
    const auto& position = qq ? m_plan.qqPosition : weChat ? m_plan.weChatPosition : m_plan.mobilePosition;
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

// The text is later searched for inside messages, so it must not be empty, which would match every
// message, nor occur in a deal's own text, which would then be counted as the announcement.
void DeliveryCheck::expectAnnouncement(std::string text)
{
    m_announcements.push_back(std::move(text));
}

void DeliveryCheck::indexDeals() const
{
    // m_indexed marks how far the index has come: after three deals, a plan grown to five adds
    // just deals 3 and 4. Deals must therefore be appended, and be final before the first judge()
    // that sees them, as a later change to one leaves its old link in place. If two deals share a
    // link, emplace() keeps the earlier one.
    for (; m_indexed < m_plan.deals.size(); ++m_indexed) {
        for (const char* client : {SimDesktop::kQq, SimDesktop::kWeChat, kMobileTaobao}) {
            m_byLink[client].emplace(expectedLink(m_plan.deals[m_indexed], client), m_indexed);
        }
    }
}

std::optional<std::size_t> DeliveryCheck::dealOf(const SimMessage& message, const std::string& client) const
{
    // A client without indexed links gets an empty map here, so the lookup finds nothing instead
    // of failing.
    const auto& byLink = m_byLink[client];
    // Every web address of the text, up to the first space, line break or wide character.
    for (std::size_t at = message.text.find("http"); at != std::string::npos;
         at = message.text.find("http", at + 1)) {
        std::size_t end = at;
        while (end < message.text.size() && static_cast<unsigned char>(message.text[end]) > ' ' &&
               static_cast<unsigned char>(message.text[end]) < 0x80) {
            ++end;
        }
        if (const auto found = byLink.find(message.text.substr(at, end - at)); found != byLink.end()) {
            return found->second;
        }
    }
    return std::nullopt;
}

// The answer, yes or no, is kept under the path, so a picture file must not change its content
// once it has been looked at.
bool DeliveryCheck::pictureShows(const std::string& picture, std::size_t deal) const
{
    const auto key = std::make_pair(picture, deal);
    if (const auto known = m_pictures.find(key); known != m_pictures.end()) {
        return known->second;
    }
    const bool shows = SamplePicture::shows(picture, m_plan.deals[deal]);
    m_pictures.emplace(key, shows);
    return shows;
}

// Messages must be in order of arrival, as a text may take its picture from the one before it. The
// first fault ends the group's check: deals counted up to there stay in verdict and reached, but
// the group's announcements are not added.
std::optional<std::string> DeliveryCheck::checkGroup(const Target& target,
                                                     const std::vector<SimMessage>& messages,
                                                     Verdict& verdict,
                                                     std::vector<std::size_t>& reached) const
{
    const std::string at = where(target.client, target.group);
    std::vector<bool> seen(m_plan.deals.size(), false);
    std::vector<bool> announced(m_announcements.size(), false);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const SimMessage& message = messages[i];
        if (message.text.empty()) {
            continue; // a picture sent ahead of its text
        }
        // Announcements are sorted out before the link checks, so one that carries a link, or
        // none, is not reported as a faulty deal.
        if (const auto announcement =
                std::find_if(m_announcements.begin(), m_announcements.end(),
                             [&](const std::string& a) { return contains(message.text, a); });
            announcement != m_announcements.end()) {
            const auto index = static_cast<std::size_t>(announcement - m_announcements.begin());
            if (announced[index]) {
                return at + " received the announcement \"" + *announcement + "\" twice";
            }
            announced[index] = true;
            continue;
        }
        // This comes before dealOf() so that a message holding both the expected link and the
        // product's own one still counts as wrong.
        for (const char* ownLink :
             {"item.taobao.com/item.htm?id=", "detail.tmall.com/item.htm?id=", "taoquan.taobao.com"}) {
            if (contains(message.text, ownLink)) {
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
        if (target.client == SimDesktop::kQq) {
            const char* expected = m_plan.qqThroughBot ? kQqBot : SimDesktop::kQq;
            if (message.client != expected) {
                return at + " received \"" + deal.item.title + "\" through " + road(message.client) +
                       ", not through " + road(expected);
            }
        }
        // A text without pictures borrows those of the message directly before it, provided that
        // one has no text and came from the same client: a QQ group's list can mix window and bot
        // messages. After two picture messages in a row, just the second is considered.
        std::vector<std::string> pictures = message.pictures;
        if (pictures.empty() && i > 0 && messages[i - 1].text.empty() &&
            messages[i - 1].client == message.client) {
            pictures = messages[i - 1].pictures;
        }
        bool pictured = false;
        // Mobile groups are compared by address; elsewhere the picture file itself is examined.
        // Once one picture matches, the rest are not opened.
        for (const std::string& picture : pictures) {
            pictured = pictured || (target.client == kMobileTaobao ? picture == deal.item.picture
                                                                   : pictureShows(picture, *index));
        }
        if (!pictured) {
            return at + " received \"" + deal.item.title +
                   "\" without its picture (pictures: " + std::to_string(pictures.size()) + ")";
        }
        // Reached after the link, route and picture checks, so a deal counts at most once per
        // group and never on a faulty message.
        seen[*index] = true;
        ++reached[*index];
        ++verdict.arrived;
    }
    verdict.announcements += static_cast<std::size_t>(std::count(announced.begin(), announced.end(), true));
    return std::nullopt;
}

// Counting starts from zero on every call, so delivered must hold the whole history, not just what
// is new since the last call.
DeliveryCheck::Verdict DeliveryCheck::judge(const std::vector<SimMessage>& delivered) const
{
    indexDeals();
    Verdict verdict;
    // Six deals and four groups make 24. With no deals or no groups this is 0, and a verdict
    // without a fault is complete at once.
    verdict.expected = m_plan.deals.size() * m_targets.size();
    std::vector<std::size_t> reached(m_plan.deals.size(), 0);
    std::vector<bool> lackedElsewhere(m_plan.deals.size(), false); // by a group outside QQ
    for (const Target& target : m_targets) {
        // A group raises a deal's count by one at most, so an unchanged count after checkGroup()
        // means this group lacks the deal.
        const std::vector<std::size_t> before = reached;
        std::vector<SimMessage> messages;
        for (const SimMessage& message : delivered) {
            if (reaches(message, target.client, target.group)) {
                messages.push_back(message);
            }
        }
        std::optional<std::string> fault = checkGroup(target, messages, verdict, reached);
        // The first fault is kept, yet the remaining groups are still checked so that their
        // arrivals enter the counts.
        if (fault && !verdict.fault) {
            verdict.fault = std::move(fault);
        }
        if (target.client != SimDesktop::kQq && target.client != kQqBot) {
            for (std::size_t deal = 0; deal < reached.size(); ++deal) {
                lackedElsewhere[deal] = lackedElsewhere[deal] || reached[deal] == before[deal];
            }
        }
    }
    // Messages to groups outside the targets were filtered out above, so stray ones from the bot
    // have to be looked for in the full list.
    for (const SimMessage& message : delivered) {
        if (message.client == kQqBot && !verdict.fault &&
            std::find(m_plan.qqGroups.begin(), m_plan.qqGroups.end(), message.group) ==
                m_plan.qqGroups.end()) {
            verdict.fault = "the QQ bot's group \"" + message.group +
                            "\" received a message, though no QQ group list names it:\n" + message.text;
        }
    }
    for (std::size_t deal = 0; deal < reached.size(); ++deal) {
        // With four groups, a deal that reached three is incomplete and partial and adds 1 to
        // heldBack; one that reached none is incomplete only. If no group outside QQ lacked a
        // partial deal, the gap must lie in QQ groups.
        if (reached[deal] < m_targets.size()) {
            verdict.incomplete.push_back(deal);
            if (reached[deal] > 0) {
                verdict.partial.push_back(deal);
                verdict.heldBack += m_targets.size() - reached[deal];
                if (!lackedElsewhere[deal]) {
                    verdict.lackingOnlyInQq.push_back(deal);
                }
            }
        }
    }
    return verdict;
}

void DeliveryCheck::addMobileMessages(std::vector<SimMessage>& messages, const FakeH5Gateway& gateway,
                                      const WorldPlan& plan)
{
    for (const FakeH5Gateway::Message& message : gateway.messages()) {
        for (const auto& [title, id] : plan.mobileGroups) {
            // Messages for groups the plan does not name are dropped. The search goes on after a
            // match, so an id listed under two titles yields a message for each.
            if (id != message.groupId) {
                continue;
            }
            SimMessage shown{kMobileTaobao, title, {}, {}, message.at};
            // For this kind the text is the picture's address. Leaving shown.text empty is what
            // lets checkGroup() treat it as a picture sent ahead of its text.
            if (message.kind == "P") {
                shown.pictures.push_back(message.text);
            } else {
                shown.text = message.text;
            }
            messages.push_back(std::move(shown));
        }
    }
}
