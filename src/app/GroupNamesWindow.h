#pragma once

#include <QDialog>

#include <memory>
#include <optional>
#include <string>

namespace Ui {
class GroupNamesWindow;
}

// "添加微信群【一行一个微信群名称】": one WeChat group name a line, added with "确 定 添 加".
class GroupNamesWindow : public QDialog {
    Q_OBJECT
public:
    explicit GroupNamesWindow(QWidget* parent = nullptr);
    ~GroupNamesWindow() override;

    // Shows the window over parent; the typed lines (CR LF between them), or nullopt when it was
    // cancelled or closed.
    static std::optional<std::string> ask(QWidget* parent);

private:
    std::unique_ptr<Ui::GroupNamesWindow> m_ui;
};
