#pragma once

#include "platform/Clipboard.h"
#include "platform/UiThread.h"

#include <QString>

// The desktop clipboard through QClipboard. Every call is carried out on the UI thread (the
// channels call from their worker). Formats: text/plain, image/png (through Qt's image data),
// text/html, and a custom format F as application/x-qt-windows-mime;value="F", the name under
// which Qt exchanges a Windows clipboard format.
//
// Text goes out with LF line breaks, as X11 programs read it. A set succeeds only when the
// clipboard then holds what was set: on X11 another program may keep the selection, and Qt
// only warns about that.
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

    // The MIME type of a custom format; empty for a name that cannot be one.
    static QString mimeType(const std::string& format);

private:
    UiThread& m_ui;
};
