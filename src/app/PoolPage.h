#pragma once

#include "pool/PoolEntry.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <memory>

class AutoClearTimer;
class PoolModel;
class PreviewWindow;
class QMenu;
class SendPool;

namespace Ui {
class PoolPage;
}

// 数据 → 发送池: the pool's list with its menu "发送池菜单", the preview on double-click, and the
// auto-clear interval.
class PoolPage : public QWidget {
    Q_OBJECT
public:
    PoolPage(SendPool& pool, AutoClearTimer& autoClear, std::filesystem::path pictureFolder,
             QWidget* parent = nullptr);
    ~PoolPage() override;

    // The rows selected in the list, top first.
    std::vector<EntryId> selectedIds() const;
    // Opens the preview of a row; the row's text must not be empty.
    void openPreview(int row);
    PreviewWindow* preview() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setUpList();
    void setUpMenu();
    void setUpAutoClear();
    void placePreview();

    std::unique_ptr<Ui::PoolPage> m_ui;
    SendPool& m_pool;
    AutoClearTimer& m_autoClear;
    std::filesystem::path m_pictureFolder;
    PoolModel* m_model = nullptr;
    QMenu* m_menu = nullptr;
    QPointer<PreviewWindow> m_preview;
    QPointer<QWidget> m_watchedWindow;
};
