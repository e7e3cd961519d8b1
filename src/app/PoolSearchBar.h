#pragma once

#include <QWidget>

#include <memory>
#include <string>

namespace Ui {
class PoolSearchBar;
}

// The coupon search row under the pool list: keyword, commission and price bounds (not kept in
// the settings) and 按钮_商品搜索. The keyword box shows its placeholder text while empty.
class PoolSearchBar : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kPlaceholder = "输入要搜索的关键词，采集优惠券商品！";

    struct Texts {
        std::string keyword; // the box's text as it stands, the placeholder included
        std::string commission;
        std::string minPrice;
        std::string maxPrice;
    };

    explicit PoolSearchBar(QWidget* parent = nullptr);
    ~PoolSearchBar() override;

    Texts texts() const;
    // 按钮_商品搜索 is disabled while a search runs.
    void setSearchRunning(bool running);

Q_SIGNALS:
    void searchClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::PoolSearchBar> m_ui;
};
