/*
 * Answers questions from a queue of scripted integers, oldest first, and logs each question; one
 * mutex guards both lists.
 */
#include "platform/sim/SimMessageDialog.h"

int SimMessageDialog::ask(const std::string& text, bool withCancel, const std::string& title)
{
    std::lock_guard lock(m_mutex);
    m_questions.push_back({text, withCancel, title});
    int answer = kOk;
    if (!m_answers.empty()) {
        answer = m_answers.front();
        // A question without cancel uses up a scripted answer too, although its result stays kOk.
        m_answers.pop_front();
    }
    return withCancel ? answer : kOk;
}

void SimMessageDialog::setNextAnswer(int answer)
{
    std::lock_guard lock(m_mutex);
    m_answers.push_back(answer);
}

std::vector<SimQuestion> SimMessageDialog::questions() const
{
    std::lock_guard lock(m_mutex);
    return m_questions;
}
