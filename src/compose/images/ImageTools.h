#pragma once

#include "compose/images/PictureCodec.h"
#include "compose/images/PictureFetcher.h"
#include "compose/images/PosterInput.h"
#include "compose/images/PosterPainter.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class Waiter;

struct ImageToolsConfig {
    // The program folder, and the picture cache under it (cache/images).
    std::filesystem::path programDir;
    std::filesystem::path imagesDir;
    // Base address of the QR-code image service; empty when none is configured.
    std::string qrServiceBase;
    // The bold CJK font file for poster texts, and the family to use when it cannot be loaded.
    // Without a file the family is used as it stands.
    std::filesystem::path fontFile = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
    std::string fontFamily = "Noto Sans CJK SC";
};

// Product pictures: the download cache, file types, conversion, sizes, QR codes and price posters.
//
// Construct and use it while a QGuiApplication is alive (fonts and text drawing need one).
// Posters are drawn on a QImage, so the calling worker draws them itself; posters are made one
// at a time.
class ImageTools {
public:
    // Waits between download attempts go through waiter; a stopped run ends the attempts.
    ImageTools(PictureFetcher fetch, Waiter& waiter, ImageToolsConfig config);

    // Registers the font file once and returns config naming its family, without the file. Tools
    // made often (one per run) are made from that: every registration keeps its font data for
    // the rest of the program.
    static ImageToolsConfig registerFont(ImageToolsConfig config);

    // The picture at url, from the cache when it is there, else downloaded (up to five attempts,
    // 3 s apart) and cached. Only bytes that decode as a picture are cached or returned: an
    // answer that is none (an error page) counts as empty. Empty when every attempt came back
    // empty, and for anything but an http(s) address.
    std::string fetchPicture(const std::string& url);
    // The cache file fetchPicture() uses for url.
    std::filesystem::path cacheFile(std::string_view url) const;

    static std::string pictureType(std::string_view bytes);
    // The bytes in format (1 BMP, 2 JPEG, 3 GIF, 4 TIFF, 5 PNG); written to outPath as well when
    // it is not empty. nullopt when the bytes cannot be converted or the file cannot be written.
    static std::optional<std::string> convert(std::string_view bytes, int format,
                                              const std::filesystem::path& outPath = {});
    static int pictureWidth(std::string_view bytes);
    static int pictureHeight(std::string_view bytes);

    // A picture of the QR code for link: from the QR service when one is configured and answers
    // with a picture, else drawn here (300 x 300). Empty only when no QR code can hold the link.
    std::string qrImage(const std::string& link);

    // Draws the price poster and saves it as cache/images/主图_<Unix ms>.jpg; returns that path,
    // empty when the file could not be written. A picture that cannot be read gets a placeholder;
    // a link no QR code can hold leaves the QR frame empty.
    std::string makePoster(const PosterInput& input);

    // Deletes the posters of earlier runs: *.jpg files named with "主图_" directly in the program
    // folder and in the picture cache, where makePoster() saves them. Returns how many were
    // deleted.
    static int cleanOldPosters(const std::filesystem::path& programDir,
                               const std::filesystem::path& imagesDir);

private:
    std::filesystem::path freePosterPath() const;
    std::string qrFromService(const std::string& link) const;

    PictureFetcher m_fetch;
    Waiter& m_waiter;
    ImageToolsConfig m_config;
    PosterPainter m_painter;
    std::mutex m_posterMutex;
};
