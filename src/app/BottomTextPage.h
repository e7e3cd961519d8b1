#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class BottomTextPage;
}

// 设置 → 底部文字: the bottom texts appended to every message.
class BottomTextPage : public QWidget {
    Q_OBJECT
public:
    explicit BottomTextPage(QWidget* parent = nullptr);
    ~BottomTextPage() override;

private:
    std::unique_ptr<Ui::BottomTextPage> m_ui;
};
