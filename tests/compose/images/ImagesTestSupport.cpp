#include "ImagesTestSupport.h"

#include <QBuffer>
#include <QProcess>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace fs = std::filesystem;

namespace images_test {

std::string FakeWeb::get(const std::string& url, int timeoutMs)
{
    calls.push_back({url, timeoutMs});
    if (answers.empty()) {
        return {};
    }
    std::string answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

bool RecordingWaiter::wait(std::int64_t ms)
{
    waits.push_back(ms);
    return !stopRequested();
}

bool RecordingWaiter::stopRequested() const
{
    // A negative stopAfter never stops. With 2, the first wait() returns true and the second
    // false, because a wait is recorded before this is asked.
    return stopAfter >= 0 && static_cast<int>(waits.size()) >= stopAfter;
}

TempDir::TempDir()
{
    static std::atomic<int> counter{0};
    m_path = fs::temp_directory_path() /
             ("xd-images-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(m_path);
    fs::create_directories(m_path);
}

TempDir::~TempDir()
{
    // The error_code overload keeps a filesystem error from being thrown out of the destructor.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::string toBytes(const QImage& image, const char* format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division keeps the values below 255: a width of 4 gives reds of 0, 63, 127
            // and 191.
            image.setPixelColor(x, y, QColor(255 * x / width, 255 * y / height, 128));
        }
    }
    return image;
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string scanQr(const fs::path& file)
{
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("-q"), QStringLiteral("--raw"), QString::fromStdString(file.string())});
    // This is also false when zbarimg cannot be started, so that looks the same as a picture
    // without a code.
    if (!zbar.waitForFinished(30000)) {
        return {};
    }
    std::string out = zbar.readAllStandardOutput().toStdString();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

fs::path saveArtifact(const QImage& image, const std::string& name)
{
    const fs::path dir = fs::path(XD_ARTIFACTS) / "images";
    fs::create_directories(dir);
    const fs::path file = dir / (name + ".png");
    image.save(QString::fromStdString(file.string()), "PNG");
    return file;
}

} // namespace images_test
