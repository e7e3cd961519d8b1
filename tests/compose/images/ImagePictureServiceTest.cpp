#include "compose/images/ImagePictureService.h"
#include "ImagesTestSupport.h"
#include "fakes/FakeServer.h"

#include <QImage>

#include <gtest/gtest.h>

#include <stop_token>

using namespace images_test;

namespace {

// A waiter whose run can be stopped, so that a download in flight is abandoned.
class StoppableWaiter : public Waiter {
public:
    bool wait(std::int64_t) override { return !m_stop.stop_requested(); }
    bool stopRequested() const override { return m_stop.stop_requested(); }
    std::stop_token stopToken() const override { return m_stop.get_token(); }
    void stop() { m_stop.request_stop(); }

private:
    std::stop_source m_stop;
};

class ImagePictureServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_server.server().Get("/pic.png", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(m_png, "image/png");
        });
        m_server.server().Get("/text", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>not a picture</html>", "text/html");
        });
        ASSERT_TRUE(m_server.start());
        m_config.programDir = m_dir.path();
        m_config.imagesDir = m_dir.path() / "cache" / "images";
    }

    std::unique_ptr<PictureService> service() { return ImagePictureService::forRun(m_config, m_waiter); }

    TempDir m_dir;
    ImageToolsConfig m_config;
    StoppableWaiter m_waiter;
    FakeServer m_server;
    std::string m_png = toBytes(gradient(120, 80), "PNG");
};

TEST_F(ImagePictureServiceTest, DownloadsOverHttpAndReadsTypeAndSize)
{
    const auto pictures = service();
    const std::string bytes = pictures->fetch(m_server.baseUrl() + "/pic.png");
    ASSERT_EQ(bytes, m_png);
    EXPECT_EQ(pictures->type(bytes), "png");
    EXPECT_EQ(pictures->size(bytes).width, 120);
    EXPECT_EQ(pictures->size(bytes).height, 80);

    // A page that is no picture has no type and no size.
    const std::string page = pictures->fetch(m_server.baseUrl() + "/text");
    EXPECT_EQ(pictures->type(page), "");
    EXPECT_EQ(pictures->size(page).width, 0);
    EXPECT_EQ(pictures->size("").height, 0);
}

TEST_F(ImagePictureServiceTest, StoppedRunDownloadsNothing)
{
    const auto pictures = service();
    m_waiter.stop();
    EXPECT_EQ(pictures->fetch(m_server.baseUrl() + "/pic.png"), "");
}

TEST_F(ImagePictureServiceTest, PosterIsDrawnFromTheProductsTexts)
{
    const auto path = m_dir.path() / "item.png";
    ASSERT_TRUE(gradient(400, 400).save(QString::fromStdString(path.string())));
    ProductInfo product;
    product.posterImage = path.string();
    product.channelLink = "https://s.click.taobao.com/abc";
    product.title = "保温杯";
    product.recommendation = "买一送一";
    product.couponAmount = "10";
    product.finalPrice = "39.9";
    product.priceAfterCoupon = "29.9";

    const std::string poster = service()->makePoster(product);
    ASSERT_FALSE(poster.empty());
    const QImage drawn(QString::fromStdString(poster));
    EXPECT_EQ(drawn.width(), 400);
    EXPECT_EQ(scanQr(poster), "https://s.click.taobao.com/abc");
}

} // namespace
