#pragma once

#include "app/UiChannel.h"
#include "pool/PoolEntry.h"

#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class SendPool;

namespace Ui {
class PreviewWindow;
}

// "文案预览": one pool entry's first picture and its message text, which the user may correct
// and save back into the entry.
class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    // A picture address is downloaded on a worker; a local picture is shown only when it lies
    // under pictureFolder, since the pool's picture paths come from outside.
    PreviewWindow(SendPool& pool, const PoolEntry& entry, const std::filesystem::path& pictureFolder,
                  QWidget* parent = nullptr);
    ~PreviewWindow() override;

    EntryId entryId() const { return m_id; }

    // The first line of an entry's pictures, when it names a local file under folder.
    static std::optional<std::filesystem::path> localPicture(const std::string& images,
                                                             const std::filesystem::path& folder);

private:
    void showPicture(const std::string& images, const std::filesystem::path& pictureFolder);
    void setPicture(const QByteArray& bytes);
    void save();

    std::unique_ptr<Ui::PreviewWindow> m_ui;
    SendPool& m_pool;
    EntryId m_id;
    std::shared_ptr<UiChannel> m_channel;
    std::jthread m_download; // stopped and joined first when the window goes
};
