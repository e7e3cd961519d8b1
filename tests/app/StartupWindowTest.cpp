/*
 * Checks the two ways on from the startup window: entering the program and cleaning the cache. The
 * tests show a window, click its buttons and queue the answers to its dialogs beforehand. The
 * cleaner is a callback supplied by the test and runs off the UI thread, so a test that confirms a
 * clean shares atomics with it and keeps serving events until the clean button is enabled again.
 * Entering is blocked for as long as a clean runs.
 */
#include "app/StartupWindow.h"
#include "GuiTestSupport.h"
#include "app/GuiMessageDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <atomic>

namespace {

class StartupWindowTest : public ::testing::Test {
protected:
    StartupWindowTest() { ensureApplication(); }

    // The final 0 lets the animation end at once, and the event pass after show() carries that
    // out, so the returned window already shows its buttons. The cleaner may stay empty in tests
    // that never start a clean.
    std::unique_ptr<StartupWindow> makeWindow(StartupWindow::CacheCleaner cleaner = {})
    {
        auto window =
            std::make_unique<StartupWindow>("雪貂发单软件 — V 5.6", m_dialog, std::move(cleaner), 0);
        window->show();
        QApplication::processEvents();
        return window;
    }

    GuiMessageDialog m_dialog;
};

TEST_F(StartupWindowTest, ButtonsAppearAfterTheAnimationAndEnterOpensTheProgram)
{
    // 60000 keeps the animation running past the checks on this window; with 0 the buttons could
    // take its place.
    StartupWindow window("雪貂发单软件 — V 5.6", m_dialog, {}, 60000);
    window.show();
    EXPECT_EQ(window.size(), QSize(400, 300));
    EXPECT_TRUE(control<QWidget>(window, "图片框_动画")->isVisible());
    EXPECT_FALSE(control<QWidget>(window, "按钮_进入软件")->isVisible());
    saveArtifact(window, "startup-animation");

    auto revealed = makeWindow();
    auto* enter = control<QAbstractButton>(*revealed, "按钮_进入软件");
    EXPECT_TRUE(enter->isVisible());
    EXPECT_TRUE(control<QWidget>(*revealed, "按钮_清除缓存")->isVisible());
    EXPECT_FALSE(control<QWidget>(*revealed, "图片框_动画")->isVisible());
    saveArtifact(*revealed, "startup-buttons");

    int entered = 0;
    QObject::connect(revealed.get(), &StartupWindow::enterRequested, [&] { ++entered; });
    enter->click();
    EXPECT_EQ(entered, 1);
    // The button stays off after the first click, so the program can't be asked for twice.
    EXPECT_FALSE(enter->isEnabled());
}

TEST_F(StartupWindowTest, ConfirmedCacheCleaningReportsEachFileAndEnds)
{
    std::atomic<int> runs = 0;
    auto window = makeWindow([&](const std::function<void(const std::string&)>& status) {
        ++runs;
        status("删除：cache/api/1.qz");
    });
    // Two dialogs appear, so two answers are queued before the click: one for the question, one
    // for the closing notice.
    m_dialog.setNextAnswer(MessageDialog::kOk);
    m_dialog.setNextAnswer(MessageDialog::kOk);
    auto* clean = control<QAbstractButton>(*window, "按钮_清除缓存");
    clean->click();
    while (!clean->isEnabled()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(control<QLabel>(*window, "状态条")->text(), "删除缓存完成！");
    const auto questions = m_dialog.questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text, "是否删除缓存？删除后商品数据也会删除！");
    EXPECT_TRUE(questions[0].withCancel);
    EXPECT_EQ(questions[1].text, "删除缓存完成！");
    EXPECT_FALSE(questions[1].withCancel);
}

// The clean deletes the pool file and the memory files: a session opened meanwhile would lose them.
TEST_F(StartupWindowTest, EnteringWaitsUntilTheCacheCleaningHasEnded)
{
    std::atomic<bool> cleaning = false;
    std::atomic<bool> release = false;
    auto window = makeWindow([&](const auto&) {
        cleaning = true;
        cleaning.notify_all();
        release.wait(false);
    });
    int entered = 0;
    QObject::connect(window.get(), &StartupWindow::enterRequested, [&] { ++entered; });
    auto* clean = control<QAbstractButton>(*window, "按钮_清除缓存");
    auto* enter = control<QAbstractButton>(*window, "按钮_进入软件");
    m_dialog.setNextAnswer(MessageDialog::kOk);
    m_dialog.setNextAnswer(MessageDialog::kOk);

    clean->click();
    // Holds the UI thread until the cleaner has started, so the checks below fall inside the
    // clean. A cleaner called on this thread would block in release.wait before getting here.
    cleaning.wait(false);
    EXPECT_FALSE(enter->isEnabled());
    enter->click();
    EXPECT_EQ(entered, 0);

    // The store has to come before the notify: wait(false) goes on sleeping while the value is
    // still false.
    release = true;
    release.notify_all();
    while (!clean->isEnabled()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_TRUE(enter->isEnabled());
    enter->click();
    EXPECT_EQ(entered, 1);
}

TEST_F(StartupWindowTest, CancelledCacheCleaningDeletesNothing)
{
    // A plain int is enough, as the cleaner must not run at all here.
    int runs = 0;
    auto window = makeWindow([&](const auto&) { ++runs; });
    m_dialog.setNextAnswer(MessageDialog::kCancel);
    control<QAbstractButton>(*window, "按钮_清除缓存")->click();
    QApplication::processEvents();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(control<QLabel>(*window, "状态条")->text().isEmpty());
}

} // namespace
