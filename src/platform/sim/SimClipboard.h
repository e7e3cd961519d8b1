#pragma once

#include "platform/Clipboard.h"

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// An in-memory clipboard holding every format. A picture is read from its file when it is
// set and must decode (a missing file or bytes no image loader takes fail the set, as a real
// copy would); it is remembered with its path, so a simulated client can tell which picture a
// paste carried.
class SimClipboard : public Clipboard {
public:
    // The names formats() reports; a custom format is reported as its own name.
    static constexpr const char* kText = "text";
    static constexpr const char* kUnicodeText = "unicode-text";
    static constexpr const char* kImage = "image";
    static constexpr const char* kHtml = "html";

    bool set(const ClipboardContent& content) override;
    bool setText(const std::string& text) override;
    bool setUnicodeText(const std::string& text) override;
    bool setImageFile(const std::string& path) override;
    bool setCustom(const std::string& format, const std::string& bytes) override;
    bool setHtml(const std::string& html, const std::string& imagePath = {}) override;

    std::optional<std::string> text() const override;
    std::optional<std::string> html() const override;
    std::optional<std::string> image() const override;
    std::optional<std::string> custom(const std::string& format) const override;
    std::size_t readsSinceSet() const override;

    // Inspection.
    std::vector<std::string> formats() const;
    std::optional<std::string> imagePath() const;
    // While locked (another program holds the clipboard), every set fails and changes nothing.
    void setLocked(bool locked);

    // A simulated program read the content (readsSinceSet counts it).
    void noteRead();
    // Runs before the content changes and before readsSinceSet answers, outside the clipboard's
    // lock: the simulated clients read what they would have read by now, before it goes.
    void setDueReads(std::function<void()> readDue);

private:
    bool replace(std::map<std::string, std::string> content, std::optional<std::string> imagePath = {});
    std::optional<std::string> get(const std::string& format) const;

    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_content;
    std::optional<std::string> m_imagePath;
    bool m_locked = false;
    std::size_t m_reads = 0;
    std::function<void()> m_readDue;
};
