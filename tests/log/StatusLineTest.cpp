/*
 * Checks the starting texts of the five labels, and that each setter formats its label and hands
 * the new value to a registered observer. The expected values are written out in full, so a change
 * to a wording, a count format or a colour has to be made here too.
 */
#include "log/StatusLine.h"

#include <gtest/gtest.h>

namespace {

using Label = StatusLine::Label;

TEST(StatusLine, StartsWithTheFiveLabelsAndTheirTexts)
{
    const struct {
        Label label;
        const char* name;
        const char* text;
        std::optional<Rgb> colour;
    } cases[] = {
        {Label::Running, "标签_已运行", "已运行：00:00:00", std::nullopt},
        {Label::Alliance, "标签_联盟", "联盟账号：未登录", std::nullopt},
        {Label::Pool, "标签_发送池", "发送池：0 条", std::nullopt},
        {Label::Sent, "标签_已发", "已发：0 条", std::nullopt},
        {Label::CoolQ, "标签_酷Q", "酷Q状态：未连接", Rgb{255, 0, 0}},
    };
    const StatusLine line;
    for (const auto& c : cases) {
        EXPECT_EQ(StatusLine::controlName(c.label), c.name);
        EXPECT_EQ(line.label(c.label), (StatusLabel{c.text, c.colour})) << c.name;
    }
}

TEST(StatusLine, WritesItsOwnTextsAndTellsObservers)
{
    StatusLine line;
    std::vector<std::pair<Label, StatusLabel>> seen;
    // The observer copies each value as it is told, so seen keeps the order of the calls, and the
    // comparison below fails on a missing, extra or reordered notification.
    line.addObserver([&](Label label, const StatusLabel& value) { seen.emplace_back(label, value); });

    line.setPoolCount(12);
    line.setSentCount(3);
    line.setCoolqConnected(true);
    line.setText(Label::Alliance, "联盟账号：登录失败");
    line.setCoolqConnected(false);

    const std::vector<std::pair<Label, StatusLabel>> expected = {
        {Label::Pool, {"发送池：12 条", std::nullopt}},
        {Label::Sent, {"已发：3 条", std::nullopt}},
        {Label::CoolQ, {"酷Q状态：已连接", Rgb{0, 224, 128}}},
        {Label::Alliance, {"联盟账号：登录失败", std::nullopt}},
        {Label::CoolQ, {"酷Q状态：未连接", Rgb{255, 0, 0}}},
    };
    EXPECT_EQ(seen, expected);
}

} // namespace
