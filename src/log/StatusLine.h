#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct StatusLabel {
    std::string text;
    std::optional<Rgb> colour; // none: the window's normal text colour
    friend bool operator==(const StatusLabel&, const StatusLabel&) = default;
};

// The six labels along the bottom edge of the main window. Any thread may write a label; a view
// follows through the observers.
class StatusLine {
public:
    // Pause: the channels resting after a sign of risk control (empty while none does).
    enum class Label { Running, Alliance, Pool, Sent, CoolQ, Pause };
    static constexpr std::size_t kLabelCount = 6;

    static constexpr Rgb kDisconnectedColour{255, 0, 0};
    static constexpr Rgb kConnectedColour{0, 224, 128};

    StatusLine();

    // The control's object name, e.g. "标签_已运行".
    static std::string_view controlName(Label label);

    StatusLabel label(Label label) const;
    void setText(Label label, std::string text);
    void setText(Label label, std::string text, std::optional<Rgb> colour);

    // The texts this program writes into its own labels.
    void setRunningTime(std::int64_t hours, int minutes, int seconds);
    void setPoolCount(std::size_t rows);
    void setSentCount(std::int64_t sent);
    void setCoolqConnected(bool connected);

    // Observers run under the status line's lock, in the writing thread: keep them short and never
    // call back into the status line.
    using Observer = std::function<void(Label, const StatusLabel&)>;
    void addObserver(Observer observer);

private:
    void notify(Label label) const; // with m_mutex held

    mutable std::mutex m_mutex;
    std::array<StatusLabel, kLabelCount> m_labels;
    std::vector<Observer> m_observers;
};
