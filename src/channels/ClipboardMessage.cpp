#include "channels/ClipboardMessage.h"

#include "compose/ImageMarkup.h"

#include <cstdio>
#include <vector>

namespace {

bool blank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace

std::string ClipboardMessage::fileUrl(std::string_view path)
{
    std::string url = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') ||
                           std::string_view("/-._~").find(c) != std::string_view::npos;
        if (plain) {
            url += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            url += escaped;
        }
    }
    return url;
}

std::string ClipboardMessage::htmlText(std::string_view text)
{
    std::string html;
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
        case '&':
            html += "&amp;";
            break;
        case '<':
            html += "&lt;";
            break;
        case '>':
            html += "&gt;";
            break;
        case '"':
            html += "&quot;";
            break;
        case '\r':
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            html += "<br>";
            break;
        case '\n':
            html += "<br>";
            break;
        default:
            html += text[i];
        }
    }
    return html;
}

std::string ClipboardMessage::html(std::string_view message)
{
    std::string body;
    std::size_t from = 0;
    for (const ImageMarkup::Picture& picture : ImageMarkup::pictures(message)) {
        body += htmlText(message.substr(from, picture.begin - from));
        body += "<img src=\"" + fileUrl(picture.path) + "\">";
        from = picture.end;
    }
    body += htmlText(message.substr(from));
    return "<html><body>" + body + "</body></html>";
}

std::string ClipboardMessage::plainText(std::string_view message)
{
    std::string text;
    std::size_t from = 0;
    while (from <= message.size()) {
        const std::size_t lf = message.find('\n', from);
        const std::size_t end = lf == std::string_view::npos ? message.size() : lf + 1;
        const std::string_view line = message.substr(from, end - from);
        const std::string without = ImageMarkup::strip(line);
        const bool onlyPictures = !ImageMarkup::pictures(line).empty() && blank(without);
        if (!onlyPictures)
            text += without;
        if (lf == std::string_view::npos)
            break;
        from = end;
    }
    return text;
}

std::string ClipboardMessage::pictureHtml(std::string_view path)
{
    return "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>Copy Gif Image</title>\r\n</head>\r\n\r\n<body>\r\n"
           "<img src=\"" +
           fileUrl(path) + "\"  alt=\"\" id=\"img\" />\r\n</body>\r\n\r\n</html>";
}

ClipboardContent ClipboardMessage::picture(const std::string& path)
{
    ClipboardContent content;
    content.html = pictureHtml(path);
    content.imagePath = path;
    return content;
}

ClipboardContent ClipboardMessage::text(std::string_view text)
{
    ClipboardContent content;
    content.text = std::string(text);
    content.html = "<html><body>" + htmlText(text) + "</body></html>";
    return content;
}

ClipboardContent ClipboardMessage::message(std::string_view message)
{
    ClipboardContent content;
    content.text = plainText(message);
    content.html = html(message);
    return content;
}

ClipboardContent ClipboardMessage::messageWithPicture(std::string_view message)
{
    ClipboardContent content = ClipboardMessage::message(message);
    if (const std::vector<ImageMarkup::Picture> pictures = ImageMarkup::pictures(message); !pictures.empty())
        content.imagePath = pictures.front().path;
    return content;
}

bool ClipboardMessage::setMessage(Clipboard& clipboard, ClipboardContent content, std::string& droppedPicture)
{
    droppedPicture.clear();
    if (clipboard.set(content))
        return true;
    if (content.imagePath.empty())
        return false;
    droppedPicture = std::move(content.imagePath);
    content.imagePath.clear();
    return clipboard.set(content);
}
