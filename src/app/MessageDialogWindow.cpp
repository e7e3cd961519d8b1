/*
 * Builds a fixed-size, frameless modal box and turns its two buttons into dialog result codes.
 * Each button ends the dialog through done(), so the code given there is the answer the caller
 * gets. With no system title bar to drag, the mouse handlers pass their events to the drag helper.
 */
#include "app/MessageDialogWindow.h"

#include "platform/MessageDialog.h"
#include "ui_MessageDialogWindow.h"

#include <QMouseEvent>
#include <QStyle>

MessageDialogWindow::MessageDialogWindow(const QString& text, bool withCancel, const QString& title,
                                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_ui(std::make_unique<Ui::MessageDialogWindow>()), m_drag(*this)
{
    m_ui->setupUi(this);
    setFixedSize(500, 227);
    setModal(true);
    setWindowTitle(title);
    m_ui->标签_提示标题->setText(title);
    m_ui->标签_提示内容->setText(text);
    m_ui->图片框_图标->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    if (!withCancel) {
        m_ui->按钮_取消->hide();
        // Centres the remaining button; width() is already the fixed 500 here, so a button 100
        // wide would start at x = 200.
        m_ui->按钮_确定->move((width() - m_ui->按钮_确定->width()) / 2, m_ui->按钮_确定->y());
    }
    connect(m_ui->按钮_确定, &QPushButton::clicked, this, [this] { done(MessageDialog::kOk); });
    connect(m_ui->按钮_取消, &QPushButton::clicked, this, [this] { done(MessageDialog::kCancel); });
}

MessageDialogWindow::~MessageDialogWindow() = default;

void MessageDialogWindow::mousePressEvent(QMouseEvent* event)
{
    m_drag.press(event);
}

void MessageDialogWindow::mouseMoveEvent(QMouseEvent* event)
{
    m_drag.move(event);
}

void MessageDialogWindow::mouseReleaseEvent(QMouseEvent*)
{
    m_drag.release();
}
