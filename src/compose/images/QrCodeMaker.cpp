#include "compose/images/QrCodeMaker.h"

#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <string>

namespace QrCodeMaker {

namespace {

constexpr int kQuietZone = 4;

struct QrFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};
using QrPtr = std::unique_ptr<QRcode, QrFree>;

// Medium error correction when it fits, else the lowest level, which holds the longest links.
QrPtr encodeText(std::string_view text)
{
    const std::string data(text);
    for (const QRecLevel level : {QR_ECLEVEL_M, QR_ECLEVEL_L}) {
        if (QRcode* code = QRcode_encodeString8bit(data.c_str(), 0, level)) {
            return QrPtr(code);
        }
    }
    return nullptr;
}

} // namespace

QImage make(std::string_view text, int size)
{
    if (text.empty() || text.find('\0') != std::string_view::npos) {
        return {};
    }
    const QrPtr code = encodeText(text);
    if (!code) {
        return {};
    }
    const int modules = code->width;
    const int scale = size / (modules + 2 * kQuietZone);
    if (scale < 1) {
        return {};
    }
    QImage image(size, size, QImage::Format_Grayscale8);
    image.fill(255);
    const int origin = (size - modules * scale) / 2;
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if ((code->data[y * modules + x] & 1) == 0) {
                continue;
            }
            for (int dy = 0; dy < scale; ++dy) {
                uchar* line = image.scanLine(origin + y * scale + dy);
                std::fill_n(line + origin + x * scale, scale, uchar{0});
            }
        }
    }
    return image;
}

} // namespace QrCodeMaker
