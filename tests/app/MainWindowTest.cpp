#include "app/MainWindow.h"
#include "GuiTestSupport.h"
#include "app/GuiMessageDialog.h"
#include "fakes/FakeClock.h"
#include "log/ActivityLog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest()
    {
        ensureApplication();
        m_clock.set({2018, 1, 10, 14, 5, 9, 0, 3});
        m_window = std::make_unique<MainWindow>(m_log, m_dialog);
        m_window->show();
    }

    QAbstractButton* button(const char* name) { return control<QAbstractButton>(*m_window, name); }
    QWidget* widget(const char* name) { return control<QWidget>(*m_window, name); }

    FakeClock m_clock;
    ActivityLog m_log{m_clock};
    GuiMessageDialog m_dialog;
    std::unique_ptr<MainWindow> m_window;
};

constexpr const char* kHeaderButtons[] = {"图形按钮_首页", "图形按钮_数据", "图形按钮_文案", "图形按钮_群发",
                                          "图形按钮_订单", "图形按钮_工具", "图形按钮_设置", "图形按钮_联盟"};

TEST_F(MainWindowTest, HeaderButtonSelectsItsPageAndDisablesOnlyItself)
{
    EXPECT_EQ(m_window->size(), QSize(852, 704));
    EXPECT_TRUE(m_window->windowFlags() & Qt::FramelessWindowHint);
    auto* pages = control<QStackedWidget>(*m_window, "选择夹_主");
    for (int page = 7; page >= 0; --page) {
        button(kHeaderButtons[page])->click();
        EXPECT_EQ(pages->currentIndex(), page);
        for (int other = 0; other < 8; ++other) {
            EXPECT_EQ(button(kHeaderButtons[other])->isEnabled(), other != page)
                << "page " << page << ", button " << other;
        }
    }
}

TEST_F(MainWindowTest, SubPageButtonShowsItsPageAndTakesTheHighlight)
{
    auto* basic = new QWidget;
    auto* bottom = new QWidget;
    m_window->setSubPage("超级按钮_基本设置", basic);
    m_window->setSubPage("超级按钮_底部文字", bottom);
    auto* settings = control<QStackedWidget>(*m_window, "选择夹_设置");
    button("图形按钮_设置")->click();
    EXPECT_EQ(settings->currentWidget(), basic);

    button("超级按钮_底部文字")->click();
    EXPECT_EQ(settings->currentWidget(), bottom);
    EXPECT_TRUE(button("超级按钮_底部文字")->isChecked());
    EXPECT_FALSE(button("超级按钮_基本设置")->isChecked());

    button("超级按钮_基本设置")->click();
    EXPECT_EQ(settings->currentWidget(), basic);
    EXPECT_FALSE(button("超级按钮_底部文字")->isChecked());
    saveArtifact(*m_window, "main-settings-empty");
}

TEST_F(MainWindowTest, LogToggleEnlargesTheLogAndHidesTheControlsBesideIt)
{
    auto* log = control<QTableView>(*m_window, "超级列表框_日记");
    QAbstractButton* toggle = button("按钮_日记操作");
    const std::array controls = {widget("按钮_开始发送"), widget("按钮_保存配置"), widget("选择框_定时")};
    const auto shown = [&controls] {
        return std::ranges::all_of(controls, [](QWidget* w) { return w->isVisible(); });
    };
    const auto hidden = [&controls] {
        return std::ranges::none_of(controls, [](QWidget* w) { return w->isVisible(); });
    };
    EXPECT_TRUE(shown());
    EXPECT_EQ(log->geometry().top(), 538);
    EXPECT_EQ(log->columnWidth(0), 154);
    EXPECT_EQ(log->columnWidth(1), 540);

    toggle->click();
    EXPECT_EQ(toggle->text(), "收起");
    EXPECT_EQ(log->geometry(), QRect(log->x(), 84, 834, 550));
    EXPECT_EQ(log->columnWidth(1), 640);
    EXPECT_EQ(toggle->y(), 84);
    EXPECT_TRUE(hidden());
    saveArtifact(*m_window, "main-log-enlarged");

    // While enlarged, only 首页 brings the controls back.
    button("图形按钮_设置")->click();
    EXPECT_TRUE(hidden());
    button("图形按钮_首页")->click();
    EXPECT_TRUE(shown());

    toggle->click();
    EXPECT_EQ(toggle->text(), "展开");
    EXPECT_EQ(log->geometry(), QRect(log->x(), 538, 734, 96));
    EXPECT_EQ(log->columnWidth(1), 540);
    EXPECT_EQ(toggle->y(), 538);
    EXPECT_TRUE(shown());
}

TEST_F(MainWindowTest, LogLinesFromAnyThreadReachTheView)
{
    auto* log = control<QTableView>(*m_window, "超级列表框_日记");
    std::thread worker([this] {
        m_log.add("第一行");
        m_log.add("第二行");
    });
    worker.join();
    QCoreApplication::processEvents();
    ASSERT_EQ(log->model()->rowCount(), 2);
    EXPECT_EQ(log->model()->index(0, 0).data().toString(), "2018/1/10 02:05:09");
    EXPECT_EQ(log->model()->index(0, 1).data().toString(), "第二行");
    EXPECT_EQ(log->model()->headerData(1, Qt::Horizontal).toString(), "事件内容");
    saveArtifact(*m_window, "main-home");
}

TEST_F(MainWindowTest, MinimiseAndRestoreRequestsComeFromAnyThread)
{
    std::thread([this] { m_window->requestWindowState(1); }).join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_window->isMinimized());
    std::thread([this] { m_window->requestWindowState(2); }).join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_window->isMinimized());
    EXPECT_TRUE(m_window->isVisible());
}

TEST_F(MainWindowTest, CloseQuestionDecidesWhetherTheWindowCloses)
{
    int confirmed = 0;
    m_window->setCloseConfirmedHandler([&] { ++confirmed; });

    m_dialog.setNextAnswer(MessageDialog::kCancel);
    EXPECT_FALSE(m_window->close());
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(confirmed, 0);

    m_dialog.setNextAnswer(MessageDialog::kOk);
    EXPECT_TRUE(m_window->close());
    EXPECT_EQ(confirmed, 1);

    const auto questions = m_dialog.questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text, "是否关闭软件？");
    EXPECT_EQ(questions[0].title, "提示：");
    EXPECT_TRUE(questions[0].withCancel);
}

} // namespace
