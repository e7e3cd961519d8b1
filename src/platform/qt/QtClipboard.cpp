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

// Set while this program reads its own clipboard (on the UI thread, where Qt also answers the
// requests of other programs), so those reads are not counted as theirs.
thread_local int t_ownReads = 0;

class OwnRead {
public:
    OwnRead() { ++t_ownReads; }
    ~OwnRead() { --t_ownReads; }
    OwnRead(const OwnRead&) = delete;
    OwnRead& operator=(const OwnRead&) = delete;
};

// The offered data, counting every target another program has Qt retrieve from it.
class OfferedData : public QMimeData {
public:
    explicit OfferedData(std::shared_ptr<QtClipboard::Offer> offer) : m_offer(std::move(offer)) {}

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        if (t_ownReads == 0)
            ++m_offer->reads;
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    std::shared_ptr<QtClipboard::Offer> m_offer;
};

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
    auto offer = std::make_shared<Offer>();
    m_ui.invokeAndWait([&] {
        OwnRead own; // Qt looks into the data it is given
        auto mime = std::make_unique<OfferedData>(offer);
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
    if (ok) {
        std::lock_guard lock(m_mutex);
        m_offer = std::move(offer);
    }
    return ok;
}

std::size_t QtClipboard::readsSinceSet() const
{
    std::lock_guard lock(m_mutex);
    return m_offer ? m_offer->reads.load() : 0;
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
        const OwnRead own;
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
        const OwnRead own;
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
        const OwnRead own;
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
        const OwnRead own;
        const QMimeData* mime = clipboard()->mimeData();
        if (mime && mime->hasFormat(type))
            result = mime->data(type).toStdString();
    });
    return result;
}
