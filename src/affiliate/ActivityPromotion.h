#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

// The data side of the activity-promotion window "活动推广": a text (编辑框_活动文案) whose event
// link, made with each group's own position, ends every product message while the promotion is
// on (按钮_开启关闭). The state lives in config/huodong.qz (section 推广, key 是否开启) and the text
// in config/huodongwenan.qz, both GBK; start-up deletes both, so every session starts with the
// promotion off.
//
// The window and the send engine use it from their own threads; each call is one step.
class ActivityPromotion {
public:
    static constexpr std::string_view kStartText = "双十二来啦，我们一起抢红包吧！";
    static constexpr std::string_view kEmptyTextMessage = "请设置双十一推广文案！";
    static constexpr std::string_view kStateFile = "huodong.qz";
    static constexpr std::string_view kTextFile = "huodongwenan.qz";

    // What the window shows.
    struct View {
        std::string text; // 编辑框_活动文案
        bool on = false;
        std::string_view caption() const { return on ? "关闭活动" : "开启活动"; }
    };
    // What pressing 按钮_开启关闭 did: the new view, and the message to show ("" for none).
    struct Toggle {
        View view;
        std::string message;
    };

    explicit ActivityPromotion(std::filesystem::path configDir);

    // Start-up: deletes both files.
    void reset();
    // The window opens: the saved text (the start text when none was saved) and, when the saved
    // state is on, the promotion on with that text.
    View open();
    Toggle toggle(std::string_view boxText);
    // The text was edited: while on, it becomes the promotion text at once. Saving it waits for
    // saveEditedText(), so typing does not write the file at every key.
    void textEdited(std::string_view boxText);
    // Saves an edited text not saved yet.
    void saveEditedText();

    bool isOn() const;
    // The promotion text; "" while off.
    std::string text() const;

private:
    std::filesystem::path stateFile() const { return m_dir / kStateFile; }
    std::filesystem::path textFile() const { return m_dir / kTextFile; }
    void saveState(bool on) const;
    void saveText(std::string_view text) const;
    // Called with the lock held.
    void saveUnsavedText();

    std::filesystem::path m_dir;
    mutable std::mutex m_mutex;
    bool m_on = false;
    std::string m_text;
    bool m_textUnsaved = false;
};
