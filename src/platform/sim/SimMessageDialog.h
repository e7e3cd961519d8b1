#pragma once

#include "platform/MessageDialog.h"

#include <deque>
#include <mutex>
#include <vector>

struct SimQuestion {
    std::string text;
    bool withCancel = false;
    std::string title;
};

// Answers from a script (kOk once the script is empty) and records every question. A question
// without cancel is always answered kOk.
class SimMessageDialog : public MessageDialog {
public:
    int ask(const std::string& text, bool withCancel = false,
            const std::string& title = std::string(kDefaultTitle)) override;

    void setNextAnswer(int answer);
    std::vector<SimQuestion> questions() const;

private:
    mutable std::mutex m_mutex;
    std::deque<int> m_answers;
    std::vector<SimQuestion> m_questions;
};
