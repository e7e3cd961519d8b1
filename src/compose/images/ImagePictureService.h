#pragma once

#include "compose/PictureService.h"
#include "compose/images/ImageTools.h"

#include <memory>

class Waiter;

// The picture service of one preparation run, over the picture tools. Downloads end with the
// run: its waiter cuts the attempts short and its stop token aborts the transfer.
class ImagePictureService : public PictureService {
public:
    ImagePictureService(const ImageToolsConfig& config, Waiter& waiter);

    // What each run's service is built from; makes one per run.
    static std::unique_ptr<PictureService> forRun(const ImageToolsConfig& config, Waiter& waiter);

    std::string fetch(const std::string& url) override;
    std::string type(std::string_view bytes) const override;
    Size size(std::string_view bytes) const override;
    std::string makePoster(const ProductInfo& product) override;

private:
    ImageTools m_tools;
};
