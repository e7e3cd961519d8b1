#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// Moves a borderless window while the left button is held on its free area. Asks the window
// system first (it knows about screen edges and snapping) and moves by hand where it cannot.
class WindowDrag {
public:
    explicit WindowDrag(QWidget& window);

    void press(QMouseEvent* event);
    void move(QMouseEvent* event);
    void release();

private:
    QWidget& m_window;
    bool m_dragging = false;
    QPoint m_offset;
};
