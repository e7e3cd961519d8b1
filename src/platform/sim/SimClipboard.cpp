#include "platform/sim/SimClipboard.h"

#include "platform/sim/PictureCheck.h"

#include <fstream>
#include <iterator>
#include <utility>

namespace {

// A picture file's bytes; nullopt when it cannot be read or would not decode.
std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!PictureCheck::decodes(bytes))
        return std::nullopt;
    return bytes;
}

} // namespace

bool SimClipboard::set(const ClipboardContent& content)
{
    std::map<std::string, std::string> formats;
    for (const auto& [format, bytes] : content.custom) {
        if (format.empty())
            return false;
        formats[format] = bytes;
    }
    if (content.text)
        formats[kText] = *content.text;
    if (content.html)
        formats[kHtml] = *content.html;
    if (content.imagePath.empty())
        return replace(std::move(formats));
    const auto bytes = readFile(content.imagePath);
    if (!bytes)
        return false;
    formats[kImage] = *bytes;
    return replace(std::move(formats), content.imagePath);
}

bool SimClipboard::setText(const std::string& text)
{
    return replace({{kText, text}});
}

bool SimClipboard::setUnicodeText(const std::string& text)
{
    return replace({{kUnicodeText, text}});
}

bool SimClipboard::setImageFile(const std::string& path)
{
    const auto bytes = readFile(path);
    if (!bytes)
        return false;
    return replace({{kImage, *bytes}}, path);
}

bool SimClipboard::setCustom(const std::string& format, const std::string& bytes)
{
    if (format.empty())
        return false;
    return replace({{format, bytes}});
}

bool SimClipboard::setHtml(const std::string& html, const std::string& imagePath)
{
    if (imagePath.empty())
        return replace({{kHtml, html}});
    const auto bytes = readFile(imagePath);
    if (!bytes)
        return false;
    return replace({{kHtml, html}, {kImage, *bytes}}, imagePath);
}

std::optional<std::string> SimClipboard::text() const
{
    if (auto plain = get(kText))
        return plain;
    return get(kUnicodeText);
}

std::optional<std::string> SimClipboard::html() const
{
    return get(kHtml);
}

std::optional<std::string> SimClipboard::image() const
{
    return get(kImage);
}

std::optional<std::string> SimClipboard::custom(const std::string& format) const
{
    return get(format);
}

std::size_t SimClipboard::readsSinceSet() const
{
    std::function<void()> readDue;
    {
        std::lock_guard lock(m_mutex);
        readDue = m_readDue;
    }
    if (readDue)
        readDue();
    std::lock_guard lock(m_mutex);
    return m_reads;
}

void SimClipboard::noteRead()
{
    std::lock_guard lock(m_mutex);
    ++m_reads;
}

void SimClipboard::setDueReads(std::function<void()> readDue)
{
    std::lock_guard lock(m_mutex);
    m_readDue = std::move(readDue);
}

std::vector<std::string> SimClipboard::formats() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : m_content)
        names.push_back(name);
    return names;
}

std::optional<std::string> SimClipboard::imagePath() const
{
    std::lock_guard lock(m_mutex);
    return m_imagePath;
}

void SimClipboard::setLocked(bool locked)
{
    std::lock_guard lock(m_mutex);
    m_locked = locked;
}

bool SimClipboard::replace(std::map<std::string, std::string> content, std::optional<std::string> imagePath)
{
    std::function<void()> readDue;
    {
        std::lock_guard lock(m_mutex);
        readDue = m_readDue;
    }
    if (readDue)
        readDue();
    std::lock_guard lock(m_mutex);
    if (m_locked)
        return false;
    m_content = std::move(content);
    m_imagePath = std::move(imagePath);
    m_reads = 0;
    return true;
}

std::optional<std::string> SimClipboard::get(const std::string& format) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_content.find(format);
    if (it == m_content.end())
        return std::nullopt;
    return it->second;
}
