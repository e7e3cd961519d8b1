#pragma once

#include "platform/Clock.h"
#include "platform/Desktop.h"
#include "platform/sim/SimClipboard.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A message a simulated chat client sent into a group.
struct SimMessage {
    std::string client; // SimDesktop::kQq or SimDesktop::kWeChat
    std::string group;
    std::string text;                  // the text pieces, joined
    std::vector<std::string> pictures; // picture paths, in order
    std::int64_t at = 0;               // virtual time of the send
};

// One input primitive as the desktop received it.
struct SimInput {
    std::int64_t at = 0;
    std::string action;  // the Desktop operation's name, e.g. "backgroundClick", "pressKeys"
    WindowId window = 0; // the window it reached (0: none)
    Point point;         // client point of a click
    std::string detail;  // the chord of pressKeys, e.g. "Control+V"
};

// An in-memory desktop with simulated Linux QQ and WeChat clients that react only to the input a
// real client would act on, so a wrong click point, a missing Enter, a paste into the wrong
// window or a clipboard format no Linux program reads sends nothing.
//
// Controls answer a click within kTolerance of their point (client coordinates, w and h the
// client size):
//   QQ chat window (class "QQ", titled with the group): input box (300, h - 80).
//   WeChat main window (class "wechat", "微信"): search box (200, 30), first search hit
//     (150, 125), and for the chat opened from the hit: input box (w - 200, h - 80), send
//     button (w - 50, h - 25).
//   WeChat chat window (class "wechat", titled with the group): input box and send button as
//     above.
// A click elsewhere takes the focus off the input box. A paste (pasteAndClear, backgroundPaste,
// or Ctrl+V to the foreground window) goes into the focused input box. As with a real client,
// the clipboard is read after the key: kClipboardReadDelayMs later, or before the client takes
// its next input, whichever comes first (it handles its input in order), and that read gets
// what the clipboard holds then; a paste with no focused box reads nothing. It inserts what a
// Linux client reads from the clipboard: the text and pictures of text/html when it holds pictures
// (each must decode; see setHtmlPictures), else the image/png picture followed by text/plain
// when that is not blank, else text/plain. A
// custom format alone inserts nothing. What a box holds stays there until it is sent, so text
// left unsent goes out with the next send; Ctrl+A selects all of a focused box, and Delete or
// Backspace then empties it (a paste replaces the selection). The client's send key (see
// setSendKeys) to the focused input box, or a click on WeChat's send button, sends what the box
// holds; the other Enter chords add a line break; sending an empty box does nothing. WeChat's search box
// takes pasted text and Backspace; its first hit is the first of the main window's groups whose
// name contains the search text. Foreground clicks go to the topmost visible window under the
// point and make it the foreground window; foreground keys go to the foreground window.
// Activation makes a window the foreground window unless it refuses activation.
class SimDesktop : public Desktop {
public:
    static constexpr const char* kQq = "QQ";
    static constexpr const char* kWeChat = "WeChat";
    static constexpr const char* kQqClass = "QQ";
    static constexpr const char* kQqInstance = "qq";
    static constexpr const char* kWeChatMainClass = "wechat";
    static constexpr const char* kWeChatChatClass = "wechat";
    static constexpr Point kTolerance{30, 20};
    static constexpr int kTitleBarHeight = 30;
    static constexpr std::int64_t kCloseMs = 100;
    static constexpr std::int64_t kClipboardReadDelayMs = 300;

    SimDesktop(const Clock& clock, SimClipboard& clipboard);
    ~SimDesktop() override;
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    // Building the world. Each new window opens on top, cascaded from the screen's corner.
    WindowId addWindow(const std::string& className, const std::string& title, int width, int height);
    WindowId openQqChat(const std::string& group, int width = 560, int height = 520);
    // QQ's merged chat window, e.g. "群A等3个会话"; it takes no input.
    WindowId openQqMerged(const std::string& title);
    WindowId openWeChatMain(const std::vector<std::string>& groups, int width = 850, int height = 620);
    WindowId openWeChatChat(const std::string& group, int width = 640, int height = 560);
    void setVisible(WindowId id, bool visible);
    // The window manager keeps the window out of sight (minimised, or on another workspace)
    // until it is activated, which shows it again.
    void hideByWindowManager(WindowId id, WindowHidden why);
    // The window stays where it is when activated, as under a window manager that refuses to
    // hand it the focus; foreground keys then go to whatever had it.
    void refuseActivation(WindowId id, bool refuse = true);
    // Another program holds the keyboard: background input is refused with why (nullopt: free).
    void holdKeyboard(std::optional<std::string> why);
    // Whether the clients take pictures from pasted HTML (they do unless told otherwise) or
    // only its text, as some clients do.
    void setHtmlPictures(bool taken);
    // From now on the clients keep a copy of every picture pasted into a chat in folder, as real
    // clients do; the delivered messages name the copies, which stay when the program deletes
    // its own files (a pool clean-up empties its picture cache). By default they name the
    // pasted files themselves.
    void keepPicturesIn(std::filesystem::path folder);
    // What inputProblem answers for the mode; nullopt: nothing.
    void setInputProblem(InputMode mode, std::optional<std::string> problem);
    // A window asked to close stays listed, and takes input, for ms of virtual time before it
    // goes, as a client that takes its time over the request (by default kCloseMs; 0: at once).
    void setCloseDelay(std::int64_t ms);
    // Moves every control of the window by offset inside its client area, as a client update
    // that rearranges its layout would; clicks at the usual points then miss.
    void shiftLayout(WindowId id, Point offset);
    // The chord that sends in the client's chat windows (client kQq or kWeChat; {Enter} unless
    // told otherwise). Enter, Ctrl+Enter and Shift+Enter that are not it add a line break.
    void setSendKeys(const std::string& client, const std::vector<Key>& chord);

