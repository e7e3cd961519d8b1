#include "compose/images/ImageTools.h"
#include "ImagesTestSupport.h"
#include "settings/FileUtil.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

#include <algorithm>
#include <memory>

using namespace images_test;
namespace fs = std::filesystem;

namespace {

class ImageToolsTest : public testing::Test {
protected:
    std::unique_ptr<ImageTools> makeTools(std::string qrService = {})
    {
        ImageToolsConfig config;
        config.programDir = m_dir.path();
        config.imagesDir = m_dir.path() / "cache" / "images";
        config.qrServiceBase = std::move(qrService);
        return std::make_unique<ImageTools>(
            [this](const std::string& url, int timeoutMs) { return m_web.get(url, timeoutMs); }, m_waiter,
            config);
    }
    fs::path imagesDir() const { return m_dir.path() / "cache" / "images"; }

    TempDir m_dir;
    // Two pictures told apart by their size.
    const std::string m_picture = toBytes(gradient(40, 30), "PNG");
    const std::string m_other = toBytes(gradient(30, 40), "PNG");
    FakeWeb m_web;
    RecordingWaiter m_waiter;
};

TEST_F(ImageToolsTest, CacheKeyDropsSeparatorsAndKeepsTheLast50Characters)
{
    const auto tools = makeTools();
    EXPECT_EQ(tools->cacheFile("https://img.alicdn.com/i1/O1CN01_a-b!c.jpg?x=1&y=2+3").filename(),
              "tp_httpsimgalicdncomi1O1CN01abcjpgx1y23.qz");
    const std::string tail(50, 'k');
    EXPECT_EQ(tools->cacheFile("http://a.example/" + tail).filename(), "tp_" + tail + ".qz");
    EXPECT_EQ(tools->cacheFile("http://a.example/" + tail).parent_path(), imagesDir());
}

TEST_F(ImageToolsTest, UrlsWithOneKeyShareOneDownload)
{
    const auto tools = makeTools();
    const std::string tail = "/bao/uploaded/i4/2206500000001/O1CN01AbCdEf0123456789_!!2206500000001";
    const struct {
        std::string first;
        std::string second;
        bool shared;
    } cases[] = {
        {"https://img.alicdn.com/a.jpg", "https://img..alicdn.com/a_.jpg??", true},
        {"https://img.alicdn.com" + tail, "https://gw.alicdn.com" + tail, true},
        {"https://img.alicdn.com/a.jpg", "https://img.alicdn.com/b.jpg", false},
    };
    for (const auto& c : cases) {
        fs::remove_all(imagesDir());
        m_web.calls.clear();
        m_web.answers = {m_picture, m_other};
        EXPECT_EQ(tools->fetchPicture(c.first), m_picture);
        EXPECT_EQ(tools->fetchPicture(c.second), c.shared ? m_picture : m_other) << c.second;
        EXPECT_EQ(m_web.calls.size(), c.shared ? 1u : 2u) << c.second;
    }
    EXPECT_EQ(FileUtil::readFile(tools->cacheFile(cases[2].second)), m_other);
}

TEST_F(ImageToolsTest, FetchTriesFiveTimesThreeSecondsApart)
{
    const auto tools = makeTools();
    EXPECT_EQ(tools->fetchPicture("http://pics.example/x.jpg"), "");
    EXPECT_EQ(m_web.calls.size(), 5u);
    EXPECT_EQ(m_waiter.waits, std::vector<std::int64_t>(5, 3000));
    EXPECT_FALSE(fs::exists(tools->cacheFile("http://pics.example/x.jpg")));

    // Third time lucky; the cached copy answers from then on, and a default time-out is used.
    m_web.calls.clear();
    m_waiter.waits.clear();
    m_web.answers = {"", "", m_picture};
    EXPECT_EQ(tools->fetchPicture("http://pics.example/x.jpg"), m_picture);
    EXPECT_EQ(tools->fetchPicture("http://pics.example/x.jpg"), m_picture);
    EXPECT_EQ(m_web.calls.size(), 3u);
    EXPECT_EQ(m_web.calls[0].timeoutMs, 0);
    EXPECT_EQ(m_waiter.waits.size(), 2u);
}

TEST_F(ImageToolsTest, FetchStopsWithTheRunAndRefetchesAnEmptyCacheFile)
{
    const auto tools = makeTools();
    m_waiter.stopAfter = 1;
    EXPECT_EQ(tools->fetchPicture("http://pics.example/y.jpg"), "");
    EXPECT_EQ(m_web.calls.size(), 1u);

    m_waiter.stopAfter = -1;
    ASSERT_TRUE(FileUtil::writeFileAtomic(tools->cacheFile("http://pics.example/y.jpg"), ""));
    m_web.answers = {m_picture};
    EXPECT_EQ(tools->fetchPicture("http://pics.example/y.jpg"), m_picture);
}

TEST_F(ImageToolsTest, OnlyPicturesAreCached)
{
    const auto tools = makeTools();
    const std::string page = "<html><body><h1>404 Not Found</h1></body></html>";
    const std::string url = "http://pics.example/gone.jpg";
    // An error page is no answer: asked again, and never kept.
    m_web.answers = {page, page, m_picture};
    EXPECT_EQ(tools->fetchPicture(url), m_picture);
    EXPECT_EQ(m_web.calls.size(), 3u);
    EXPECT_EQ(FileUtil::readFile(tools->cacheFile(url)), m_picture);

    const std::string never = "http://pics.example/never.jpg";
    m_web.answers = std::deque<std::string>(5, page);
    EXPECT_EQ(tools->fetchPicture(never), "");
    EXPECT_FALSE(fs::exists(tools->cacheFile(never)));

    // A page an earlier run kept is not served: the picture is fetched again and replaces it.
    const std::string kept = "http://pics.example/kept.jpg";
    ASSERT_TRUE(FileUtil::writeFileAtomic(tools->cacheFile(kept), page));
    m_web.answers = {m_other};
    EXPECT_EQ(tools->fetchPicture(kept), m_other);
    EXPECT_EQ(FileUtil::readFile(tools->cacheFile(kept)), m_other);
}

TEST_F(ImageToolsTest, OnlyWebAddressesAreFetched)
{
    const auto tools = makeTools();
    for (const std::string url : {"file:///etc/passwd", "ftp://pics.example/a.jpg", "/home/user/a.jpg", ""}) {
        EXPECT_EQ(tools->fetchPicture(url), "") << url;
    }
    EXPECT_TRUE(m_web.calls.empty());
    m_web.answers = {m_picture};
    EXPECT_EQ(tools->fetchPicture("HTTPS://pics.example/a.jpg"), m_picture);
}

TEST_F(ImageToolsTest, QrServiceIsAskedWithTheEncodedLink)
{
    const auto tools = makeTools("http://127.0.0.1:8123/");
    const std::string picture = toBytes(gradient(30, 30), "PNG");
    m_web.answers = {picture};
    EXPECT_EQ(tools->qrImage("https://s.example/t?a=1&b=中"), picture);
    ASSERT_EQ(m_web.calls.size(), 1u);
    EXPECT_EQ(m_web.calls[0].url, "http://127.0.0.1:8123/share/qrcode?w=300&h=300&url="
                                  "https%3A%2F%2Fs.example%2Ft%3Fa%3D1%26b%3D%E4%B8%AD");
    EXPECT_EQ(m_web.calls[0].timeoutMs, 10000);
}

TEST_F(ImageToolsTest, QrIsDrawnHereWithoutAWorkingService)
{
    const std::string link = "https://s.click.taobao.com/t?e=m%3D2%26s%3DAbC&pid=mm_1_2_3";
    for (const std::string service : {"", "http://127.0.0.1:8123"}) {
        const auto tools = makeTools(service);
        m_web.answers = {"<html>502 Bad Gateway</html>"};
        const std::string bytes = tools->qrImage(link);
        EXPECT_EQ(ImageTools::pictureType(bytes), "png") << service;
        EXPECT_EQ(ImageTools::pictureWidth(bytes), 300);
        EXPECT_EQ(ImageTools::pictureHeight(bytes), 300);
        const fs::path file = m_dir.path() / "qr.png";
        ASSERT_TRUE(FileUtil::writeFileAtomic(file, bytes));
        EXPECT_EQ(scanQr(file), link) << service;
    }
    EXPECT_EQ(makeTools()->qrImage(""), "");
}

TEST_F(ImageToolsTest, CleanOldPostersDeletesOnlyPosterFiles)
{
    const fs::path root = m_dir.path();
    for (const fs::path& p : {root / "主图_1700000000001.jpg", root / "主图_1700000000002.JPG",
                              imagesDir() / "主图_1700000000003.jpg", root / "other.jpg", root / "主图_x.png",
                              root / "sub" / "主图_1700000000004.jpg", imagesDir() / "tp_abc.qz"}) {
        ASSERT_TRUE(FileUtil::writeFileAtomic(p, "x"));
    }
    EXPECT_EQ(ImageTools::cleanOldPosters(root, imagesDir()), 3);
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            left.push_back(fs::relative(entry.path(), root).string());
        }
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"cache/images/tp_abc.qz", "other.jpg",
                                              "sub/主图_1700000000004.jpg", "主图_x.png"}));
}

TEST_F(ImageToolsTest, ToolsFromARegisteredFontRegisterItNoMore)
{
    ImageToolsConfig config;
    const QString file = QString::fromStdString(config.fontFile.string());
    const ImageToolsConfig registered = ImageTools::registerFont(config);
    EXPECT_TRUE(registered.fontFile.empty());
    EXPECT_TRUE(QFontDatabase::families().contains(QString::fromStdString(registered.fontFamily)));

    // A free slot of the font database stays free while tools are made.
    const int probe = QFontDatabase::addApplicationFont(file);
    ASSERT_GE(probe, 0);
    QFontDatabase::removeApplicationFont(probe);
    for (int i = 0; i < 3; ++i) {
        ImageTools tools([](const std::string&, int) { return std::string(); }, m_waiter, registered);
    }
    const int again = QFontDatabase::addApplicationFont(file);
    EXPECT_EQ(again, probe);
    QFontDatabase::removeApplicationFont(again);

    ImageToolsConfig missing;
    missing.fontFile = m_dir.path() / "none.ttc";
    EXPECT_EQ(ImageTools::registerFont(missing).fontFamily, missing.fontFamily);
}

} // namespace
