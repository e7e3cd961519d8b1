/*
 * Drives the real program window and its order page through clicks, with a simulated platform and
 * a fake alliance server behind it. The fixture writes a configuration that points at the fake,
 * starts the application, waits until it has loaded and opens the page. Tests then usually log in,
 * press the read button and check the label, the two table models, the log or the recorded
 * dialogs. The work finishes outside the click, so the helpers pump events until a visible
 * condition holds; login has to come before a read.
 */
#include "app/OrdersPage.h"
#include "GuiTestSupport.h"
#include "TestPlatform.h"
#include "affiliate/AllianceSession.h"
#include "app/Application.h"
#include "app/GuiMessageDialog.h"
#include "app/MainSession.h"
#include "app/MainWindow.h"
#include "app/OrderListModel.h"
#include "app/PositionEarningsModel.h"
#include "fakes/FakeAlliance.h"
#include "settings/FileUtil.h"
#include "settings/Settings.h"
#include "text/TextUtil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Shown until the first read succeeds. Its wording and spacing differ from the totals label that
// replaces it, so the two cannot be mistaken for each other.
constexpr const char* kInitialLabel = "订单数：0 结算：0 付款：0 失效：0 成功：0 收入：0";
// The totals of the fake's standard workbook: 2 + 2 + 1 + 1 states make the six orders, and the
// amounts leave the invalid order out.
constexpr const char* kAllOrders =
    "总订单数：6  结算订单数：2  付款订单数：2  付款金额：155.69  失效订单数：1  "
    "成功订单数：1  预估总收入：31.63";

