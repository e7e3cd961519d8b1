#pragma once

#include "platform/Clock.h"
#include "settings/ListFile.h"
#include "settings/SettingsStore.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A plan of 超级列表框_定时 (kept in the settings, saved as config/ds.qz): four text columns, the time
// of day "HH:MM", the kind, the message or a description, and the date it last fired.
class ScheduledPlan {
public:
    static constexpr std::size_t kColumns = 4;
    enum Column : std::size_t { Time = 0, Kind = 1, Content = 2, LastRun = 3 };

    // The list's column titles and widths, in column order.
    struct ColumnHead {
        std::string_view title;
        int width;
    };
    static constexpr std::array<ColumnHead, kColumns> kColumnHeads = {
        {{"时间", 80}, {"类型", 80}, {"消息内容", 490}, {"执行时间", 150}}};

    static constexpr std::string_view kStart = "开始发送";
    static constexpr std::string_view kStop = "停止发送";
    static constexpr std::string_view kMessage = "发送消息";
    static constexpr std::string_view kShutDown = "关闭电脑";
    static constexpr std::array<std::string_view, 4> kKinds = {kStart, kStop, kMessage, kShutDown};
    static constexpr std::string_view kNeverRun = "未执行";
    static constexpr std::string_view kMessagePrompt = "这里是定时消息,消息类型为发送消息时可以在此填写内容";

    // The row the editing controls describe: for 发送消息 the message, for the other kinds the time
    // followed by the kind's description sentence.
    static ListFile::Row row(std::string_view time, std::string_view kind, std::string_view message);

    // 添加定时: appends the row.
    static void add(SettingsStore& settings, std::string_view time, std::string_view kind,
                    std::string_view message);
    // 单击任务[点我删除]: deletes the row at index; false when there is none.
    static bool remove(SettingsStore& settings, std::size_t index);
    // Writes date into the last-run column of row index, provided the row still is the plan seen
    // (the user may have changed the list meanwhile). False when it is not.
    static bool stamp(SettingsStore& settings, std::size_t index, const ListFile::Row& seen,
                      const std::string& date);

    // A cell of a plan row; "" when the row is shorter.
    static std::string column(const ListFile::Row& plan, Column which);

    // The form of the last-run column: "2018年1月10".
    static std::string dateText(const LocalDateTime& t);
    // Hour and minute of a time text, read as numbers ("8:05" is 8 and 5); nullopt without ":".
    static std::optional<std::pair<int, int>> timeOf(std::string_view text);
    // Not yet run today, and now is the plan's hour and minute (seconds do not count).
    static bool isDue(const ListFile::Row& plan, const LocalDateTime& now);
};
