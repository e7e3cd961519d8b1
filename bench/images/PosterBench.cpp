// Price posters from a local 800 x 800 JPEG with a locally drawn QR code, as the send engine
// makes them. Goal: under 20 ms a poster.
// The size of that picture, as every picture line of an entry is measured: one decode.
#include "compose/images/ImagePictureService.h"
#include "compose/images/ImageTools.h"
#include "platform/Waiter.h"
#include "settings/FileUtil.h"

#include <QBuffer>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class NoWaits : public Waiter {
public:
    bool wait(std::int64_t) override { return true; }
    bool stopRequested() const override { return false; }
    std::stop_token stopToken() const override { return {}; }
};

std::string productJpeg()
{
    QImage image(800, 800, QImage::Format_RGB32);
    for (int y = 0; y < 800; ++y) {
        for (int x = 0; x < 800; ++x) {
            image.setPixelColor(x, y, QColor((x * 7) % 256, (y * 3) % 256, (x ^ y) % 256));
        }
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return out.toStdString();
}

void makePoster(benchmark::State& state)
{
    const fs::path dir = fs::temp_directory_path() / ("xd-poster-bench-" + std::to_string(::getpid()));
    ImageToolsConfig config;
    config.programDir = dir;
    config.imagesDir = dir / "cache" / "images";
    NoWaits waiter;
    ImageTools tools([](const std::string&, int) { return std::string(); }, waiter, config);
    const fs::path picture = dir / "二维码-123456.qz";
    FileUtil::writeFileAtomic(picture, productJpeg());
    const PosterInput input{.posterImage = picture.string(),
                            .channelLink = "https://s.click.taobao.com/t?e=m%3D2%26s%3DqK7&pid=mm_12_34_56",
                            .title = "夏季新款纯棉短袖T恤男宽松潮流",
                            .recommendation = "纯棉面料透气吸汗，百搭款式男女同款，夏天必备",
                            .couponAmount = "20",
                            .finalPrice = "59.9",
                            .priceAfterCoupon = "39.9"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(tools.makePoster(input));
    }
    fs::remove_all(dir);
}
BENCHMARK(makePoster)->Unit(benchmark::kMillisecond);

void measurePicture(benchmark::State& state)
{
    NoWaits waiter;
    ImagePictureService pictures(ImageToolsConfig{}, waiter);
    const std::string jpeg = productJpeg();
    for (auto _ : state) {
        benchmark::DoNotOptimize(pictures.size(jpeg));
    }
}
BENCHMARK(measurePicture)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
