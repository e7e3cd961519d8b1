#pragma once

#include "platform/MessageDialog.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

// Answers each question with the next scripted answer (确定 when the script has run out) and keeps
// the questions.
class ScriptedDialog : public MessageDialog {
public:
    explicit ScriptedDialog(std::deque<int> answers = {}) : m_answers(std::move(answers)) {}

    // A new script; the questions so far are forgotten.
    void answer(std::deque<int> answers)
    {
        std::lock_guard lock(m_mutex);
        m_answers = std::move(answers);
        questions.clear();
        titles.clear();
    }

    int ask(const std::string& text, bool withCancel, const std::string& title) override
    {
        std::lock_guard lock(m_mutex);
        questions.push_back(text);
        titles.push_back(title);
        if (!withCancel || m_answers.empty()) {
            return kOk;
        }
        const int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

    std::vector<std::string> questions;
    std::vector<std::string> titles;

private:
    std::mutex m_mutex;
    std::deque<int> m_answers;
};
