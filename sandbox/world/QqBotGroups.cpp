/*
 * Puts a fake OneBot bot into the plan's QQ groups and turns what it receives into the message
 * form DeliveryCheck judges. start() records the groups, whose numbers delivered() later
 * translates back into names. delivered() drains the bot, saves the pictures as files and appends
 * to a history it returns in full.
 */
#include "world/QqBotGroups.h"

#include "world/DeliveryCheck.h"
#include "world/WorldPlan.h"

#include <fstream>
#include <random>

namespace {

// A token of this run alone: nothing built in that a stranger on the machine could know.
std::string freshToken()
{
    std::random_device random;
    std::string token;
    for (int i = 0; i < 32; ++i) {
        token += "0123456789abcdef"[random() % 16];
    }
    return token;
}

// A name ending that tells the picture's format, as a client saves what it received.
const char* ending(const std::string& bytes)
{
    if (bytes.starts_with("\x89PNG")) {
        return ".png";
    }
    if (bytes.starts_with("\xFF\xD8")) {
        return ".jpg";
    }
    if (bytes.starts_with("GIF8")) {
        return ".gif";
    }
    // Unknown, empty or too short content ends up as ".img" instead of failing.
    return bytes.starts_with("BM") ? ".bmp" : ".img";
}

} // namespace

// m_token is declared ahead of m_bot and so is built first; swapping the two members would hand
// the bot a string that does not exist yet.
QqBotGroups::QqBotGroups() : m_token(freshToken()), m_bot(m_token) {}

// Meant to be called once, as the groups are appended to m_groups. A folder that already exists is
// no error; if it cannot be created, the bot is not started.
bool QqBotGroups::start(const std::vector<std::string>& groups, std::filesystem::path pictureFolder)
{
    for (std::size_t i = 0; i < groups.size(); ++i) {
        m_groups.push_back({WorldPlan::qqGroupNumber(i), groups[i]});
    }
    m_groups.push_back({kOtherGroupNumber, kOtherGroup});
    m_bot.setGroups(m_groups);
    m_pictureFolder = std::move(pictureFolder);
    std::error_code ec;
    std::filesystem::create_directories(m_pictureFolder, ec);
    return !ec && m_bot.start();
}

void QqBotGroups::setTimeSource(std::function<std::int64_t()> now)
{
    m_bot.setTimeSource(std::move(now));
}

void QqBotGroups::configure(ServiceConfig& services, int sendGapMs) const
{
    services.qqBotApiUrl = m_bot.apiUrl();
    services.qqBotAccessToken = m_token;
    services.qqBotPictures = "separate";
    services.qqBotSendGapMs = std::to_string(sendGapMs);
}

std::string QqBotGroups::pictureFile(const std::string& bytes) const
{
    // The running number keeps paths from repeating within a run, which DeliveryCheck's cache by
    // path depends on. The counter is guarded by the lock delivered() holds.
    const std::filesystem::path path =
        m_pictureFolder / ("qqbot-" + std::to_string(++m_pictures) + ending(bytes));
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

std::vector<SimMessage> QqBotGroups::delivered() const
{
    // The lock spans both draining the bot and appending, because a message taken from the bot is
    // not handed out again.
    std::lock_guard lock(m_mutex);
    for (FakeOneBot::Received& received : m_bot.takeReceived()) {
        SimMessage message{DeliveryCheck::kQqBot, "", {}, {}, received.at};
        message.group = received.group; // a group the account is not in is refused by the bot
        // A number found in no entry stays as the group's name.
        for (const FakeOneBot::Group& group : m_groups) {
            if (group.id == received.group) {
                message.group = group.name;
            }
        }
        for (const FakeOneBot::Segment& segment : received.message) {
            if (segment.type == "text") {
                message.text += segment.data.at("text");
            }
        }
        for (const std::string& picture : received.pictures) {
            message.pictures.push_back(pictureFile(picture));
        }
        m_delivered.push_back(std::move(message));
    }
    return m_delivered;
}
