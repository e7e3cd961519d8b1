#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

// What one copy offers at once; the program that pastes takes the target it reads best. Linux
// chat clients read text/plain, text/html and image/png, never a named custom format alone.
struct ClipboardContent {
    std::optional<std::string> text;           // text/plain, UTF-8
    std::optional<std::string> html;           // text/html; pictures as <img src="file://...">
    std::string imagePath;                     // image/png: the picture of this file; "" for none
    std::map<std::string, std::string> custom; // named formats of the clipboard's own

    bool operator==(const ClipboardContent&) const = default;
};

// The system clipboard. Every set replaces all of its content, as emptying it first does; a
// set returns false when the clipboard could not be written (or the picture not read), and then
// leaves it unchanged or empty. Reads return nullopt when the format is absent.
class Clipboard {
public:
    // The chat client's rich-edit format. Its content is GBK text, as that client reads it.
    static constexpr const char* kQqRichEditFormat = "QQ_RichEdit_Format";

    virtual ~Clipboard() = default;

    // Offers every target of content in one set. Fails, changing nothing, when a picture does
    // not decode or a custom format name is unusable.
    virtual bool set(const ClipboardContent& content) = 0;
    // Plain text (UTF-8 here; the backend writes what the desktop expects).
    virtual bool setText(const std::string& text) = 0;
    // The same text offered as Unicode text, for clients that read only that form.
    virtual bool setUnicodeText(const std::string& text) = 0;
    // The picture of an image file, as a bitmap.
    virtual bool setImageFile(const std::string& path) = 0;
    // Raw bytes under a named format of the clipboard's own (see kQqRichEditFormat).
    virtual bool setCustom(const std::string& format, const std::string& bytes) = 0;
    // Rich HTML; with imagePath the picture travels beside it as a bitmap, the way a browser
    // copies an image, and the set fails when that picture cannot be read.
    virtual bool setHtml(const std::string& html, const std::string& imagePath = {}) = 0;

    virtual std::optional<std::string> text() const = 0;
    virtual std::optional<std::string> html() const = 0;
    // The bitmap, encoded as PNG by the real clipboard (the file's own bytes in the simulation).
    virtual std::optional<std::string> image() const = 0;
    virtual std::optional<std::string> custom(const std::string& format) const = 0;

    // How often another program read the content of the last set (asked for one of its targets;
    // this program's own reads do not count); 0 right after a set. A paste is read after its
    // key, when the pasting program gets to it: the next set must wait for that read, or a slow
    // program receives the next paste's content.
    virtual std::size_t readsSinceSet() const = 0;
};
