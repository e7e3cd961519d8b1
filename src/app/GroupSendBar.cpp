#include "app/GroupSendBar.h"

#include "channels/GroupListActions.h"
#include "ui_GroupSendBar.h"

namespace {

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

} // namespace

GroupSendBar::GroupSendBar(GroupListActions& actions, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::GroupSendBar>()), m_actions(actions)
{
    m_ui->setupUi(this);
    // Only the user's pick assigns; selecting the prompt from code does not.
    connect(m_ui->组合框_分群pid, &QComboBox::activated, this, &GroupSendBar::pidPicked);
    connect(m_ui->按钮_发送状况, &QPushButton::clicked, this, &GroupSendBar::healthRequested);
}

GroupSendBar::~GroupSendBar() = default;

void GroupSendBar::setPidEntries(const std::vector<std::string>& positions)
{
    QComboBox* box = m_ui->组合框_分群pid;
    box->clear();
    box->addItem(fromView(GroupListActions::kPidPrompt));
    for (const std::string& position : positions) {
        box->addItem(QString::fromStdString(position));
    }
    box->setCurrentIndex(0);
}

void GroupSendBar::rowActivated()
{
    m_ui->组合框_分群pid->setCurrentIndex(0);
    m_ui->组合框_分群pid->setEnabled(m_actions.pidBoxEnabled());
}

void GroupSendBar::pidPicked(int index)
{
    m_actions.pidPicked(m_ui->组合框_分群pid->itemText(index).toStdString());
    m_ui->组合框_分群pid->setEnabled(m_actions.pidBoxEnabled());
}
