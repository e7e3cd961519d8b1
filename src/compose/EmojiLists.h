#pragma once

#include <array>
#include <string_view>

// The emoji the channels put into messages. The chat clients show the bracketed codes as emoji;
// the token emoji are Unicode characters that frame a Taobao token.
namespace EmojiLists {

inline constexpr std::array<std::string_view, 53> kWeChat = {
    "[微笑]", "[色]",     "[得意]",   "[害羞]", "[调皮]", "[呲牙]", "[惊讶]",   "[酷]",     "[偷笑]",
    "[愉快]", "[傲慢]",   "[饥饿]",   "[憨笑]", "[悠闲]", "[奋斗]", "[嘘]",     "[疯了]",   "[鼓掌]",
    "[坏笑]", "[左哼哼]", "[右哼哼]", "[亲亲]", "[啤酒]", "[篮球]", "[乒乓]",   "[咖啡]",   "[饭]",
    "[玫瑰]", "[嘴唇]",   "[爱心]",   "[蛋糕]", "[闪电]", "[月亮]", "[太阳]",   "[礼物]",   "[拥抱]",
    "[握手]", "[胜利]",   "[勾引]",   "[爱你]", "[OK]",   "[爱情]", "[飞吻]",   "[跳跳]",   "[转圈]",
    "[磕头]", "[回头]",   "[跳绳]",   "[激动]", "[乱舞]", "[献吻]", "[左太极]", "[右太极]",
};

inline constexpr std::array<std::string_view, 46> kMobileTaobao = {
    "[微笑]",   "[害羞]",   "[吐舌头]", "[天使]",   "[爱慕]", "[跳舞]",   "[飞吻]",     "[恭喜发财]",
    "[加油]",   "[亲亲]",   "[花痴]",   "[偷笑]",   "[大笑]", "[小二]",   "[胜利]",     "[成交]",
    "[握手]",   "[爱心]",   "[玫瑰]",   "[流口水]", "[享受]", "[色情狂]", "[呆若木鸡]", "[思考]",
    "[迷惑]",   "[没钱了]", "[无聊]",   "[怀疑]",   "[嘘]",   "[小样]",   "[摇头]",     "[感冒]",
    "[尴尬]",   "[傻笑]",   "[财迷]",   "[露齿笑]", "[鼓掌]", "[钱]",     "[财神]",     "[惊声尖叫]",
    "[招财猫]", "[抱抱]",   "[飞机]",   "[时钟]",   "[红唇]", "[礼物]",
};

// Money bag, key, heavy check mark, musical note, mobile phone with arrow.
inline constexpr std::array<std::string_view, 5> kToken = {
    "\U0001F4B0", "\U0001F511", "\u2714", "\U0001F3B5", "\U0001F4F2",
};

} // namespace EmojiLists
