#pragma once

#include "log/SentCounter.h"
#include "log/StatusLine.h"
#include "platform/Clock.h"

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct LogRow {
    std::string time; // "时间"
    std::string text; // "事件内容"
};

// What one add() did to the list: a row inserted on top, or (cleared) the list emptied and
// the clean-up row inserted.
struct LogChange {
    bool cleared = false;
    LogRow row;
};

// The user's activity log (超级列表框_日记): newest line first, at most 99 rows. Callable
// from any thread; one lock makes each add(), with its observers and the refresh of the
// status line's sent count, one step.
class ActivityLog {
public:
    static constexpr std::size_t kMaxRows = 100;
    static constexpr std::string_view kCleanupText = "日记数据过多，已进行自动清理！";

    explicit ActivityLog(const Clock& clock);
    // Every line also shows the engine's sent count in 标签_已发.
    ActivityLog(const Clock& clock, StatusLine& statusLine, const SentCounter& sentCounter);

    void add(std::string_view text);
    std::vector<LogRow> rows() const;
    std::size_t size() const;

    // Observers run under the log's lock, in the adding thread: keep them short and never
    // call back into the log (a view posts the change to its own thread).
    using Observer = std::function<void(const LogChange&)>;
    void addObserver(Observer observer);
    // Adds observer and returns the rows already there, oldest first, in one step: nothing is
    // missed or seen twice.
    std::vector<LogRow> follow(Observer observer);

    // "yyyy/M/d hh:mm:ss" with the hour on the 12-hour clock and no AM/PM marker.
    static std::string formatTime(const LocalDateTime& t);

private:
    const Clock& m_clock;
    StatusLine* m_statusLine = nullptr;
    const SentCounter* m_sentCounter = nullptr;
    mutable std::mutex m_mutex;
    std::vector<LogRow> m_rows; // oldest first, so an add is a push_back
    std::vector<Observer> m_observers;
};
