#include "compose/images/GifEncoder.h"

#include <gif_lib.h>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace GifEncoder {

namespace {

constexpr int kPaletteSize = 256;

int appendToString(GifFileType* gif, const GifByteType* data, int length)
{
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

struct Indexed {
    std::vector<GifByteType> pixels;
    std::array<GifColorType, kPaletteSize> palette{};
};

// Pictures of at most 256 colours keep them exactly.
std::optional<Indexed> exactPalette(const QImage& rgb)
{
    Indexed out;
    out.pixels.reserve(static_cast<std::size_t>(rgb.width()) * rgb.height());
    std::unordered_map<std::uint32_t, GifByteType> index;
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            const uchar* p = line + 3 * x;
            const std::uint32_t key = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
            auto [it, added] = index.try_emplace(key, static_cast<GifByteType>(index.size()));
            if (added) {
                if (index.size() > kPaletteSize) {
                    return std::nullopt;
                }
                out.palette[it->second] = GifColorType{p[0], p[1], p[2]};
            }
            out.pixels.push_back(it->second);
        }
    }
    return out;
}

// giflib's median cut works on 5 bits a channel; each palette entry then becomes the mean of
// the pixels it stands for, which restores the lost precision (white stays white).
std::optional<Indexed> medianCut(const QImage& rgb)
{
    const auto w = static_cast<std::size_t>(rgb.width());
    const auto h = static_cast<std::size_t>(rgb.height());
    std::array<std::vector<GifByteType>, 3> channels;
    for (auto& channel : channels) {
        channel.resize(w * h);
    }
    for (std::size_t y = 0; y < h; ++y) {
        const uchar* line = rgb.constScanLine(static_cast<int>(y));
        for (std::size_t x = 0; x < w; ++x) {
            for (std::size_t c = 0; c < 3; ++c) {
                channels[c][y * w + x] = line[3 * x + c];
            }
        }
    }
    Indexed out;
    out.pixels.resize(w * h);
    int colours = kPaletteSize;
    if (GifQuantizeBuffer(static_cast<unsigned>(w), static_cast<unsigned>(h), &colours, channels[0].data(),
                          channels[1].data(), channels[2].data(), out.pixels.data(),
                          out.palette.data()) == GIF_ERROR) {
        return std::nullopt;
    }
    std::array<std::array<std::uint64_t, 4>, kPaletteSize> sums{};
    for (std::size_t i = 0; i < w * h; ++i) {
        auto& sum = sums[out.pixels[i]];
        for (std::size_t c = 0; c < 3; ++c) {
            sum[c] += channels[c][i];
        }
        ++sum[3];
    }
    for (std::size_t i = 0; i < kPaletteSize; ++i) {
        if (const std::uint64_t n = sums[i][3]) {
            out.palette[i] = GifColorType{static_cast<GifByteType>((sums[i][0] + n / 2) / n),
                                          static_cast<GifByteType>((sums[i][1] + n / 2) / n),
                                          static_cast<GifByteType>((sums[i][2] + n / 2) / n)};
        }
    }
    return out;
}

std::optional<Indexed> quantise(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (std::optional<Indexed> exact = exactPalette(rgb)) {
        return exact;
    }
    return medianCut(rgb);
}

bool writeFrame(GifFileType* gif, const QImage& image, Indexed& indexed)
{
    ColorMapObject* map = GifMakeMapObject(kPaletteSize, indexed.palette.data());
    if (map == nullptr) {
        return false;
    }
    const int w = image.width();
    const int h = image.height();
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y) {
        ok = EGifPutLine(gif, indexed.pixels.data() + static_cast<std::size_t>(y) * w, w) == GIF_OK;
    }
    GifFreeMapObject(map);
    return ok;
}

} // namespace

std::optional<std::string> encode(const QImage& image)
{
    if (image.isNull()) {
        return std::nullopt;
    }
    std::optional<Indexed> indexed = quantise(image);
    if (!indexed) {
        return std::nullopt;
    }
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendToString, &error);
    if (gif == nullptr) {
        return std::nullopt;
    }
    const bool written = writeFrame(gif, image, *indexed);
    const bool closed = EGifCloseFile(gif, &error) == GIF_OK;
    if (!written || !closed) {
        return std::nullopt;
    }
    return out;
}

} // namespace GifEncoder
