#include "app/TailEditorWindow.h"

#include "ui_TailEditorWindow.h"

TailEditorWindow::TailEditorWindow(const QString& title, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TailEditorWindow>())
{
    m_ui->setupUi(this);
    setWindowTitle(title);
    setModal(true);
    connect(m_ui->按钮_确定, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->按钮_取消, &QPushButton::clicked, this, &QDialog::reject);
}

TailEditorWindow::~TailEditorWindow() = default;

std::optional<std::string> TailEditorWindow::edit(const std::string& title, QWidget* parent)
{
    TailEditorWindow window(QString::fromStdString(title), parent);
    if (window.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return window.m_ui->编辑框_尾巴->toPlainText().replace("\n", "\r\n").toStdString();
}
