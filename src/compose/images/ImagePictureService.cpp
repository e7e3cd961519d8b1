#include "compose/images/ImagePictureService.h"

#include "platform/Waiter.h"
#include "web/HttpClient.h"

namespace {

PictureFetcher runFetcher(Waiter& waiter)
{
    return [stop = waiter.stopToken()](const std::string& url, int timeoutMs) {
        const int seconds = timeoutMs > 0 ? (timeoutMs + 999) / 1000 : 0;
        return HttpClient::sendObject(url, seconds, stop).bytes;
    };
}

} // namespace

ImagePictureService::ImagePictureService(const ImageToolsConfig& config, Waiter& waiter)
    : m_tools(runFetcher(waiter), waiter, config)
{
}

std::unique_ptr<PictureService> ImagePictureService::forRun(const ImageToolsConfig& config, Waiter& waiter)
{
    return std::make_unique<ImagePictureService>(config, waiter);
}

std::string ImagePictureService::fetch(const std::string& url)
{
    return m_tools.fetchPicture(url);
}

std::string ImagePictureService::type(std::string_view bytes) const
{
    std::string type = ImageTools::pictureType(bytes);
    return type.starts_with(PictureCodec::kUnknownType) ? std::string() : type;
}

PictureService::Size ImagePictureService::size(std::string_view bytes) const
{
    const QSize size = PictureCodec::size(bytes);
    return {size.width(), size.height()};
}

std::string ImagePictureService::makePoster(const ProductInfo& product)
{
    PosterInput input;
    input.posterImage = product.posterImage;
    input.channelLink = product.channelLink;
    input.title = product.title;
    input.recommendation = product.recommendation;
    input.couponAmount = product.couponAmount;
    input.finalPrice = product.finalPrice;
    input.priceAfterCoupon = product.priceAfterCoupon;
    return m_tools.makePoster(input);
}
