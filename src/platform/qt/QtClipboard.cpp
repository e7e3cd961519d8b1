#include "platform/qt/QtClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <memory>

namespace {

QClipboard* clipboard()
{
    return QGuiApplication::clipboard();
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toUtf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString withLineFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

} // namespace

QtClipboard::QtClipboard(UiThread& ui) : m_ui(ui) {}

QString QtClipboard::mimeType(const std::string& format)
{
    const bool usable =
        !format.empty() && format.size() <= 128 && format.find_first_of("\"\\;\r\n") == std::string::npos;
    return usable ? QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(fromUtf8(format))
                  : QString();
}

bool QtClipboard::set(const ClipboardContent& content)
{
    for (const auto& [format, bytes] : content.custom) {
        if (mimeType(format).isEmpty())
            return false;
    }
    bool ok = false;
    m_ui.invokeAndWait([&] {
        auto mime = std::make_unique<QMimeData>();
        if (content.text)
            mime->setText(withLineFeeds(fromUtf8(*content.text)));
        if (content.html)
            mime->setHtml(fromUtf8(*content.html));
        if (!content.imagePath.empty()) {
            const QImage picture(fromUtf8(content.imagePath));
            if (picture.isNull())
                return;
            mime->setImageData(picture);
        }
        for (const auto& [format, bytes] : content.custom)
            mime->setData(mimeType(format), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        const QMimeData* offered = mime.get();
        clipboard()->setMimeData(mime.release());
        // The clipboard hands back our own data only while we hold the selection.
        ok = clipboard()->mimeData() == offered;
    });
    return ok;
}

bool QtClipboard::setText(const std::string& text)
{
    ClipboardContent content;
    content.text = text;
    return set(content);
}

bool QtClipboard::setUnicodeText(const std::string& text)
{
    return setText(text);
}

bool QtClipboard::setImageFile(const std::string& path)
{
    ClipboardContent content;
    content.imagePath = path;
    return set(content);
}

bool QtClipboard::setCustom(const std::string& format, const std::string& bytes)
{
    ClipboardContent content;
    content.custom[format] = bytes;
    return set(content);
}

bool QtClipboard::setHtml(const std::string& html, const std::string& imagePath)
{
    ClipboardContent content;
    content.html = html;
    content.imagePath = imagePath;
    return set(content);
}

std::optional<std::string> QtClipboard::text() const
{
    std::optional<std::string> result;
    m_ui.invokeAndWait([&] {
        const QMimeData* mime = clipboard()->mimeData();
        if (mime && mime->hasText())
            result = toUtf8(mime->text());
    });
    return result;
}

std::optional<std::string> QtClipboard::html() const
{
    std::optional<std::string> result;
    m_ui.invokeAndWait([&] {
        const QMimeData* mime = clipboard()->mimeData();
        if (mime && mime->hasHtml())
            result = toUtf8(mime->html());
    });
    return result;
}

std::optional<std::string> QtClipboard::image() const
{
    std::optional<std::string> result;
    m_ui.invokeAndWait([&] {
        const QMimeData* mime = clipboard()->mimeData();
        if (!mime || !mime->hasImage())
            return;
        const QImage picture = qvariant_cast<QImage>(mime->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.isNull() && picture.save(&buffer, "PNG"))
            result = png.toStdString();
    });
    return result;
}

std::optional<std::string> QtClipboard::custom(const std::string& format) const
{
    const QString type = mimeType(format);
    std::optional<std::string> result;
    if (type.isEmpty())
        return result;
    m_ui.invokeAndWait([&] {
        const QMimeData* mime = clipboard()->mimeData();
        if (mime && mime->hasFormat(type))
            result = mime->data(type).toStdString();
    });
    return result;
}
