#pragma once

#include "app/WindowDrag.h"

#include <QDialog>

#include <memory>

namespace Ui {
class MessageDialogWindow;
}

// The program's own message box: 500 x 227, borderless, a title line, an icon, the text and
// "确  定" (answer 5) with an optional "取 消" (answer 6). Dragging anywhere else moves it.
class MessageDialogWindow : public QDialog {
    Q_OBJECT
public:
    MessageDialogWindow(const QString& text, bool withCancel, const QString& title,
                        QWidget* parent = nullptr);
    ~MessageDialogWindow() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<Ui::MessageDialogWindow> m_ui;
    WindowDrag m_drag;
};
