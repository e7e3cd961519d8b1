#include "app/QqBotGroupsWindow.h"

#include "ui_QqBotGroupsWindow.h"

QqBotGroupsWindow::QqBotGroupsWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::QqBotGroupsWindow>())
{
    m_ui->setupUi(this);
    connect(m_ui->按钮_确认添加QQ群, &QPushButton::clicked, this, [this] {
        const std::vector<Group> picked = chosen();
        close();
        Q_EMIT confirmed(picked);
    });
    connect(m_ui->按钮_取消添加QQ群, &QPushButton::clicked, this, &QWidget::close);
}

QqBotGroupsWindow::~QqBotGroupsWindow() = default;

QString QqBotGroupsWindow::itemText(const Group& group)
{
    QString text = QString::fromStdString(group.name + "（" + group.id + "）");
    if (group.inList) {
        text += "　—— 已在QQ群列表中";
    }
    return text;
}

void QqBotGroupsWindow::showReading(const std::string& apiUrl)
{
    m_groups.clear();
    m_ui->选择列表框_机器人群->clear();
    m_ui->标签_机器人群状态->setStyleSheet({});
    m_ui->标签_机器人群状态->setText(QString::fromStdString("正在读取QQ机器人的群列表（" + apiUrl + "）……"));
    m_ui->按钮_确认添加QQ群->setEnabled(false);
}

void QqBotGroupsWindow::showFailure(const std::string& why)
{
    m_groups.clear();
    m_ui->选择列表框_机器人群->clear();
    m_ui->标签_机器人群状态->setStyleSheet("color: #d00000;");
    m_ui->标签_机器人群状态->setText(QString::fromStdString(why));
    m_ui->按钮_确认添加QQ群->setEnabled(false);
}

void QqBotGroupsWindow::setGroups(const std::vector<Group>& groups)
{
    m_groups = groups;
    QListWidget* list = m_ui->选择列表框_机器人群;
    list->clear();
    for (const Group& group : groups) {
        auto* row = new QListWidgetItem(itemText(group), list);
        // A group already in the list is shown ticked, and cannot be taken twice.
        row->setFlags(group.inList ? Qt::ItemIsUserCheckable : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        row->setCheckState(group.inList ? Qt::Checked : Qt::Unchecked);
    }
    m_ui->标签_机器人群状态->setStyleSheet({});
    m_ui->标签_机器人群状态->setText(
        groups.empty()
            ? "QQ机器人的账号没有加入任何QQ群。"
            : QString("QQ机器人的账号有 %1 个群，勾选要群发的群后点【确认添加】。").arg(groups.size()));
    m_ui->按钮_确认添加QQ群->setEnabled(!groups.empty());
}

std::vector<QqBotGroupsWindow::Group> QqBotGroupsWindow::chosen() const
{
    std::vector<Group> picked;
    const QListWidget* list = m_ui->选择列表框_机器人群;
    for (int i = 0; i < list->count() && i < static_cast<int>(m_groups.size()); ++i) {
        const Group& group = m_groups[static_cast<std::size_t>(i)];
        if (!group.inList && list->item(i)->checkState() == Qt::Checked) {
            picked.push_back(group);
        }
    }
    return picked;
}
