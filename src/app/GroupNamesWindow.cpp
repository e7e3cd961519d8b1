#include "app/GroupNamesWindow.h"

#include "ui_GroupNamesWindow.h"

GroupNamesWindow::GroupNamesWindow(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::GroupNamesWindow>())
{
    m_ui->setupUi(this);
    setModal(true);
    connect(m_ui->按钮_确定添加, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->按钮_取消添加, &QPushButton::clicked, this, &QDialog::reject);
}

GroupNamesWindow::~GroupNamesWindow() = default;

std::optional<std::string> GroupNamesWindow::ask(QWidget* parent)
{
    GroupNamesWindow window(parent);
    if (window.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return window.m_ui->编辑框_微信群列表->toPlainText().replace("\n", "\r\n").toStdString();
}
