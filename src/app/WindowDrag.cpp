#include "app/WindowDrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

WindowDrag::WindowDrag(QWidget& window) : m_window(window) {}

void WindowDrag::press(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    event->accept();
    QWindow* handle = m_window.windowHandle();
    if (handle != nullptr && handle->startSystemMove()) {
        return;
    }
    m_dragging = true;
    m_offset = event->globalPosition().toPoint() - m_window.frameGeometry().topLeft();
}

void WindowDrag::move(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        m_window.move(event->globalPosition().toPoint() - m_offset);
        event->accept();
    }
}

void WindowDrag::release()
{
    m_dragging = false;
}
