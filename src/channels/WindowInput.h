#pragma once

#include "platform/Desktop.h"
#include "platform/Waiter.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// A channel's clicks and keys for one client window, in the channel's input mode.
//
// Background: every event goes to the window alone; begin() asks the desktop to keep the user's
// keys and focus out of it until the object goes, and is refused when it cannot. Foreground:
// begin() activates the window
// and waits until it holds the keyboard focus; clicks are real clicks at the window's points
// and keys real keys, each pressed only while the window still holds the focus, so nothing is
// ever typed into another program.
class WindowInput {
public:
    static constexpr int kFocusPollMs = 100;
    static constexpr int kFocusWaitMs = 2000;

    enum class Start {
        Ready,
        Refused, // foreground: the window did not get the focus; background: see refusal()
        Stopped, // the run was stopped while waiting for it
    };

    WindowInput(Desktop& desktop, InputMode mode, WindowId window);
    ~WindowInput();
    WindowInput(const WindowInput&) = delete;
    WindowInput& operator=(const WindowInput&) = delete;

    Start begin(Waiter& waiter);
    // A left click at a client point; false when the window is gone.
    bool click(Point clientPoint);
    // Ctrl+V; false when the foreground window lost the focus (nothing was pressed).
    bool paste();
    // Ctrl+V that leaves nothing selected; false as paste.
    bool pasteAndClear();
    bool enter();
    // The send key: Enter alone goes as enter(); a chord with Control goes to the background window
    // as one key with the Control modifier.
    bool send(const std::vector<Key>& chord);
    // Empties the input box that has the focus: select all, then Delete. A draft left there (the
    // user's, or a message a stopped run left half entered) would otherwise go out with the next send.
    bool clearBox();
    // Keys pressed together (foreground only; background input has no chords).
    bool press(std::initializer_list<Key> chord);
    bool press(const std::vector<Key>& chord);

    InputMode mode() const { return m_mode; }
    // A key was refused because the window no longer held the focus.
    bool focusLost() const { return m_focusLost; }
    // Why the desktop refused background input, in the user's words; nullopt when it did not.
    const std::optional<std::string>& refusal() const { return m_refusal; }

private:
    bool focused() const;

    Desktop& m_desktop;
    const InputMode m_mode;
    const WindowId m_window;
    bool m_focusLost = false;
    bool m_background = false; // a background input session is open
    std::optional<std::string> m_refusal;
};
