/*
 * Turns mouse, key, wheel and focus events into calls on m_editor and then redraws the line edit
 * from it. The editor holds the time and the selected field; the text in the QLineEdit is a copy
 * that display() writes. A handler that changes the editor therefore has to end in display().
 */
#include "app/PlanTimeEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

PlanTimeEdit::PlanTimeEdit(QWidget* parent) : QLineEdit(parent)
{
    setContextMenuPolicy(Qt::NoContextMenu);
    display();
}

void PlanTimeEdit::setTime(int hour, int minute)
{
    // A new editor starts without the old one's selection, so a field selected before is selected
    // again through focusIn().
    const bool focused = m_editor.selected() != PlanTimeEditor::Field::None;
    m_editor = PlanTimeEditor(hour, minute);
    if (focused)
        m_editor.focusIn();
    display();
}

void PlanTimeEdit::mousePressEvent(QMouseEvent* event)
{
    // setFocus() runs focusInEvent() first, so the click comes last and decides the field.
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    m_editor.click(cursorPositionAt(event->position().toPoint()));
    display();
}

void PlanTimeEdit::mouseMoveEvent(QMouseEvent*)
{
    // Dragging would select across both fields.
}

void PlanTimeEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void PlanTimeEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        m_editor.left();
        break;
    case Qt::Key_Right:
        m_editor.right();
        break;
    case Qt::Key_Up:
        m_editor.step(1);
        break;
    case Qt::Key_Down:
        m_editor.step(-1);
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        QLineEdit::keyPressEvent(event);
        return;
    default: {
        const QString typed = event->text();
        // Ignored keys go on to the parent widget.
        if (typed.isEmpty() || !typed.at(0).isPrint()) {
            event->ignore();
            return;
        }
        m_editor.type(typed.at(0).unicode());
        break;
    }
    }
    display();
}

void PlanTimeEdit::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta != 0)
        m_editor.step(delta > 0 ? 1 : -1);
    display();
}

void PlanTimeEdit::focusInEvent(QFocusEvent* event)
{
    // The base class may select the whole text on Tab, so display() has to follow it.
    QLineEdit::focusInEvent(event);
    m_editor.focusIn();
    display();
}

void PlanTimeEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    m_editor.focusOut();
    display();
}

void PlanTimeEdit::display()
{
    setText(QString::fromStdString(m_editor.text()));
    // setText() drops the selection, so it is set again afterwards.
    const PlanTimeEditor::Selection selection = m_editor.selection();
    if (selection.length > 0)
        setSelection(selection.start, selection.length);
    else
        deselect();
}
