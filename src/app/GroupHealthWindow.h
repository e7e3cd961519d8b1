#pragma once

#include "app/GroupHealthModel.h"

#include <QDialog>

#include <memory>
#include <thread>

class SendHealth;
class UiChannel;

namespace Ui {
class GroupHealthWindow;
}

// "群发送状况": each channel's account and each group with what it was sent today against its
// cap, its last outcome and when, and until when it is paused; 恢复发送 ends the selected row's
// pause. The records are read on a worker of the window's own, never on the UI thread: the
// engine's changes wake it, and changes close together are read once (at most a few refreshes a
// second). Reads happen only while the window is shown.
class GroupHealthWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRefreshGapMs = 250;

    explicit GroupHealthWindow(SendHealth& health, QWidget* parent = nullptr);
    ~GroupHealthWindow() override;

    GroupHealthModel& model() { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Reader;
    struct Snapshot;

    void showRecords(const Snapshot& snapshot);
    void resumeClicked();
    void updateButton();

    std::unique_ptr<Ui::GroupHealthWindow> m_ui;
    GroupHealthModel m_model;
    std::shared_ptr<UiChannel> m_channel;
    std::shared_ptr<Reader> m_reader;
    std::jthread m_thread;
};
