#pragma once

#include "app/UiChannel.h"
#include "tools/OrderReading.h"

#include <QWidget>

#include <memory>
#include <string>

class AllianceSession;
class MessageDialog;
class OrderListModel;
class PositionEarningsModel;
class Shell;

namespace Ui {
class OrdersPage;
}

// 订单: the alliance's order report for a period, optionally of one promotion position, with its
// totals and what each position earned for which groups; an order looked up by its number; an
// order's product page opened by a double click.
class OrdersPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kSearchPlaceholder = "请输入订单号";

    struct Deps {
        OrderReading& reading;
        AllianceSession& alliance; // for the login guard
        MessageDialog& dialog;
        Shell& shell;
        std::string itemHost; // where an order's product page is
    };

    explicit OrdersPage(Deps deps, QWidget* parent = nullptr);
    ~OrdersPage() override;

    // 超级按钮_读取订单: not logged in, it says so; otherwise the button stays disabled while the
    // report is read.
    void readOrders();
    // 图形按钮_订单搜索
    void lookUp();
    // A double click on a row of the list.
    void openItem(int row);

    const OrderListModel& orders() const { return *m_orders; }
    const PositionEarningsModel& positions() const { return *m_positions; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpLists();
    void setUpSearchBox();
    void showSearchLook();
    void show(OrderReading::Result result);

    std::unique_ptr<Ui::OrdersPage> m_ui;
    Deps m_deps;
    OrderListModel* m_orders = nullptr;
    PositionEarningsModel* m_positions = nullptr;
    std::shared_ptr<UiChannel> m_channel;
};
