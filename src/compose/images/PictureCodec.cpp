#include "compose/images/PictureCodec.h"

#include "compose/images/GifEncoder.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace PictureCodec {

namespace {

struct Signature {
    std::string_view prefix;
    std::string_view type;
};

// Checked in this order; the first prefix that matches wins.
constexpr std::array<Signature, 14> kSignatures{{
    {"FFD8", "jpg"},
    {"0000020000", "tga"},
    {"0000100000", "tga"},
    {"474946383961", "gif"},
    {"474946383761", "gif"},
    {"89504E47", "png"},
    {"424D", "bmp"},
    {"0A", "pcx"},
    {"4D4D", "tiff"},
    {"4949", "tiff"},
    {"0000010001002020", "ico"},
    {"0000020001002020", "cur"},
    {"464F524D", "iff"},
    {"52494646", "ani"},
}};

std::string signatureHex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes.substr(0, 10)) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

const char* qtFormatName(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Bmp:
        return "bmp";
    case PictureFormat::Jpeg:
        return "jpg";
    case PictureFormat::Tiff:
        return "tiff";
    case PictureFormat::Png:
        return "png";
    case PictureFormat::Gif:
        break;
    }
    return nullptr;
}

QImage onWhite(const QImage& image)
{
    if (!image.hasAlphaChannel()) {
        return image;
    }
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

bool isBmp(std::string_view bytes)
{
    return bytes.starts_with("BM");
}

std::int32_t int32At(std::string_view bytes, std::size_t offset)
{
    if (bytes.size() < offset + 4) {
        return 0;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= std::uint32_t{static_cast<unsigned char>(bytes[offset + i])} << (8 * i);
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

std::string signatureType(std::string_view bytes)
{
    const std::string hex = signatureHex(bytes);
    for (const Signature& signature : kSignatures) {
        if (hex.starts_with(signature.prefix)) {
            return std::string(signature.type);
        }
    }
    return std::string(kUnknownType) + hex;
}

QImage decode(std::string_view bytes)
{
    if (bytes.empty()) {
        return {};
    }
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<qsizetype>(bytes.size()));
}

bool isPicture(std::string_view bytes)
{
    return !decode(bytes).isNull();
}

std::optional<std::string> encode(const QImage& image, PictureFormat format)
{
    if (image.isNull()) {
        return std::nullopt;
    }
    const bool keepsAlpha = format == PictureFormat::Png || format == PictureFormat::Tiff;
    const QImage source = keepsAlpha ? image : onWhite(image);
    if (format == PictureFormat::Gif) {
        return GifEncoder::encode(source);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, qtFormatName(format));
    if (!writer.write(source)) {
        return std::nullopt;
    }
    return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

std::optional<std::string> convert(std::string_view bytes, int format)
{
    if (bytes.size() < 3 || format < 1 || format > 5) {
        return std::nullopt;
    }
    return encode(decode(bytes), static_cast<PictureFormat>(format));
}

QSize size(std::string_view bytes)
{
    if (isBmp(bytes)) {
        // A top-down BMP stores its height negated.
        const std::int32_t height = int32At(bytes, 22);
        return {int32At(bytes, 18), height == INT32_MIN ? 0 : std::abs(height)};
    }
    return decode(bytes).size();
}

int width(std::string_view bytes)
{
    return size(bytes).width();
}

int height(std::string_view bytes)
{
    return size(bytes).height();
}

} // namespace PictureCodec
