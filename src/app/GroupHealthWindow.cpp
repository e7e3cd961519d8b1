#include "app/GroupHealthWindow.h"

#include "app/UiChannel.h"
#include "engine/SendHealth.h"
#include "ui_GroupHealthWindow.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

struct GroupHealthWindow::Snapshot {
    std::vector<ChannelHealth> channels;
    std::vector<GroupHealth> groups;
    std::int64_t nowMs = 0;
};

// What the window's worker waits on. The records' observer holds it too and may outlive the
// window (observers are never removed), so it is shared.
struct GroupHealthWindow::Reader {
    std::mutex mutex;
    std::condition_variable_any wake;
    bool changed = true;
    bool shown = false;
    std::deque<std::function<void(SendHealth&)>> calls; // the user's resume requests

    void markChanged()
    {
        {
            std::lock_guard lock(mutex);
            changed = true;
        }
        wake.notify_all();
    }
};

GroupHealthWindow::GroupHealthWindow(SendHealth& health, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::GroupHealthWindow>()),
      m_channel(std::make_shared<UiChannel>(this)), m_reader(std::make_shared<Reader>())
{
    m_ui->setupUi(this);
    m_ui->超级列表框_发送状况->setModel(&m_model);
    for (int column = 0; column < m_model.columnCount(); ++column) {
        m_ui->超级列表框_发送状况->setColumnWidth(column, GroupHealthModel::columnWidth(column));
    }
    m_ui->超级列表框_发送状况->horizontalHeader()->setStretchLastSection(true);
    connect(m_ui->超级列表框_发送状况->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &GroupHealthWindow::updateButton);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &GroupHealthWindow::updateButton);
    connect(&m_model, &QAbstractItemModel::dataChanged, this, &GroupHealthWindow::updateButton);
    connect(m_ui->按钮_恢复发送, &QPushButton::clicked, this, &GroupHealthWindow::resumeClicked);
    updateButton();

    health.addObserver([reader = std::weak_ptr<Reader>(m_reader)] {
        if (const std::shared_ptr<Reader> alive = reader.lock()) {
            alive->markChanged();
        }
    });
    m_thread = std::jthread([this, &health, reader = m_reader, channel = m_channel](std::stop_token stop) {
        std::unique_lock lock(reader->mutex);
        while (!stop.stop_requested()) {
            reader->wake.wait(lock, stop,
                              [&] { return !reader->calls.empty() || (reader->shown && reader->changed); });
            while (!reader->calls.empty()) {
                const std::function<void(SendHealth&)> call = std::move(reader->calls.front());
                reader->calls.pop_front();
                reader->changed = true;
                lock.unlock();
                call(health);
                lock.lock();
            }
            if (stop.stop_requested() || !reader->shown || !reader->changed) {
                continue;
            }
            reader->changed = false;
            lock.unlock();
            auto snapshot =
                std::make_shared<Snapshot>(Snapshot{health.channels(), health.groups(), health.nowMs()});
            channel->post([this, snapshot] { showRecords(*snapshot); });
            lock.lock();
            // Changes during the gap are read together after it; a resume request cuts it short.
            reader->wake.wait_for(lock, stop, std::chrono::milliseconds(kRefreshGapMs),
                                  [&] { return !reader->calls.empty(); });
        }
    });
}

GroupHealthWindow::~GroupHealthWindow()
{
    m_channel->detach();
    m_thread.request_stop();
    m_thread.join();
}

void GroupHealthWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    {
        std::lock_guard lock(m_reader->mutex);
        m_reader->shown = true;
        m_reader->changed = true;
    }
    m_reader->wake.notify_all();
}

void GroupHealthWindow::hideEvent(QHideEvent* event)
{
    {
        std::lock_guard lock(m_reader->mutex);
        m_reader->shown = false;
    }
    QDialog::hideEvent(event);
}

void GroupHealthWindow::showRecords(const Snapshot& snapshot)
{
    QTableView* view = m_ui->超级列表框_发送状况;
    const std::optional<GroupHealthModel::Key> selected = m_model.key(view->currentIndex().row());
    m_model.setRecords(snapshot.channels, snapshot.groups, snapshot.nowMs);
    if (selected && view->currentIndex().row() < 0) {
        if (const std::optional<int> row = m_model.rowOf(*selected)) {
            view->selectRow(*row);
        }
    }
    updateButton();
}

void GroupHealthWindow::resumeClicked()
{
    const std::optional<GroupHealthModel::Key> key =
        m_model.key(m_ui->超级列表框_发送状况->currentIndex().row());
    if (!key) {
        return;
    }
    {
        std::lock_guard lock(m_reader->mutex);
        m_reader->calls.push_back([key = *key](SendHealth& health) {
            if (key.account) {
                health.resumeChannel(key.channel);
            } else {
                health.resumeGroup(key.channel, key.group);
            }
        });
    }
    m_reader->wake.notify_all();
    m_ui->按钮_恢复发送->setEnabled(false);
}

void GroupHealthWindow::updateButton()
{
    m_ui->按钮_恢复发送->setEnabled(m_model.paused(m_ui->超级列表框_发送状况->currentIndex().row()));
}
