#pragma once

#include <string>
#include <string_view>
#include <vector>

// One message of the collection-group feed. The answer is not parsed as JSON: after its last "["
// each record runs from a "{" to the next "time", and a key's value lies between "key": " and the
// next double quote followed by a comma; so the feed keeps "id", "group", "number" and "content"
// before "time" and writes square brackets inside a content as &#91; and &#93;.
struct FeedRecord {
    std::string id;
    std::string group;   // the QQ group the message was posted in
    std::string number;  // the sender's QQ number
    std::string content; // escaped line breaks, entities and picture markup, as received

    static std::vector<FeedRecord> cutAll(std::string_view answer);

    bool complete() const { return !id.empty() && !group.empty() && !number.empty() && !content.empty(); }
    // The content with its escaped line breaks made CR LF and its entities decoded: "&amp;" to "&",
    // any other "amp;" removed, "&#91;" and "&#93;" to "[" and "]".
    static std::string cleanContent(std::string_view content);
    // The pieces between "{img" and "img}", trimmed, in order; empty ones skipped.
    static std::vector<std::string> pictures(std::string_view content);
    // The content without its complete picture markups.
    static std::string withoutPictures(std::string_view content);
};
