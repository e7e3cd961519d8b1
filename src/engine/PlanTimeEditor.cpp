#include "engine/PlanTimeEditor.h"

#include <cstdio>

namespace {

constexpr int kLastHour = 23;
constexpr int kLastMinute = 59;
constexpr int kHourFieldEnd = 3; // a caret before this position selects the hour

} // namespace

PlanTimeEditor::PlanTimeEditor(int hour, int minute)
    : m_hour(hour < 0 || hour > kLastHour ? 0 : hour),
      m_minute(minute < 0 || minute > kLastMinute ? 0 : minute)
{
}

std::string PlanTimeEditor::text() const
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", m_hour, m_minute);
    return buffer;
}

PlanTimeEditor::Selection PlanTimeEditor::selection() const
{
    switch (m_selected) {
    case Field::Hour:
        return {0, 2};
    case Field::Minute:
        return {3, 2};
    case Field::None:
        break;
    }
    return {};
}

void PlanTimeEditor::focusIn()
{
    selectHourIfNone();
}

void PlanTimeEditor::focusOut()
{
    m_selected = Field::None;
}

void PlanTimeEditor::click(int caretPosition)
{
    m_selected = caretPosition < kHourFieldEnd ? Field::Hour : Field::Minute;
}

void PlanTimeEditor::left()
{
    m_selected = Field::Hour;
}

void PlanTimeEditor::right()
{
    m_selected = m_selected == Field::None ? Field::Hour : Field::Minute;
}

void PlanTimeEditor::step(int delta)
{
    selectHourIfNone();
    const int range = limit() + 1;
    value() = ((value() + delta) % range + range) % range;
}

void PlanTimeEditor::type(char32_t character)
{
    selectHourIfNone();
    const int digit = character >= U'0' && character <= U'9' ? static_cast<int>(character - U'0') : 0;
    const int appended = value() * 10 + digit;
    value() = appended > limit() ? digit : appended;
}

int& PlanTimeEditor::value()
{
    return m_selected == Field::Minute ? m_minute : m_hour;
}

int PlanTimeEditor::limit() const
{
    return m_selected == Field::Minute ? kLastMinute : kLastHour;
}

void PlanTimeEditor::selectHourIfNone()
{
    if (m_selected == Field::None)
        m_selected = Field::Hour;
}
