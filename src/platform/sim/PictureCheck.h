#pragma once

#include <string_view>

// Whether picture bytes would decode, judged as the desktop's image loader judges them: a PNG
// whose chunks are whole with matching checksums, from a non-empty header to its end marker; a
// JPEG with a frame header and scan data; a GIF with an image; a BMP or WebP with a whole
// header of a non-empty picture. A truncated PNG, a renamed text file or an empty file do not
// decode. The simulated clipboard refuses what would not.
class PictureCheck {
public:
    static bool decodes(std::string_view bytes);
};
