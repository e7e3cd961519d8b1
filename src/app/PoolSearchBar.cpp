#include "app/PoolSearchBar.h"

#include "ui_PoolSearchBar.h"

#include <QEvent>

PoolSearchBar::PoolSearchBar(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::PoolSearchBar>())
{
    m_ui->setupUi(this);
    m_ui->编辑框_搜索->setText(QString::fromUtf8(kPlaceholder));
    m_ui->编辑框_搜索->installEventFilter(this);
    connect(m_ui->按钮_商品搜索, &QPushButton::clicked, this, &PoolSearchBar::searchClicked);
}

PoolSearchBar::~PoolSearchBar() = default;

PoolSearchBar::Texts PoolSearchBar::texts() const
{
    return {m_ui->编辑框_搜索->text().toStdString(), m_ui->编辑框_搜索佣金->text().toStdString(),
            m_ui->编辑框_搜索价格前->text().toStdString(), m_ui->编辑框_搜索价格后->text().toStdString()};
}

void PoolSearchBar::setSearchRunning(bool running)
{
    m_ui->按钮_商品搜索->setEnabled(!running);
}

// The placeholder is the box's own text: cleared when the box takes the focus, put back when it
// leaves it empty.
bool PoolSearchBar::eventFilter(QObject* watched, QEvent* event)
{
    QLineEdit* box = m_ui->编辑框_搜索;
    if (watched == box) {
        const QString placeholder = QString::fromUtf8(kPlaceholder);
        if (event->type() == QEvent::FocusIn && box->text() == placeholder) {
            box->clear();
        } else if (event->type() == QEvent::FocusOut && box->text().isEmpty()) {
            box->setText(placeholder);
        }
    }
    return QWidget::eventFilter(watched, event);
}
