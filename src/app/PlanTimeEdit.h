#pragma once

#include "engine/PlanTimeEditor.h"

#include <QLineEdit>

// 编辑框_定时时间: the plan's time of day as a two-field hour and minute editor. The keystroke rules
// are PlanTimeEditor's; the widget forwards clicks, keys, the spinner (wheel) and focus to it and
// shows its text and selected field.
class PlanTimeEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit PlanTimeEdit(QWidget* parent = nullptr);

    void setTime(int hour, int minute);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void display();

    PlanTimeEditor m_editor{0, 0};
};
