#pragma once

#include <string>

// The keystroke logic of 编辑框_定时时间, a two-field "HH:MM" editor: the hour field is characters
// 0-1 of the text, the minute field characters 3-4, and one field is selected while the box has
// the focus. The widget forwards its events here and shows text() with selection().
class PlanTimeEditor {
public:
    enum class Field { None, Hour, Minute };

    struct Selection {
        int start = 0;
        int length = 0;
    };

    PlanTimeEditor(int hour, int minute);

    std::string text() const;
    Field selected() const { return m_selected; }
    // The selected field's characters; length 0 when nothing is selected.
    Selection selection() const;
    int hour() const { return m_hour; }
    int minute() const { return m_minute; }

    void focusIn();
    void focusOut();
    // A mouse click that put the caret at position (0 = before the first character).
    void click(int caretPosition);
    void left();
    void right();
    // Up and down arrows and the spinner: one more or less, wrapping within the field's range.
    void step(int delta);
    // A typed character: a digit is appended to the selected field's two digits, and when the
    // result is out of the field's range the field becomes that digit alone. Any other character
    // counts as the digit 0.
    void type(char32_t character);

private:
    int& value();
    int limit() const;
    void selectHourIfNone();

    int m_hour;
    int m_minute;
    Field m_selected = Field::None;
};
