#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A top-level window, as a backend names it. 0 is never a window.
using WindowId = std::uint64_t;

struct Point {
    int x = 0;
    int y = 0;

    bool operator==(const Point&) const = default;
};

// Screen coordinates: (x, y) is the top-left corner.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
};

// Why the window manager keeps a listed window out of sight. Activating it brings it back.
enum class WindowHidden {
    No,
    Minimised,
    OtherWorkspace,
};

struct WindowInfo {
    WindowId id = 0;
    std::string className; // on X11 the class part of WM_CLASS
    std::string title;
    Rect frame;  // the whole window, on screen
    Rect client; // the client area, on screen; client point (0, 0) is (client.x, client.y)
    bool visible = true;
    std::string instanceName;               // on X11 the instance part of WM_CLASS; "" where there is none
    WindowHidden hidden = WindowHidden::No; // set only while visible is false
};

// How a channel's clicks and keys reach a client window.
enum class InputMode {
    Background, // sent to the one window; the user's cursor and keyboard stay free
    Foreground, // the window is activated, then the real cursor and keyboard act on it
};

// Keys of the chords the channels press.
enum class Key { Control, Shift, A, V, Enter, Backspace, Delete };

// The desktop the chat clients run on, and the input the channels give them.
//
// Background input goes to one window only and leaves the user's cursor and keyboard alone;
// foreground input is the real cursor and keyboard, delivered to whatever is under the cursor
// or has the keyboard focus. Nothing here reports whether the target reacted.
class Desktop {
public:
    virtual ~Desktop() = default;

    // Every top-level window, topmost first.
    virtual std::vector<WindowInfo> windows() const = 0;
    // The window's current state; nullopt once it is gone.
    virtual std::optional<WindowInfo> window(WindowId id) const = 0;

    // Moves the window's frame to screen point topLeft, keeping its size.
    virtual void move(WindowId id, Point topLeft) = 0;
    // Asks the window to close, as its close button would.
    virtual void close(WindowId id) = 0;
    // Asks for the window to be raised and given the keyboard focus. A window manager may
    // refuse or take its time: hasFocus tells when it happened.
    virtual void activate(WindowId id) = 0;
    // The keyboard focus is in the window (on it, on one of its children or on its frame).
    virtual bool hasFocus(WindowId id) const = 0;
    // What keeps input of that mode from reaching the clients, in the user's words; nullopt when
    // nothing does. Checked before posting starts.
    virtual std::optional<std::string> inputProblem(InputMode mode) const = 0;

    // A left click at a client point, delivered to the window without moving the cursor.
    virtual void backgroundClick(WindowId id, Point clientPoint) = 0;
    // Ctrl+V delivered to the window's focused control without touching the real keyboard.
    virtual void backgroundPaste(WindowId id) = 0;
    // Enter delivered to the window's focused control.
    virtual void backgroundEnter(WindowId id) = 0;
    // Pastes the clipboard into the window's focused control and clears what the paste left
    // selected, as a paste-then-clear message pair does.
    virtual void pasteAndClear(WindowId id) = 0;
    // One window's background input goes between these two calls. Clients may take the keyboard
    // focus on a sent click; meanwhile the user's keys are kept from them, and at the end the focus
    // goes back where it was, with what the user typed. nullopt when the input may go ahead; else
    // why it may not, in the user's words (another program holds the keyboard), and nothing is to
    // be sent. Every begin that returned nullopt is ended. Backends whose clients never take the
    // focus need neither.
    virtual std::optional<std::string> beginBackgroundInput(WindowId id)
    {
        (void)id;
        return std::nullopt;
    }
    virtual void endBackgroundInput() {}
    // A key delivered to the window's focused control with the chord's Control and Shift held:
    // {Control, Enter} is Ctrl+Enter, {Control, A} selects all, {Delete} deletes.
    virtual void backgroundKeys(WindowId id, const std::vector<Key>& chord) = 0;

    // Moves the real cursor to a screen point.
    virtual void moveCursor(Point screenPoint) = 0;
    // Moves the cursor to a screen point (when it is not there) and clicks the left button.
    virtual void foregroundClick(Point screenPoint) = 0;
    // Presses the keys in order, then releases them in the same order (Ctrl+V is {Control, V}).
    virtual void pressKeys(const std::vector<Key>& chord) = 0;
};