    // Inspection.
    std::vector<SimMessage> delivered() const;
    std::vector<SimMessage> delivered(const std::string& group) const;
    std::vector<SimInput> inputs() const;
    WindowId foreground() const;
    Point cursor() const;
    // The text in the window's input box (and "[picture]" for each picture).
    std::string draft(WindowId id) const;
    std::string searchText(WindowId id) const;
    // The user empties the window's input box by hand (a stopped run can leave a message half
    // entered, which the next send would carry along).
    void clearDraft(WindowId id);
    // The user types text into the window's input box and leaves it there unsent.
    void typeDraft(WindowId id, const std::string& text);
    // The group a WeChat main window shows; "" before a search hit opened one.
    std::string openChat(WindowId id) const;

    // Desktop.
    std::vector<WindowInfo> windows() const override;
    std::optional<WindowInfo> window(WindowId id) const override;
    void move(WindowId id, Point topLeft) override;
    void close(WindowId id) override;
    void activate(WindowId id) override;
    bool hasFocus(WindowId id) const override;
    std::optional<std::string> inputProblem(InputMode mode) const override;
    void backgroundClick(WindowId id, Point clientPoint) override;
    void backgroundPaste(WindowId id) override;
    void backgroundEnter(WindowId id) override;
    void pasteAndClear(WindowId id) override;
    void moveCursor(Point screenPoint) override;
    void foregroundClick(Point screenPoint) override;
    void pressKeys(const std::vector<Key>& chord) override;
    void backgroundKeys(WindowId id, const std::vector<Key>& chord) override;
    std::optional<std::string> beginBackgroundInput(WindowId id) override;

private:
    enum class Kind { Plain, QqChat, QqMerged, WeChatMain, WeChatChat };
    enum class Focus { None, Input, Search };
    struct Part {
        bool picture = false;
        std::string value;
    };
    struct SimWindow {
        WindowInfo info;
        Kind kind = Kind::Plain;
        Focus focus = Focus::None;
        bool allSelected = false;
        std::vector<Part> draft;
        std::string search;
        std::string chat; // WeChat main window: the opened group
        std::vector<std::string> groups;
        Point layoutShift;
        bool refusesActivation = false;
        std::optional<std::int64_t> closesAt; // virtual time it goes, once asked to close
    };

    WindowId addLocked(Kind kind, const std::string& className, const std::string& title, int width,
                       int height, const std::string& instanceName = {});
    // Windows whose close has taken effect are passed over (and dropped at the next close).
    bool goneLocked(const SimWindow& w) const;
    SimWindow* find(WindowId id);
    const SimWindow* find(WindowId id) const;
    void record(const std::string& action, WindowId id, Point point = {}, const std::string& detail = {});
    void raise(WindowId id);

    void click(SimWindow& w, Point p);
    // A paste key: the client reads the clipboard later (readPastes).
    void pasteKey(WindowId id, bool clear);
    // The clients read for the pastes still waiting: every one (the client is about to take its
    // next input, or someone looks at it), or those whose read has fallen due by now.
    void readPastes(bool every);
    void paste(SimWindow& w);
    // A key chord (as chordName names it) to a window that takes input.
    void key(SimWindow& w, const std::string& name);
    void enter(SimWindow& w);
    void backspace(SimWindow& w);
    void send(SimWindow& w);
    std::vector<Part> clipboardParts() const;
    // A copy of the pasted picture in m_pictureFolder; the path itself when it cannot be copied.
    std::string keepPicture(const std::string& path);
    static bool hits(Point p, Point control);
    static bool takesInput(const SimWindow& w);

    struct PendingPaste {
        WindowId window = 0;
        std::int64_t due = 0;
        bool clear = false; // the selection the paste leaves is dropped
    };

    const Clock& m_clock;
    SimClipboard& m_clipboard;
    std::vector<PendingPaste> m_pendingPastes;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_keyboardHeld;
    std::vector<SimWindow> m_windows; // topmost first
    WindowId m_nextId = 0x100;
    int m_opened = 0;
    WindowId m_foreground = 0;
    Point m_cursor;
    std::vector<SimMessage> m_delivered;
    std::filesystem::path m_pictureFolder;
    std::size_t m_keptPictures = 0;
    std::vector<SimInput> m_inputs;
    bool m_htmlPictures = true;
    std::string m_qqSendKeys = "Enter";
    std::string m_weChatSendKeys = "Enter";
    std::int64_t m_closeDelayMs = kCloseMs;
    std::optional<std::string> m_inputProblems[2];
};
