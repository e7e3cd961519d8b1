#pragma once

#include "pool/PoolEntry.h"

#include <QWidget>

#include <filesystem>
#include <memory>

class SendPool;

namespace Ui {
class PreviewWindow;
}

// "文案预览": one pool entry's first picture and its message text, which the user may correct
// and save back into the entry.
class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    // Pictures are shown from local files under pictureFolder only: the pool's picture paths come
    // from outside.
    PreviewWindow(SendPool& pool, const PoolEntry& entry, const std::filesystem::path& pictureFolder,
                  QWidget* parent = nullptr);
    ~PreviewWindow() override;

    EntryId entryId() const { return m_id; }

    // The first line of an entry's pictures, when it names a local file under folder.
    static std::optional<std::filesystem::path> localPicture(const std::string& images,
                                                             const std::filesystem::path& folder);

private:
    void save();

    std::unique_ptr<Ui::PreviewWindow> m_ui;
    SendPool& m_pool;
    EntryId m_id;
};
