/*
 * Connects controls found by name in the window to the mobile channel. Each control may be absent,
 * in which case its wiring is skipped. Label changes and the end of a listing are posted through
 * the shared UI channel, while the listing itself runs on a worker thread that the destructor
 * stops and joins.
 */
#include "app/MobileTaobaoActions.h"

#include "channels/MobileTaobaoChannel.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QThread>
#include <QWidget>

namespace {

constexpr int kPumpMs = 10;

} // namespace

MobileTaobaoActions::MobileTaobaoActions(MobileTaobaoChannel& channel, QWidget& window, QObject* parent)
    : QObject(parent), m_channel(channel), m_label(window.findChild<QLabel*>("标签_手淘")),
      m_listButton(window.findChild<QAbstractButton*>("按钮_获取手淘群")),
      m_switch(window.findChild<QAbstractButton*>("选择框_手淘")), m_ui(std::make_shared<UiChannel>(this))
{
    if (m_label != nullptr) {
        m_label->setText(QString::fromStdString(m_channel.label()));
        // The observer captures the channel and the label rather than this object; the destructor
        // removes it before detaching the channel.
        m_channel.setLabelObserver([ui = m_ui, label = m_label](const std::string& text) {
            ui->post([label, text] { label->setText(QString::fromStdString(text)); });
        });
    }
    if (auto* login = window.findChild<QAbstractButton*>("按钮_登录手淘")) {
        connect(login, &QAbstractButton::clicked, this, [this] { m_channel.login(); });
    }
    if (m_listButton != nullptr) {
        connect(m_listButton, &QAbstractButton::clicked, this, &MobileTaobaoActions::listGroups);
    }
    // Only the user's click asks; the settings' own load does not.
    if (m_switch != nullptr) {
        connect(m_switch, &QAbstractButton::clicked, this, &MobileTaobaoActions::switchClicked);
    }
}

MobileTaobaoActions::~MobileTaobaoActions()
{
    m_channel.setLabelObserver({});
    m_ui->detach();
    // The listing's last step is a question carried to this thread: keep serving until it is over.
    m_listRun.request_stop();
    // The flag starts out true, so without a listing this loop is skipped. Blocking in a join here
    // instead would leave the worker's question unanswered and both threads waiting.
    while (!m_listDone) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kPumpMs);
        QThread::msleep(kPumpMs);
    }
    m_listRun = {};
}

void MobileTaobaoActions::listGroups()
{
    m_listButton->setEnabled(false);
    // Cleared before the thread starts, so the destructor cannot take a fresh run for a finished
    // one.
    m_listDone = false;
    m_listRun = std::jthread([this](std::stop_token stop) {
        m_channel.listGroups(stop);
        m_ui->post([this] { m_listButton->setEnabled(true); });
        m_listDone = true;
    });
}

void MobileTaobaoActions::switchClicked(bool checked)
{
    if (checked && !m_channel.confirmSwitchOn()) {
        // The click has already ticked the box, so a refusal unticks it; setChecked does not emit
        // clicked, so the question is not asked again.
        m_switch->setChecked(false);
    }
}