// Yields an empty string if the file cannot be opened. The unnamed namespace keeps it apart from
// functions of the same name in other test sources.
std::string fixture(const char* name)
{
    std::ifstream in(fs::path(XD_FIXTURES) / "orders" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The program with its 订单 page, against the fake alliance.
class OrdersPageTest : public ::testing::Test {
protected:
    // The order matters: the fake has to run before its address goes into services.ini, and that
    // file must exist before the application starts. The loaded handler is set before the start so
    // that the signal cannot be missed, and the order button is clicked once loading is done.
    OrdersPageTest()
    {
        ensureApplication();
        EXPECT_TRUE(m_alliance.start());
        fs::create_directories(root() / "config");
        FileUtil::writeFileAtomic(root() / "config/services.ini",
                                  "[alliance]\nadvertiser_base=" + m_alliance.baseUrl() +
                                      "\npublisher_base=" + m_alliance.baseUrl() +
                                      "\nmedia_base=" + m_alliance.baseUrl() + "\n");
        m_platform = std::make_unique<TestPlatform>(fs::path(m_dir.path().toStdString()));
        m_app = std::make_unique<Application>(AppPaths(root()), *m_platform, m_dialog, "/nonexistent", 0);
        bool loaded = false;
        m_app->setLoadedHandler([&] { loaded = true; });
        EXPECT_TRUE(m_app->start());
        m_app->openMainWindow();
        EXPECT_TRUE(pump([&] { return loaded; }));
        find<QAbstractButton>("图形按钮_订单")->click();
    }

    // Lies inside the temporary directory, so configuration and saved data vanish with the
    // fixture.
    fs::path root() const { return fs::path(m_dir.path().toStdString()) / "xuediao"; }

    // Work posted to the simulated platform's UI queue runs only when someone runs it, so each
    // turn of the wait does that too; otherwise the awaited condition might never come true. The
    // result is false when the wait gives up, so callers have to check it.
    template <typename Done> bool pump(Done done)
    {
        return pumpUntil(
            done, [this] { m_platform->sim.runtime.ui().runPending(); }, 30000);
    }

    // The login reaches the program as a GBK message in its mailbox, and a cookie in the session
    // shows that it has been handled. A failed ASSERT here leaves only this helper; the calling
    // test goes on.
    void logIn()
    {
        m_platform->sim.mailbox.send("rudozurazeza", TextUtil::utf8ToGbk(m_alliance.loginPayload()));
        ASSERT_TRUE(pump([&] { return !m_app->session()->alliance().cookie().empty(); }));
    }

    // Presses 读取订单 and waits for the read to end.
    void read()
    {
        auto* button = find<QAbstractButton>("超级按钮_读取订单");
        button->click();
        // This check also gives the wait below its meaning: if the button were still enabled, the
        // pump would end at once, before the report had been read.
        EXPECT_FALSE(button->isEnabled()) << "disabled while the report is read";
        ASSERT_TRUE(pump([&] { return button->isEnabled(); }));
    }

    // The newest row stands first in this log, so front() is the latest line; with an empty log
    // the call would be invalid.
    std::string lastLog() const { return m_app->session()->log().rows().front().text; }
    MainWindow& window() { return m_app->session()->window(); }
    template <typename T> T* find(const char* name) { return control<T>(window(), name); }
    OrdersPage& page() { return *window().findChild<OrdersPage*>(); }
    QString cell(int row, int column) const
    {
        // page() is not const because it hands out the page for changing; this helper merely reads
        // a cell, so the cast changes nothing.
        const auto& model = const_cast<OrdersPageTest*>(this)->page().orders();
        return model.data(model.index(row, column), Qt::DisplayRole).toString();
    }

    // Destruction runs from the bottom up: the application goes first, while the platform, the
    // dialog, the server and the directory it uses still exist.
    QTemporaryDir m_dir;
    FakeAlliance m_alliance;
    GuiMessageDialog m_dialog;
    std::unique_ptr<TestPlatform> m_platform;
    std::unique_ptr<Application> m_app;
};

TEST_F(OrdersPageTest, ReadsTheReportIntoTheListWithItsTotalsAndEachPositionsGroups)
{
    // Checked before the login, so this is the page as the program opens it.
    EXPECT_EQ(find<QLabel>("标签_订单")->text(), kInitialLabel);
    auto* periods = find<QComboBox>("组合框_订单天数");
    ASSERT_EQ(periods->count(), 4);
    EXPECT_EQ(periods->itemText(0), "今日订单");
    EXPECT_EQ(periods->itemText(3), "三十天订单");
    EXPECT_EQ(find<QComboBox>("组合框_订单PID")->currentText(),
              "如果需要通过推广位查看订单，请选择推广位PID！");

    logIn();
    // The group gets no PID of its own, so it posts with the QQ channel's default set on the next
    // line. That is why it turns up beside mm_12_34_56 below.
    m_app->session()->groupLists().qq().append("特价1群");
    m_app->session()->settings().update([](Settings& s) { s.组合框_pidQQ群 = "QQ群推广(mm_12_34_56)"; });
    periods->setCurrentIndex(1);
    read();

    EXPECT_EQ(find<QLabel>("标签_订单")->text(), kAllOrders);
    const auto& orders = page().orders();
    ASSERT_EQ(orders.rowCount(), 6);
    // The heading's ID is written in full-width letters; the plain ASCII form would not match.
    EXPECT_EQ(orders.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "商品ＩＤ");
    EXPECT_EQ(cell(0, 0), "1");
    EXPECT_EQ(cell(0, 2), "123456789012345680");
    EXPECT_EQ(cell(5, 0), "6"); // numbered on through the second worksheet
    EXPECT_EQ(cell(5, 4), "收纳盒");
    EXPECT_EQ(cell(5, 10), "mm_12_34_78");

    const auto& positions = page().positions();
    // Six orders share three positions. The columns checked are the position, its number of
    // orders, the amount paid and the groups posting with it.
    ASSERT_EQ(positions.rowCount(), 3);
    EXPECT_EQ(positions.data(positions.index(0, 0), Qt::DisplayRole).toString(), "mm_12_34_56");
    EXPECT_EQ(positions.data(positions.index(0, 1), Qt::DisplayRole).toULongLong(), 3u);
    // Three orders but only 20.09 paid, since the position's invalid order is counted without its
    // amount.
    EXPECT_EQ(positions.data(positions.index(0, 2), Qt::DisplayRole).toString(), "20.09");
    EXPECT_EQ(positions.data(positions.index(0, 4), Qt::DisplayRole).toString(), "QQ群：特价1群");
    // A position without groups gets a sentence instead of an empty cell.
    EXPECT_EQ(positions.data(positions.index(2, 4), Qt::DisplayRole).toString(), "没有群使用此推广位");
    saveArtifact(window(), "orders-page");
}

TEST_F(OrdersPageTest, AChosenPositionListsOnlyItsOrders)
{
    logIn();
    find<QAbstractButton>("按钮_订单PID获取")->click();
    auto* filter = find<QComboBox>("组合框_订单PID");
    // The positions arrive after the click. The wait comes before the selection because
    // setCurrentText on a combo box that is not editable can only pick an entry it already has.
    ASSERT_TRUE(pump([&] { return filter->count() == 3; }));
    filter->setCurrentText("QQ群推广(mm_12_34_56)");
    read();
    EXPECT_EQ(page().orders().rowCount(), 3);
    // 1 settled + 1 paid + 1 invalid make the three rows; the invalid one is listed although it
    // adds no amount.
    EXPECT_EQ(find<QLabel>("标签_订单")->text(),
              "总订单数：3  结算订单数：1  付款订单数：1  付款金额：20.09  "
              "失效订单数：1  成功订单数：0  预估总收入：4.01");
}

TEST_F(OrdersPageTest, WithoutALoginNothingIsAsked)
{
    // The answer is laid ready before the click, because the question is put while the click is
    // being handled.
    m_dialog.setNextAnswer(MessageDialog::kOk);
    find<QAbstractButton>("超级按钮_读取订单")->click();
    ASSERT_EQ(m_dialog.questions().size(), 1u);
    EXPECT_EQ(m_dialog.questions()[0].text, "请先登录联盟！");
    // The button stays enabled at once, without a pump: no read was begun that would have to end
    // first.
    EXPECT_TRUE(find<QAbstractButton>("超级按钮_读取订单")->isEnabled());
    EXPECT_EQ(m_alliance.fake().count("/report/getTbkPaymentDetails.json"), 0u);
}

TEST_F(OrdersPageTest, AnExpiredSessionIsLoggedAndKeepsTheOrdersShown)
{
    logIn();
    read();
    // The first read filled the list. The second one fails, and both the label and the rows must
    // stay as they were.
    m_alliance.setExpired(true);
    read();
    EXPECT_EQ(lastLog(),
              "读取订单失败：联盟返回的不是订单报表，联盟登录可能已经失效，请重新登录联盟后再读取！");
    EXPECT_EQ(find<QLabel>("标签_订单")->text(), kAllOrders);
    EXPECT_EQ(page().orders().rowCount(), 6);

    // A report of invalid orders is still a valid answer, so it replaces the list even though its
    // amounts are zero. The expiry has to be lifted first, or the new workbook would not be
    // served.
    m_alliance.setExpired(false);
    m_alliance.setOrderReport(fixture("all_invalid_report.xls"));
    read();
    EXPECT_EQ(find<QLabel>("标签_订单")->text(), "总订单数：2  结算订单数：0  付款订单数：0  付款金额：0.00  "
                                                 "失效订单数：2  成功订单数：0  预估总收入：0.00");
}

TEST_F(OrdersPageTest, ALookupPaintsTheOrderRedOrSaysItIsMissing)
{
    logIn();
    read();
    auto* box = find<QLineEdit>("编辑框_订单搜索");
    EXPECT_EQ(box->text(), "请输入订单号");
    // The events are sent straight to the box, so the test does not depend on the window really
    // having the focus. The hint is the box's own text: it is cleared on entry and returns when
    // the box is left empty.
    QFocusEvent focusIn(QEvent::FocusIn);
    QApplication::sendEvent(box, &focusIn);
    EXPECT_EQ(box->text(), "");
    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(box, &focusOut);
    EXPECT_EQ(box->text(), "请输入订单号");

    box->setText("201807111234567893");
    find<QAbstractButton>("图形按钮_订单搜索")->click();
    const auto& orders = page().orders();
    EXPECT_TRUE(m_dialog.questions().empty());
    // The match is the fifth row, index 4, and the colour must cover every column of it.
    for (int column = 0; column < orders.columnCount(); ++column) {
        EXPECT_EQ(orders.data(orders.index(4, column), Qt::ForegroundRole).value<QColor>(),
                  QColor(255, 0, 0));
    }
    // An invalid value means the model names no colour, so the view uses its default.
    EXPECT_FALSE(orders.data(orders.index(3, 0), Qt::ForegroundRole).isValid());

    // The first 15 of the order number's 18 digits: a lookup needs the whole number, so this finds
    // nothing.
    box->setText("201807111234567");
    m_dialog.setNextAnswer(MessageDialog::kOk);
    find<QAbstractButton>("图形按钮_订单搜索")->click();
    ASSERT_EQ(m_dialog.questions().size(), 1u);
    EXPECT_EQ(m_dialog.questions()[0].text, "没有查询到此订单信息！");
    EXPECT_EQ(m_dialog.questions()[0].title, "提示：");
    EXPECT_FALSE(orders.data(orders.index(4, 0), Qt::ForegroundRole).isValid())
        << "the earlier lookup is cleared";
}

TEST_F(OrdersPageTest, ADoubleClickOpensTheOrdersItemPage)
{
    logIn();
    read();
    auto* list = find<QTableView>("超级列表框_订单列表");
    // The signal is emitted directly in place of a mouse event. The index points at the title
    // column, yet the page opened is found by the row's item ID, so a double click need not hit
    // the ID itself.
    Q_EMIT list->doubleClicked(list->model()->index(0, 4));
    // The simulated shell records what would be opened, so no browser starts.
    const auto opened = m_platform->sim.shell.opened();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].target, "http://item.taobao.com/item.htm?id=562843910235");
}

} // namespace
