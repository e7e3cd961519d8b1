#include "app/GuiMessageDialog.h"

#include "app/MessageDialogWindow.h"

#include <QApplication>
#include <QThread>

int GuiMessageDialog::ask(const std::string& text, bool withCancel, const std::string& title)
{
    {
        std::lock_guard lock(m_mutex);
        m_questions.push_back({text, withCancel, title});
        if (!m_nextAnswers.empty()) {
            const int answer = m_nextAnswers.front();
            m_nextAnswers.pop_front();
            return withCancel ? answer : kOk;
        }
    }
    if (QThread::currentThread() == qApp->thread()) {
        return show(text, withCancel, title);
    }
    int answer = kOk;
    QMetaObject::invokeMethod(
        qApp, [&] { answer = show(text, withCancel, title); }, Qt::BlockingQueuedConnection);
    return answer;
}

int GuiMessageDialog::show(const std::string& text, bool withCancel, const std::string& title)
{
    MessageDialogWindow window(QString::fromStdString(text), withCancel, QString::fromStdString(title),
                               m_parent.data());
    // Escape or closing the window counts as the dialog's way out: 取消 when offered.
    const int result = window.exec();
    if (result == kOk || !withCancel) {
        return kOk;
    }
    return kCancel;
}

void GuiMessageDialog::setParentWindow(QWidget* window)
{
    m_parent = window;
}

void GuiMessageDialog::setNextAnswer(int answer)
{
    std::lock_guard lock(m_mutex);
    m_nextAnswers.push_back(answer);
}

std::vector<GuiMessageDialog::Question> GuiMessageDialog::questions() const
{
    std::lock_guard lock(m_mutex);
    return m_questions;
}
