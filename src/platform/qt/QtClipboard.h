#pragma once

#include "platform/Clipboard.h"
#include "platform/UiThread.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

// The desktop clipboard through QClipboard. Every call is carried out on the UI thread (the
// channels call from their worker). Formats: text/plain, image/png (through Qt's image data),
// text/html, and a custom format F as application/x-qt-windows-mime;value="F", the name under
// which Qt exchanges a Windows clipboard format.
//
// Text goes out with LF line breaks, as X11 programs read it. A set succeeds only when the
// clipboard then holds what was set: on X11 another program may keep the selection, and Qt
// only warns about that. Reads by other programs are counted (readsSinceSet), this program's own
// reads through this class are not.
class QtClipboard : public Clipboard {
public:
    explicit QtClipboard(UiThread& ui);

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
    // Counts the targets other programs asked for: Qt asks the offered data for a target's
    // bytes only when a program requests it (the list of targets alone is no read).
    std::size_t readsSinceSet() const override;

    // The MIME type of a custom format; empty for a name that cannot be one.
    static QString mimeType(const std::string& format);

    // What one set offered; its reads are counted while the clipboard holds it, and after.
    struct Offer {
        std::atomic<std::size_t> reads{0};
    };

private:
    UiThread& m_ui;
    mutable std::mutex m_mutex;
    std::shared_ptr<Offer> m_offer;
};
