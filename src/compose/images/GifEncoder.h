#pragma once

#include <QImage>

#include <optional>
#include <string>

// GIF files through giflib (Qt reads GIF but cannot write it): one frame, the colours reduced to
// a 256-colour palette by median cut.
namespace GifEncoder {

// nullopt when the image is null or giflib fails. Transparency is not kept.
std::optional<std::string> encode(const QImage& image);

} // namespace GifEncoder
