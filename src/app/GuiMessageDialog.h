#pragma once

#include "platform/MessageDialog.h"

#include <QPointer>
#include <QWidget>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

// MessageDialog shown as the program's own dialog, from any thread: a worker's question is
// carried to the UI thread and the worker waits for the answer.
class GuiMessageDialog : public MessageDialog {
public:
    struct Question {
        std::string text;
        bool withCancel = false;
        std::string title;
    };

    int ask(const std::string& text, bool withCancel = false,
            const std::string& title = std::string(kDefaultTitle)) override;

    // The window the dialog is centred on and blocks.
    void setParentWindow(QWidget* window);

    // Test hook: the next question is answered with answer instead of being shown.
    void setNextAnswer(int answer);
    // Every question asked so far, shown or answered by the hook.
    std::vector<Question> questions() const;

private:
    int show(const std::string& text, bool withCancel, const std::string& title);

    mutable std::mutex m_mutex;
    std::deque<int> m_nextAnswers;
    std::vector<Question> m_questions;
    QPointer<QWidget> m_parent;
};
