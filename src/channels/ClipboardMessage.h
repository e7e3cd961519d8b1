#pragma once

#include "platform/Clipboard.h"

#include <string>
#include <string_view>

// What the channels put on the clipboard for a Linux chat client: the standard targets it
// reads (text/plain, text/html with pictures as <img src="file://...">, image/png).
namespace ClipboardMessage {

// The file:// URL of a local path, with what a URL cannot hold percent-encoded.
std::string fileUrl(std::string_view path);
// Text as HTML: & < > " escaped, each line break a <br>.
std::string htmlText(std::string_view text);
// The message (text with image markup) as an HTML document, each picture an <img> in its place.
std::string html(std::string_view message);
// The message without its pictures: markup taken out, and lines that held nothing else dropped.
std::string plainText(std::string_view message);

// The HTML document of a picture copy, which names the picture by its file URL.
std::string pictureHtml(std::string_view path);
// A picture as a browser copies an image (pictureHtml beside the picture itself), so an
// animated GIF stays animated for a client that takes the HTML.
ClipboardContent picture(const std::string& path);
// Text without pictures: text/plain and its HTML.
ClipboardContent text(std::string_view text);
// A whole message in one paste: text/plain without the pictures, text/html with them.
ClipboardContent message(std::string_view message);
// message() with its first picture beside the HTML as image/png, in the same write: clients built
// on a web view cannot load the HTML's file:// pictures, but take the bitmap.
ClipboardContent messageWithPicture(std::string_view message);
// Writes a messageWithPicture content; when that fails because of the picture beside it (the file
// does not decode), writes the message again without it and names the picture in droppedPicture.
// False when nothing was written.
bool setMessage(Clipboard& clipboard, ClipboardContent content, std::string& droppedPicture);

} // namespace ClipboardMessage
