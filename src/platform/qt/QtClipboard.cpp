#include "platform/qt/QtClipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <functional>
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

} // namespace

QtClipboard::QtClipboard(UiThread& ui) : m_ui(ui) {}

QString QtClipboard::mimeType(const std::string& format)
{
    const bool usable =
        !format.empty() && format.size() <= 128 && format.find_first_of("\"\\;\r\n") == std::string::npos;
    return usable ? QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(fromUtf8(format))
                  : QString();
}

bool QtClipboard::setText(const std::string& text)
{
    m_ui.invokeAndWait([&] {
        auto* mime = new QMimeData;
        mime->setText(fromUtf8(text));
        clipboard()->setMimeData(mime);
    });
    return true;
}

bool QtClipboard::setUnicodeText(const std::string& text)
{
    m_ui.invokeAndWait([&] {
        auto* mime = new QMimeData;
        mime->setText(fromUtf8(text));
        mime->setData(QStringLiteral("text/plain;charset=utf-8"), QByteArray::fromStdString(text));
        clipboard()->setMimeData(mime);
    });
    return true;
}

bool QtClipboard::setImageFile(const std::string& path)
{
    bool ok = false;
    m_ui.invokeAndWait([&] {
        const QImage picture(fromUtf8(path));
        if (picture.isNull())
            return;
        auto* mime = new QMimeData;
        mime->setImageData(picture);
        clipboard()->setMimeData(mime);
        ok = true;
    });
    return ok;
}

bool QtClipboard::setCustom(const std::string& format, const std::string& bytes)
{
    const QString type = mimeType(format);
    if (type.isEmpty())
        return false;
    m_ui.invokeAndWait([&] {
        auto* mime = new QMimeData;
        mime->setData(type, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        clipboard()->setMimeData(mime);
    });
    return true;
}

bool QtClipboard::setHtml(const std::string& html, const std::string& imagePath)
{
    bool ok = false;
    m_ui.invokeAndWait([&] {
        auto mime = std::make_unique<QMimeData>();
        mime->setHtml(fromUtf8(html));
        if (!imagePath.empty()) {
            const QImage picture(fromUtf8(imagePath));
            if (picture.isNull())
                return;
            mime->setImageData(picture);
        }
        clipboard()->setMimeData(mime.release());
        ok = true;
    });
    return ok;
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
