#include "app/ToolsPage.h"

#include "tools/ManualAssistant.h"
#include "ui_ToolsPage.h"

ToolsPage::ToolsPage(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::ToolsPage>())
{
    m_ui->setupUi(this);
}

ToolsPage::~ToolsPage() = default;

QTextEdit& ToolsPage::editorView()
{
    return *m_ui->互联网浏览器_人工;
}

void ToolsPage::attach(ManualAssistant& assistant)
{
    ManualAssistant* a = &assistant;
    connect(m_ui->按钮_人工粘贴, &QPushButton::clicked, this, [a] { a->paste(); });
    connect(m_ui->按钮_人工转换, &QPushButton::clicked, this,
            [this, a] { a->convert(m_ui->选择框_人工微信随机表情->isChecked()); });
    connect(m_ui->按钮_人工清空, &QPushButton::clicked, this, [a] { a->clear(); });
    connect(m_ui->按钮_人工QQ复制, &QPushButton::clicked, this, [a] { a->copyForQq(); });
    connect(m_ui->按钮_人工微信复制文案, &QPushButton::clicked, this, [a] { a->copyWeChatText(); });
    connect(m_ui->按钮_人工微信复制图片, &QPushButton::clicked, this, [a] { a->copyWeChatPicture(); });
    connect(m_ui->按钮_人工添加到发送池优先, &QPushButton::clicked, this, [a] { a->queue(true); });
    connect(m_ui->按钮_人工添加到发送池普通, &QPushButton::clicked, this, [a] { a->queue(false); });
}

void ToolsPage::setCommission(const QString& text)
{
    m_ui->标签_佣金比例->setText(text);
}

void ToolsPage::setConverting(bool running)
{
    m_ui->按钮_人工转换->setEnabled(!running);
}

void ToolsPage::setCollecting(bool running)
{
    for (QPushButton* button :
         {m_ui->按钮_人工粘贴, m_ui->按钮_人工添加到发送池优先, m_ui->按钮_人工添加到发送池普通}) {
        button->setEnabled(!running);
    }
}
