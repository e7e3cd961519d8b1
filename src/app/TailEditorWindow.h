#pragma once

#include <QDialog>

#include <memory>
#include <optional>
#include <string>

namespace Ui {
class TailEditorWindow;
}

// The modal editor of one group's tail: the box 编辑框_尾巴, which starts empty, with "确  定"
// and "取  消".
class TailEditorWindow : public QDialog {
    Q_OBJECT
public:
    TailEditorWindow(const QString& title, QWidget* parent = nullptr);
    ~TailEditorWindow() override;

    // Shows the editor over parent; the text entered (CR LF line breaks, possibly empty), or
    // nullopt when it was cancelled or closed.
    static std::optional<std::string> edit(const std::string& title, QWidget* parent);

private:
    std::unique_ptr<Ui::TailEditorWindow> m_ui;
};
