#pragma once

#include <QImage>

#include <optional>
#include <string>
#include <string_view>

// The converter's output formats, numbered as callers and settings name them.
enum class PictureFormat { Bmp = 1, Jpeg = 2, Gif = 3, Tiff = 4, Png = 5 };

// Picture bytes: file type by signature, decoding, re-encoding and size.
namespace PictureCodec {

// The text that starts the answer of signatureType() for bytes of no known type.
inline constexpr std::string_view kUnknownType = "你杯具了 无法识别 特征码:";

// "jpg", "tga", "gif", "png", "bmp", "pcx", "tiff", "ico", "cur", "iff", "ani", or kUnknownType
// followed by the first ten bytes in upper-case hex.
std::string signatureType(std::string_view bytes);

// A null image when the bytes are no picture Qt can read.
QImage decode(std::string_view bytes);
// The bytes decode as a picture.
bool isPicture(std::string_view bytes);
// nullopt when the image is null or the encoder failed. BMP, JPEG and GIF have no transparency:
// transparent parts are laid on white.
std::optional<std::string> encode(const QImage& image, PictureFormat format);
// Decode and encode; nullopt for fewer than 3 bytes, an unknown format or undecodable bytes.
std::optional<std::string> convert(std::string_view bytes, int format);

// The size from the BMP header (the bytes are converted to BMP first unless they are one);
// 0 when the bytes cannot be read as a picture.
int width(std::string_view bytes);
int height(std::string_view bytes);
// Both at once, decoding the picture once.
QSize size(std::string_view bytes);

} // namespace PictureCodec
