#include "GuiTestSupport.h"
#include "app/GuiMessageDialog.h"
#include "app/MessageDialogWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Clicks a button of every message dialog that shows up while it lives; it runs inside the
// dialog's own event loop.
class DialogClicker {
public:
    explicit DialogClicker(const char* buttonName)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [buttonName] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<MessageDialogWindow*>(top); dialog && dialog->isVisible()) {
                    control<QAbstractButton>(*dialog, buttonName)->click();
                }
            }
        });
        m_timer.start(5);
    }

private:
    QTimer m_timer;
};

TEST(MessageDialogTest, ButtonsAnswerFiveAndSix)
{
    ensureApplication();
    GuiMessageDialog dialog;
    {
        DialogClicker clicker("按钮_确定");
        EXPECT_EQ(dialog.ask("是否删除旧数据？", true), MessageDialog::kOk);
    }
    DialogClicker clicker("按钮_取消");
    EXPECT_EQ(dialog.ask("是否删除旧数据？", true), MessageDialog::kCancel);
}

TEST(MessageDialogTest, QuestionFromAWorkerIsShownOnTheUiThread)
{
    ensureApplication();
    GuiMessageDialog dialog;
    DialogClicker clicker("按钮_确定");
    std::atomic<int> answer = 0;
    std::thread worker([&] { answer = dialog.ask("删除缓存完成！"); });
    // The worker waits until the UI thread has shown the dialog and it was answered.
    while (answer == 0) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    worker.join();
    EXPECT_EQ(answer, MessageDialog::kOk);
}

TEST(MessageDialogTest, LayoutWithAndWithoutCancel)
{
    ensureApplication();
    MessageDialogWindow withCancel("是否删除所有数据？", true, "提示");
    EXPECT_EQ(withCancel.size(), QSize(500, 227));
    EXPECT_EQ(withCancel.windowTitle(), "提示");
    EXPECT_EQ(control<QLabel>(withCancel, "标签_提示标题")->text(), "提示");
    EXPECT_EQ(control<QAbstractButton>(withCancel, "按钮_确定")->text(), "确  定");
    EXPECT_EQ(control<QAbstractButton>(withCancel, "按钮_取消")->text(), "取 消");
    saveArtifact(withCancel, "message-dialog-question");

    MessageDialogWindow okOnly("删除缓存完成！", false, "提示");
    okOnly.show();
    auto* ok = control<QAbstractButton>(okOnly, "按钮_确定");
    EXPECT_FALSE(control<QAbstractButton>(okOnly, "按钮_取消")->isVisible());
    EXPECT_EQ(ok->x() + ok->width() / 2, 250);
    saveArtifact(okOnly, "message-dialog-message");
}

TEST(MessageDialogTest, ScriptedAnswerSkipsTheDialogButIsRecorded)
{
    ensureApplication();
    GuiMessageDialog dialog;
    dialog.setNextAnswer(MessageDialog::kCancel);
    EXPECT_EQ(dialog.ask("是否关闭软件？", true, "提示："), MessageDialog::kCancel);
    ASSERT_EQ(dialog.questions().size(), 1u);
    EXPECT_EQ(dialog.questions()[0].title, "提示：");
}

} // namespace
