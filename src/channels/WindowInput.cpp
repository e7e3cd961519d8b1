#include "channels/WindowInput.h"

#include <vector>

WindowInput::WindowInput(Desktop& desktop, InputMode mode, WindowId window)
    : m_desktop(desktop), m_mode(mode), m_window(window)
{
}

WindowInput::~WindowInput()
{
    if (m_background)
        m_desktop.endBackgroundInput();
}

WindowInput::Start WindowInput::begin(Waiter& waiter)
{
    if (m_mode == InputMode::Background) {
        if (m_background)
            return Start::Ready;
        m_refusal = m_desktop.beginBackgroundInput(m_window);
        if (m_refusal)
            return Start::Refused;
        m_background = true;
        return Start::Ready;
    }
    m_desktop.activate(m_window);
    // A window manager takes its time over the request, or refuses it.
    for (int waited = 0; !focused(); waited += kFocusPollMs) {
        if (waited >= kFocusWaitMs)
            return Start::Refused;
        if (!waiter.wait(kFocusPollMs))
            return Start::Stopped;
    }
    return Start::Ready;
}

bool WindowInput::click(Point clientPoint)
{
    if (m_mode == InputMode::Background) {
        m_desktop.backgroundClick(m_window, clientPoint);
        return m_desktop.window(m_window).has_value();
    }
    const std::optional<WindowInfo> info = m_desktop.window(m_window);
    if (!info)
        return false;
    m_desktop.foregroundClick({info->client.x + clientPoint.x, info->client.y + clientPoint.y});
    return true;
}

bool WindowInput::paste()
{
    if (m_mode == InputMode::Background) {
        m_desktop.backgroundPaste(m_window);
        return true;
    }
    return press({Key::Control, Key::V});
}

bool WindowInput::pasteAndClear()
{
    if (m_mode == InputMode::Background) {
        m_desktop.pasteAndClear(m_window);
        return true;
    }
    return press({Key::Control, Key::V});
}

bool WindowInput::enter()
{
    if (m_mode == InputMode::Background) {
        m_desktop.backgroundEnter(m_window);
        return true;
    }
    return press({Key::Enter});
}

bool WindowInput::send(const std::vector<Key>& chord)
{
    if (chord == std::vector<Key>{Key::Enter})
        return enter();
    if (m_mode == InputMode::Background) {
        m_desktop.backgroundKeys(m_window, chord);
        return true;
    }
    return press(chord);
}

bool WindowInput::clearBox()
{
    if (m_mode == InputMode::Background) {
        m_desktop.backgroundKeys(m_window, {Key::Control, Key::A});
        m_desktop.backgroundKeys(m_window, {Key::Delete});
        return true;
    }
    return press({Key::Control, Key::A}) && press({Key::Delete});
}

bool WindowInput::press(std::initializer_list<Key> chord)
{
    return press(std::vector<Key>(chord));
}

bool WindowInput::press(const std::vector<Key>& chord)
{
    if (!focused()) {
        m_focusLost = true;
        return false;
    }
    m_desktop.pressKeys(chord);
    return true;
}

bool WindowInput::focused() const
{
    return m_desktop.hasFocus(m_window);
}
