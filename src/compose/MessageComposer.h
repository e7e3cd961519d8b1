#pragma once

#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Random.h"

#include <span>
#include <string>
#include <string_view>

// What a template is filled with, as the conversion found it.
struct TemplateValues {
    std::string titleLine;    // the deal's own title line; wins over the item title when present
    std::string itemTitle;    // the item lookup's title
    std::string listPrice;    // the item's reserve price
    std::string currentPrice; // the item's current price before the coupon
    std::string couponAmount; // in yuan
    std::string taobaoToken;
    std::string purchaseLink; // the converted link (with coupon: the coupon link)
    std::string recommendation;
    bool cutTitle = false; // keep only the first keepTitle characters of the item title
    int keepTitle = 0;
};

// Turns a converted product into the text posted to groups, and holds the text filters the
// channels apply to a finished message. Texts are UTF-8 with CR LF line breaks; where a rule
// counts characters or bytes it counts them in the GBK form, as the chat clients do.
class MessageComposer {
public:
    MessageComposer(Clipboard& clipboard, const Clock& clock, Random& random);

    // Fills the placeholders of the kind in their fixed order. Values go in as they are: a value
    // that holds a placeholder text is never expanded again. Placeholders the kind does not fill
    // stay as typed.
    std::string renderTemplate(std::string_view templateText, bool withCoupon,
                               const TemplateValues& values) const;

    // The message used when custom templates are off or the item data is incomplete. The caller
    // removes the deal text's link lines first (the link rules live with the link resolver).
    std::string composePlain(std::string_view dealTextWithoutLinks, bool withCoupon, std::string_view link,
                             std::string_view token) const;

    // The longest remaining line of a deal text once its title, pictures, links and coupon lines
    // are gone; "" when nothing is left.
    static std::string recommendationText(std::string_view dealText);

    // At most n characters of a title, control characters dropped without counting.
    static std::string cutTitle(std::string_view title, int n);

    // Removes every line holding a token ("￥" or "《") and the first copy hint ("复制这条").
    static std::string stripTokenLines(std::string_view text);

    // Prefixes every line, empty ones included, with a code drawn from emoji; with skipImageLines
    // a line holding an image marker keeps its form.
    std::string addLineEmoji(std::string_view text, std::span<const std::string_view> emoji,
                             bool skipImageLines) const;

    // The text with its Taobao token framed by two random token emoji (the token's own marks
    // taken out); a text without a token, unchanged.
    std::string frameToken(std::string_view text) const;
    // Puts frameToken's text on the clipboard as Unicode text; a text without a token goes on as
    // plain text. False when the clipboard could not be written.
    bool emojiToken(std::string_view text) const;

    // One alternative of the bottom text (alternatives separated by "【分割】"); "" when the drawn
    // one, or the whole option, is blank.
    std::string bottomText(std::string_view bottomOption) const;

    // The lines that hold more than white space, joined with CR LF.
    static std::string dropBlankLines(std::string_view text);

    // Puts a text on the clipboard as plain text. False when the clipboard could not be written.
    bool copyPlainText(std::string_view text) const;

    // What ends a posted message: CR LF and the group's tail when it has one, else CR LF and a
    // drawn bottom text when that is not empty; then the activity text.
    std::string messageSuffix(std::string_view bottomOption, std::string_view groupTail,
                              std::string_view activityText) const;
    // The posted message: picture markup lines, CR LF, the channel text and the suffix; without
    // pictures the message starts with the channel text.
    static std::string postedMessage(std::string_view imageMarkup, std::string_view channelText,
                                     std::string_view suffix);

    // The local date and time written as #时间# shows it, e.g. 2018年3月3日9时5分.
    static std::string timeText(const LocalDateTime& t);
    // current − coupon, both read as numbers, rounded to 2 decimals in shortest form (19.9, 20).
    static std::string priceAfterCoupon(std::string_view currentPrice, std::string_view couponAmount);

private:
    // A uniform pick among the non-empty candidates; "" when there is none.
    std::string_view pick(std::span<const std::string_view> candidates) const;
    static std::string templateTitle(const TemplateValues& values);

    Clipboard& m_clipboard;
    const Clock& m_clock;
    Random& m_random;
};
