#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The parts of OneBot v11 that the bridge speaks: group message events (the message in the
// string form with CQ codes, or as an array of segments) and the API's group list. Parsing never
// throws; anything not shaped as expected is nothing.
namespace OneBotEvent {

struct GroupMessage {
    std::int64_t time = 0; // Unix seconds
    std::string group;
    std::string sender;
    // The record's form: the text escaped as the string form escapes it ("&amp;", "&#91;",
    // "&#93;") and "{" as "&#123;", pictures as "{img" URL "img}"; nothing else.
    std::string content;
    std::string messageId; // empty when the event has none
};

// A group message event; nullopt for every other event and for bodies that are not one.
std::optional<GroupMessage> groupMessage(std::string_view json);

// A message's content in the record's form, from the two message formats. Only well-formed
// codes of the string form are codes; anything else is text.
std::string fromCqString(std::string_view message);
std::string fromSegmentsJson(std::string_view segmentsJson);

struct Group {
    std::string id;
    std::string name;
};
// The data of a get_group_list answer; nullopt when the answer reports a failure or is not one.
std::optional<std::vector<Group>> groupList(std::string_view answer, std::string& error);
// The nickname and number of a get_login_info answer ("name（number）").
std::optional<std::string> loginInfo(std::string_view answer, std::string& error);

// The record the program's monitoring server reads: the three markers, then "消息内容=" and
// the content. Marker texts inside the content are changed a little so they cannot cut the
// record or fake another message.
std::string record(const GroupMessage& message, std::string_view localTime);
// "群列表diao", one line "number=-=-=-=name" a group, "群列表diao".
std::string groupListReply(const std::vector<Group>& groups);
// Unix seconds as local "YYYY-MM-DD HH:MM:SS".
std::string localTime(std::int64_t unixSeconds);

} // namespace OneBotEvent
